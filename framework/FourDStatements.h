// Running 4D commands by number as statements: the command's localized name, then the statement
// text tokenized by the host and executed as a procedure or a function.
#pragma once

#include "MacTypes.h"

struct ValueBlock;

namespace fourd_statements {

// The localized name of 4D command n (empty when the host has none).
void CommandName(short command, Str255 name);
// Tokenizes the statement and runs it as a procedure. -108 when the text cannot be put in a
// handle, else the first host error.
long RunProcedure(const char* statement, long length);
// Tokenizes the statement and runs it as a function; the result converted to a long (0 on any
// failure).
long RunLongFunction(const char* statement, long length, long* result);
// The text result of 4D command n run as a function without arguments, as a Pascal string;
// empty when anything fails, and also when a project method has the command's name (the
// statement would run the method instead).
void CommandTextResult(short command, Str255 out);
// Sends the statement text to be run as a procedure (selector 30).
long ExecProc(const char* statement, long length);

}  // namespace fourd_statements
