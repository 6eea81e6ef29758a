// A host variable known by name: declared once in the calling host process (unless the database
// runs compiled, where every variable is declared already), then read and written through the
// host's variable services. A name beginning with "<>" or 0xD7 is an interprocess variable; the
// mark is kept as a flag, not in the name.
#pragma once

#include <stddef.h>

#include "MacTypes.h"
#include "TextBlock.h"
#include "ValueBlock.h"

class CArray;

#pragma pack(push, 2)

class CFourDVar {
 public:
  // The name (a C string, at most 31 characters kept) loses its interprocess mark, which sets
  // the interprocess flag.
  CFourDVar(const char* name, short kind);
  // The name is kept as given; the flag says where the variable lives.
  CFourDVar(const char* name, short kind, bool interprocess);

  // Declares the variable with the 4D declaration of its kind (real, text, boolean or longint),
  // once: nothing for other kinds, in a compiled database, or when it is declared already.
  void Init();

  // Host errors are answered; a value that the variable's kind cannot hold answers -1999 and is
  // not sent.
  long SetValue(ValueBlock* value);
  long SetValue(double value);
  long SetValue(bool value);
  long SetValue(TextBlock* value);
  long SetValue(long value);
  // The record lends the variable's own handles: the caller must not release it.
  long GetValue(ValueBlock* value);
  long GetValue(double* value);
  long GetValue(bool* value);
  long GetValue(TextBlock* value);  // a text of the caller's (the record is the host's own text)
  long GetValue(long* value);
  // The variable's array record laid over the caller's (12 bytes: kind, count, data, current).
  // The data handle stays the host's: clear fData before a CArray holding it is destroyed.
  // paramErr, with the array untouched, when the variable holds no array.
  long GetOriginalArray(CArray* array);

  const unsigned char* Name() const { return fName; }
  short Kind() const { return fKind; }
  bool IsInterprocess() const { return fInterprocess; }
  bool IsDeclared() const { return fDeclared; }

  // The object's fields, in the order the area code lays them out.
  unsigned char fName[32];  // Pascal, without the interprocess mark
  short fKind;
  bool fInterprocess;
  bool fDeclared;
};

#pragma pack(pop)

static_assert(offsetof(CFourDVar, fName) == 0 && sizeof(((CFourDVar*)nullptr)->fName) == 32, "CFourDVar name");
static_assert(offsetof(CFourDVar, fKind) == 32, "CFourDVar kind");
static_assert(offsetof(CFourDVar, fInterprocess) == 34 && offsetof(CFourDVar, fDeclared) == 35, "CFourDVar flags");
static_assert(sizeof(CFourDVar) == 36, "CFourDVar size");

// Helpers shared by the named-variable classes.
namespace fourdvar {
// A C string as a Pascal name of at most 31 characters (null gives the empty name).
void SetName(unsigned char* name, const char* cName);
// "<command name>(<prefix>[<>]name<suffix>)": the localized name of the command, "<>" before an
// interprocess name. Empty (length 0) when the command has no name. `out` holds 400 bytes.
size_t FormatDeclaration(char* out, short command, const char* prefix, const unsigned char* name,
                         bool interprocess, const char* suffix);
}  // namespace fourdvar
