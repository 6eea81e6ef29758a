// Typed host variables: one class per host value kind, for variables that the plug-in reads and
// writes by name. Every read and write first asks the host which kind the variable has now and,
// when it is not the class's kind, runs the class's 4D declaration (C_LONGINT, C_STRING(255;...),
// ARRAY TEXT(...;0), ARRAY LONGINT(...;0;0)...). A compiled database declares its variables
// itself: scalars are then never declared (arrays still are).
#pragma once

#include <stddef.h>

#include "MacTypes.h"
#include "TextBlock.h"
#include "ValueBlock.h"

class CArray;

#pragma pack(push, 2)

class CFourDBaseVar {
 public:
  // The name (at most 31 characters kept) loses its interprocess mark, which sets the flag.
  CFourDBaseVar(const char* name, short kind);
  // The name is kept as given.
  CFourDBaseVar(const char* name, short kind, bool interprocess);
  virtual ~CFourDBaseVar() = default;
  CFourDBaseVar(const CFourDBaseVar&) = delete;
  CFourDBaseVar& operator=(const CFourDBaseVar&) = delete;

  // Runs the declaration when the host's kind of the variable is not the class's; errors are
  // not reported.
  virtual void Declare();
  // The declaration statement (empty when the kind has none); `statement` holds 400 bytes.
  virtual void GetDeclaration(char* statement);

  // The kind the host has for the variable now (0 when the host fails).
  short DefinedType();
  // Declare, then set the variable (the flag goes at +398); the host's error.
  long SetValue(ValueBlock* value, bool flag);
  // Declare, then read it; the record lends the variable's handles.
  long GetValue(ValueBlock* value);

  const unsigned char* Name() const { return fName; }
  short Kind() const { return fKind; }
  bool IsInterprocess() const { return fInterprocess; }

 protected:
  // Reads the variable without declaring it.
  long ReadValue(ValueBlock* value);

  unsigned char fName[32];  // Pascal, without the interprocess mark
  short fKind;
  bool fInterprocess;
};

class CFourDLongVar : public CFourDBaseVar {
 public:
  explicit CFourDLongVar(const char* name) : CFourDBaseVar(name, kValueLongint) {}
  CFourDLongVar(const char* name, bool interprocess) : CFourDBaseVar(name, kValueLongint, interprocess) {}
  long GetLongValue();  // 0 on error
  long SetLongValue(long value);
};

class CFourDRealVar : public CFourDBaseVar {
 public:
  explicit CFourDRealVar(const char* name) : CFourDBaseVar(name, kValueReal) {}
  CFourDRealVar(const char* name, bool interprocess) : CFourDBaseVar(name, kValueReal, interprocess) {}
  double GetRealValue();  // 0.0 on error
  long SetRealValue(double value);
};

class CFourDBooleanVar : public CFourDBaseVar {
 public:
  explicit CFourDBooleanVar(const char* name) : CFourDBaseVar(name, kValueBoolean) {}
  CFourDBooleanVar(const char* name, bool interprocess) : CFourDBaseVar(name, kValueBoolean, interprocess) {}
  bool GetBooleanValue();  // false on error
  long SetBooleanValue(bool value);
};

class CFourDTextVar : public CFourDBaseVar {
 public:
  explicit CFourDTextVar(const char* name) : CFourDBaseVar(name, kValueText) {}
  CFourDTextVar(const char* name, bool interprocess) : CFourDBaseVar(name, kValueText, interprocess) {}
  long GetTextLength();                 // 0 unless the variable holds a text
  long GetTextValue(Handle* text);      // a new handle of the caller's; null when no text
  long GetTextValue(char* text);        // the buffer holds the text and a NUL
  long GetTextValue(CTextBlock* text);  // emptied first
  // The text is replaced only when the variable holds a text (the declaration makes it one).
  long SetTextValue(Handle text);
  long SetTextValue(const char* text);
  long SetTextValue(const CTextBlock* text);
};

class CFourDBlobVar : public CFourDBaseVar {
 public:
  explicit CFourDBlobVar(const char* name) : CFourDBaseVar(name, kValueBLOB) {}
  CFourDBlobVar(const char* name, bool interprocess) : CFourDBaseVar(name, kValueBLOB, interprocess) {}
  long GetBlobSize();               // 0 unless a BLOB
  long GetBlobValue(Handle* blob);  // a copy of the caller's (null first)
  long SetBlobValue(Handle blob);   // copied; null empties the BLOB
};

class CFourDPointerVar : public CFourDBaseVar {
 public:
  explicit CFourDPointerVar(const char* name) : CFourDBaseVar(name, kValuePointer) {}
  CFourDPointerVar(const char* name, bool interprocess) : CFourDBaseVar(name, kValuePointer, interprocess) {}
  void* GetPointerValue();  // null on error or when no pointer
  long SetPointerValue(void* pointer);
  // Points the variable to the host variable of that name (4D's Get pointer); the name travels as
  // a string literal.
  long SetPointerToVariable(const char* name);
  bool IsNil();
  void SetNil();
};

class CFourDStringVar : public CFourDBaseVar {
 public:
  explicit CFourDStringVar(const char* name) : CFourDBaseVar(name, kValueString) {}
  CFourDStringVar(const char* name, bool interprocess) : CFourDBaseVar(name, kValueString, interprocess) {}
  void GetDeclaration(char* statement) override;
  void GetStringValue(Str255 value);  // empty on error
  long SetStringValue(ConstStr255Param value);
};

class CFourDBaseArrayVar : public CFourDBaseVar {
 public:
  CFourDBaseArrayVar(const char* name, short elementKind);
  CFourDBaseArrayVar(const char* name, short elementKind, bool interprocess);
  void Declare() override;  // also in a compiled database
  void GetDeclaration(char* statement) override;
  static short ElementTypeToVarType(short elementKind);

  // 0 (or nothing changed) when the variable is no array.
  long GetNumElements();
  long SetNumElements(long count);
  long GetCurrentIndex();
  long SetCurrentIndex(long index);
  short ElementKind() const { return fElementKind; }

 protected:
  CFourDBaseArrayVar(const char* name, short kind, short elementKind, bool interprocess, bool strip);
  // Declares and reads the array record; false when the variable holds no array.
  bool ReadArray(CArray* array);
  long WriteArray(CArray* array);

  short fElementKind;
};

class CFourDLongArrayVar : public CFourDBaseArrayVar {
 public:
  explicit CFourDLongArrayVar(const char* name) : CFourDBaseArrayVar(name, kValueLongint) {}
  CFourDLongArrayVar(const char* name, bool interprocess) : CFourDBaseArrayVar(name, kValueLongint, interprocess) {}
  long GetLongElementValue(long i);
  void SetLongElementValue(long i, long value);
};

class CFourDRealArrayVar : public CFourDBaseArrayVar {
 public:
  explicit CFourDRealArrayVar(const char* name) : CFourDBaseArrayVar(name, kValueReal) {}
  CFourDRealArrayVar(const char* name, bool interprocess) : CFourDBaseArrayVar(name, kValueReal, interprocess) {}
  double GetRealElementValue(long i);
  void SetRealElementValue(long i, double value);
};

class CFourDTextArrayVar : public CFourDBaseArrayVar {
 public:
  explicit CFourDTextArrayVar(const char* name) : CFourDBaseArrayVar(name, kValueText) {}
  CFourDTextArrayVar(const char* name, bool interprocess) : CFourDBaseArrayVar(name, kValueText, interprocess) {}
  long GetTextElementLength(long i);
  long GetTextElementValue(long i, Handle* text);  // a new handle of the caller's, or null
  long GetTextElementValue(long i, char* text);    // the buffer holds the text and a NUL
  void SetTextElementValue(long i, Handle text);
  void SetTextElementValue(long i, const char* text);
};

class CFourDBase2DArrayVar : public CFourDBaseArrayVar {
 public:
  void GetDeclaration(char* statement) override;
  long GetNumRows();
  long SetNumRows(long rows);
  long GetNumColumns(long row);
  long SetNumColumns(long row, long columns);

 protected:
  CFourDBase2DArrayVar(const char* name, short elementKind);
  CFourDBase2DArrayVar(const char* name, short elementKind, bool interprocess);
};

class CFourDLong2DArrayVar : public CFourDBase2DArrayVar {
 public:
  explicit CFourDLong2DArrayVar(const char* name) : CFourDBase2DArrayVar(name, kValueLongint) {}
  CFourDLong2DArrayVar(const char* name, bool interprocess) : CFourDBase2DArrayVar(name, kValueLongint, interprocess) {}
  long GetLongElementValue(long row, long column);
  void SetLongElementValue(long row, long column, long value);
};

class CFourDText2DArrayVar : public CFourDBase2DArrayVar {
 public:
  explicit CFourDText2DArrayVar(const char* name) : CFourDBase2DArrayVar(name, kValueText) {}
  CFourDText2DArrayVar(const char* name, bool interprocess) : CFourDBase2DArrayVar(name, kValueText, interprocess) {}
  long GetTextElementLength(long row, long column);
  long GetTextElementValue(long row, long column, Handle* text);
  long GetTextElementValue(long row, long column, char* text);
  void SetTextElementValue(long row, long column, Handle text);
  void SetTextElementValue(long row, long column, const char* text);
};

#pragma pack(pop)
