// The host's own commands that 4D code and the plug-in's statements call: declarations, arrays,
// ALERT, a few functions, and the commands the plug-in runs by number. Each has its 4D command
// number, which the localized-name service answers.
#include <stdio.h>
#include <unistd.h>

#include "HostInternal.h"

namespace tlhost {

namespace {

// Defines the host's commands: each has a number, a name and a function that reads its arguments
// from the call context and then acts, returns a value or marks the call as failed. The
// declarations share DeclareScalars and DeclareArray, where `first` tells which argument is the
// variable, since the string forms put a length before it. A function that evaluates arguments
// checks fFailed before it acts on them. Registration order matters: commands the host lacks are
// first defined as failing ones, and the list commands come after them.
void DeclareScalars(CCallContext& c, EKind kind, long first, int stringLength) {
  for (long i = first; i <= c.Count(); ++i) {
    CVar* v = c.Variable(i, kind, stringLength);
    if (!v) return;
    // A variable that already has the type and length is not retyped, so a repeated declaration
    // does not remake it.
    if (v->Kind() != kind || (kind == kString && v->StringLength() != stringLength)) v->Retype(kind, stringLength);
  }
}

void DeclareArray(CCallContext& c, EKind kind, long first, int stringLength) {
  // `ARRAY LONGINT(a;3;4)` has first 1 and a count of 3, so it is two-dimensional; `ARRAY
  // STRING(10;a;3)` has first 2 and the same count, so it has one size.
  if (c.Count() < first + 1 || c.Count() > first + 2) {
    c.Fail("an array declaration takes a variable and one or two sizes");
    return;
  }
  long rows = c.Value(first + 1).AsLong();
  // -1 means that no second size was given, which is why the check below rejects negative columns
  // only when the argument is there.
  long columns = c.Count() == first + 2 ? c.Value(first + 2).AsLong() : -1;
  if (c.fFailed) return;
  if (rows < 0 || (c.Count() == first + 2 && columns < 0)) {
    c.Fail("an array size cannot be negative");
    return;
  }
  CVar* v = c.Variable(first, columns >= 0 ? kArray2D : kind, stringLength);
  if (!v) return;
  if (columns >= 0) {
    if (v->Kind() == kArray2D && v->ElementKind() == kind) {
      v->Resize(rows);
      // Rows run from 0 to `rows` inclusive, because a 4D array has an element zero: for 3 rows,
      // four are resized.
      for (long r = 0; r <= rows; ++r) v->ResizeRow(r, columns);
    } else {
      v->Retype2D(kind, rows, columns, stringLength);
    }
    return;
  }
  if (v->Kind() != kind || (kind == kStringArray && v->StringLength() != stringLength)) v->Retype(kind, stringLength);
  v->Resize(rows);
}

// 4D's constant for its database folder in Get 4D folder.
constexpr long kDatabaseFolder = 4;

// Answers the length even when it is out of range, after marking the call as failed; callers must
// test fFailed before using it.
long StringLengthArg(CCallContext& c) {
  long length = c.Value(1).AsLong();
  if (length < 1 || length > 255) c.Fail("a string length must be 1 to 255");
  return length;
}

}  // namespace

void RegisterListCommands(CHost& host);         // HierListCommands.cpp
void RegisterPictureFileCommands(CHost& host);  // PictureFiles.cpp
void RegisterFormWindowCommands(CHost& host);   // FormWindows.cpp

void CHost::RegisterDefaultCommands() {
  struct CDecl {
    long number;
    const char* name;
    EKind kind;
  };
  // C_INTEGER shares kLongint, so declaring a variable with one and later with the other does not
  // retype it; ARRAY INTEGER has a kind of its own.
  static const CDecl kDeclarations[] = {
      {283, "C_LONGINT", kLongint}, {282, "C_INTEGER", kLongint}, {285, "C_REAL", kReal},
      {284, "C_TEXT", kText},       {305, "C_BOOLEAN", kBoolean}, {307, "C_DATE", kDate},
      {286, "C_PICTURE", kPicture}, {306, "C_TIME", kTime},       {301, "C_POINTER", kPointer},
      {604, "C_BLOB", kBlob},
  };
  for (const CDecl& d : kDeclarations) {
    // The command outlives this loop, so it takes its own copy of the kind. DeclareScalars
    // compares the 255 only for kString, which is not in this table.
    EKind kind = d.kind;
    DefineCommand(d.number, d.name, [kind](CCallContext& c) { DeclareScalars(c, kind, 1, 255); });
  }
  // `C_STRING(20;a;b)` declares from argument 2 on, since argument 1 is the length.
  DefineCommand(293, "C_STRING", [](CCallContext& c) {
    long length = StringLengthArg(c);
    if (!c.fFailed) DeclareScalars(c, kString, 2, (int)length);
  });
  static const CDecl kArrays[] = {
      {219, "ARRAY REAL", kRealArray},       {220, "ARRAY INTEGER", kIntegerArray}, {221, "ARRAY LONGINT", kLongintArray},
      {222, "ARRAY TEXT", kTextArray},       {223, "ARRAY BOOLEAN", kBooleanArray}, {224, "ARRAY DATE", kDateArray},
      {279, "ARRAY PICTURE", kPictureArray},
  };
  for (const CDecl& d : kArrays) {
    EKind kind = d.kind;
    DefineCommand(d.number, d.name, [kind](CCallContext& c) { DeclareArray(c, kind, 1, 255); });
  }
  DefineCommand(218, "ARRAY STRING", [](CCallContext& c) {
    long length = StringLengthArg(c);
    if (!c.fFailed) DeclareArray(c, kStringArray, 2, (int)length);
  });

  // ---- showing and values ----
  DefineCommand(41, "ALERT", [](CCallContext& c) {
    CValue v = c.Value(1);
    if (!c.fFailed) c.Host().ShowAlert(v.AsText(), CShown::kScriptAlert);
  });
  // ASSERT(condition{;message}): a false condition stops the method with the message, as in 4D.
  DefineCommand(1129, "ASSERT", [](CCallContext& c) {
    CValue condition = c.Value(1);
    if (c.fFailed) return;
    std::string message = "Assert failed";
    if (c.Count() > 1) {
      // The message is evaluated even when the condition is true, so an error in it stops the
      // method either way.
      CValue text = c.Value(2);
      if (c.fFailed) return;
      message = text.AsText();
    }
    if (!condition.AsBool()) c.Fail(message);
  });
  DefineCommand(10, "String", [](CCallContext& c) {
    CValue v = c.Value(1);
    std::string format;
    long style = -1;
    // A text as second argument is a format, anything else a style number. Dates and times use
    // only the style, so a text format on a date is ignored and style 4 applies; numbers, booleans
    // and texts use only the format.
    if (c.Count() > 1) {
      CValue f = c.Value(2);
      if (f.IsText()) format = f.text;
      else style = f.AsLong();
    }
    if (c.fFailed) return;
    switch (v.kind) {
      case kLongint: c.Return(CValue::Text(FormatLong(v.longint, format))); break;
      case kReal: c.Return(CValue::Text(FormatRealWith(v.real, format))); break;
      case kBoolean: c.Return(CValue::Text(FormatBoolean(v.boolean, format))); break;
      case kDate: c.Return(CValue::Text(FormatDate(v.date, style < 0 ? 4 : (int)style))); break;
      case kTime: c.Return(CValue::Text(FormatTime(v.longint, style < 0 ? 1 : (int)style))); break;
      case kText:
      case kString: c.Return(CValue::Text(FormatString(v.text, format))); break;
      default: c.Return(CValue::Text(v.AsText())); break;
    }
  });
  DefineCommand(11, "Num", [](CCallContext& c) {
    CValue v = c.Value(1);
    if (!c.fFailed) c.Return(CValue::Real(v.AsReal()));
  });
  DefineCommand(16, "Length", [](CCallContext& c) {
    CValue v = c.Value(1);
    // Counts bytes, which are characters as long as texts are MacRoman, the form in which the
    // runner hands over the source.
    if (!c.fFailed) c.Return(CValue::Long((long)v.AsText().size()));
  });
  DefineCommand(90, "Char", [](CCallContext& c) {
    CValue v = c.Value(1);
    // Only the low byte is kept: 321 is 256 + 65 and gives "A". 0 gives a text of one zero byte,
    // not an empty one.
    if (!c.fFailed) c.Return(CValue::Text(std::string(1, (char)v.AsLong())));
  });
  DefineCommand(274, "Size of array", [](CCallContext& c) {
    CVar* v = c.Variable(1);
    if (!v) return;
    if (!v->IsArray()) {
      c.Fail("Size of array needs an array");
      return;
    }
    c.Return(CValue::Long(v->Size()));
  });
  DefineCommand(214, "True", [](CCallContext& c) { c.Return(CValue::Bool(true)); });
  DefineCommand(215, "False", [](CCallContext& c) { c.Return(CValue::Bool(false)); });
  DefineCommand(304, "Get pointer", [](CCallContext& c) {
    CValue name = c.Value(1);
    if (c.fFailed) return;
    // The pointer holds the variable's own address, so it leads to the variable and not to a copy
    // of its value.
    CVar* v = c.Host().FindVariable(name.AsText(), 0, true, kUndefined, 255);
    CValue p;
    p.kind = kPointer;
    p.pointer = v;
    c.Return(p);
  });

  // ---- the database folder ----
  // Get 4D folder(Database folder): the database folder (the current folder, where the runner
  // puts it), in the host's native form with its trailing separator; Folder separator: ":" in the
  // Mac OS X build, "\\" in the Windows host. The host knows no other of 4D's folders here.
  DefineCommand(0, "Database folder", [](CCallContext& c) { c.Return(CValue::Long(kDatabaseFolder)); });
  DefineCommand(485, "Get 4D folder", [](CCallContext& c) {
    // Without an argument the folder is 0, which the test below refuses like any number other than
    // 4.
    const long folder = c.Count() > 0 ? c.Value(1).AsLong() : 0;
    if (c.fFailed) return;
    if (folder != kDatabaseFolder) {
      c.Fail("Get 4D folder: this host knows the Database folder only");
      return;
    }
    char current[4096];
    // The folder is read at each call, so the answer follows the current folder; a path too long
    // for the buffer fails the command instead of being cut short.
    if (!getcwd(current, sizeof current)) {
      c.Fail("Get 4D folder: the database folder cannot be read");
      return;
    }
    c.Return(CValue::Text(NativeFolderPath(current)));
  });
#ifdef _WIN32
  DefineCommand(0, "Folder separator", [](CCallContext& c) { c.Return(CValue::Text("\\")); });
#else
  DefineCommand(0, "Folder separator", [](CCallContext& c) { c.Return(CValue::Text(":")); });
#endif

  // ---- processes ----
  DefineCommand(322, "Current process", [](CCallContext& c) { c.Return(CValue::Long(c.Host().CurrentProcess())); });
  DefineCommand(330, "Process state", [](CCallContext& c) {
    CValue n = c.Value(1);
    if (!c.fFailed) c.Return(CValue::Long(c.Host().ProcessState(n.AsLong())));
  });
  DefineCommand(323, "DELAY PROCESS", [](CCallContext& c) {
    long process = c.Value(1).AsLong(), ticks = c.Value(2).AsLong();
    if (!c.fFailed) c.Host().SleepProcess(process, ticks);
  });
  // Builds both commands from one body. `hidden` is captured by value because the returned
  // function outlives this call. An unknown or ended process is passed over without an error.
  auto showHide = [](bool hidden) {
    return [hidden](CCallContext& c) {
      long n = c.Value(1).AsLong();
      if (c.fFailed) return;
      auto* p = c.Host().Processes().Find(n);
      if (p && !p->ended) p->hidden = hidden;
    };
  };
  DefineCommand(325, "SHOW PROCESS", showHide(false));
  DefineCommand(324, "HIDE PROCESS", showHide(true));

  // ---- the commands the plug-in runs by number ----
  DefineCommand(445, "Window kind", [](CCallContext& c) {
    long window = c.Value(1).AsLong();
    if (!c.fFailed) c.Return(CValue::Long(c.Host().WindowKindOf(reinterpret_cast<void*>(window))));
  });
  DefineCommand(388, "Form event", [](CCallContext& c) { c.Return(CValue::Long(c.Host().FormEvent())); });
  DefineCommand(182, "Current user", [](CCallContext& c) { c.Return(CValue::Text(c.Host().fCurrentUser)); });
  DefineCommand(483, "Current machine", [](CCallContext& c) { c.Return(CValue::Text("Tavlin Test Machine")); });
  DefineCommand(484, "Current machine owner", [](CCallContext& c) { c.Return(CValue::Text("Tavlin Tester")); });
  DefineCommand(494, "Application type", [](CCallContext& c) {
    // The server flag is tested first: a host with both flags answers 5 (server), with the client
    // flag alone 4, with neither 0.
    uint32_t flags = c.Host().ProgramFlags();
    c.Return(CValue::Long(flags & kFDProgram_Server ? 5 : flags & kFDProgram_Client ? 4 : 0));
  });
  // Known to the name service; the host has no database tables or lists yet.
  static const CDecl kNamed[] = {
      {58, "DELETE RECORD", kNoKind}, {47, "ALL RECORDS", kNoKind}, {244, "Sequence number", kNoKind},
      {83, "Records in table", kNoKind}, {490, "Data file", kNoKind},
      {375, "New list", kNoKind}, {376, "APPEND TO LIST", kNoKind}, {377, "CLEAR LIST", kNoKind},
      {378, "GET LIST ITEM", kNoKind}, {379, "Selected list items", kNoKind}, {380, "Count list items", kNoKind},
      {381, "SELECT LIST ITEMS BY POSITION", kNoKind}, {382, "REDRAW LIST", kNoKind}, {385, "SET LIST ITEM", kNoKind},
      {386, "SET LIST ITEM PROPERTIES", kNoKind}, {387, "SET LIST PROPERTIES", kNoKind}, {621, "Is a list", kNoKind},
      {624, "DELETE FROM LIST", kNoKind}, {625, "INSERT IN LIST", kNoKind}, {629, "List item position", kNoKind},
      {630, "SELECT LIST ITEMS BY REFERENCE", kNoKind}, {631, "GET LIST ITEM PROPERTIES", kNoKind},
      {632, "GET LIST PROPERTIES", kNoKind}, {633, "List item parent", kNoKind},
  };
  for (const CDecl& d : kNamed) {
    std::string name = d.name;
    DefineCommand(d.number, d.name, [name](CCallContext& c) { c.Fail(name + " is not available in this host"); });
  }
  // Keep this after the loop, which would otherwise put the failing versions back over the working
  // ones.
  RegisterListCommands(*this);  // replaces the list commands above with the host's lists
  RegisterPictureFileCommands(*this);
  RegisterFormWindowCommands(*this);
}

}  // namespace tlhost
