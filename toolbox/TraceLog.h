// A small trace facility for developers, and the marks of the image types of a multi-image file.
//
// Once started with a level, an output kind and a file name, traces go to the standard error
// stream (kind 1) or are appended to a log file (kind 2), indented by three blanks per nesting
// step, filtered by a verbosity level and by 256 numbered domains (only domain 0 on at start),
// and framed by dated start and stop banners. Texts are written as they are, never used as
// formats. Nothing is reported: traces that cannot be written are dropped.
//
// The image types of a multi-image file are 'nth?' user data items, each a handle of 32-bit
// big-endian image type codes.
#pragma once

#include <stdarg.h>

#include "ImageImport.h"
#include "MacTypes.h"
#include "Movies.h"

enum {
  kDbgOutputConsole = 1,
  kDbgOutputFile = 2,
  kDbgDomainCount = 256,
  kDbgTraceBufferSize = 16384,
  kImageIndexInfoType = 'nth?',
};

// Starts tracing: level, output kind and the log file's HFS-style path ("debug.log" for an empty
// one; null keeps the name set before). Nesting depth 0, only domain 0 on.
void DbgInit(long level, long outputKind, const char* fileName);
// Writes the stop banner when an output is set and closes the log file.
void DbgDeinit(void);

void DbgTraceV(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DbgTraceVL(long level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DbgDomainTraceV(long domain, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DbgDomainTraceVL(long domain, long level, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Writes a text line by line, indenting what starts a line.
void DbgTraceOut(const char* text);
// The two outputs: the text unchanged.
void DbgOutputConsole(const char* text);
void DbgOutputFile(const char* text);

// The nesting depth (negative counts as 0) and the domains switched on; domains outside 0 to 255
// are never on.
void DbgSetNestingDepth(long depth);
long DbgNestingDepth(void);
void DbgSetDomain(long domain, Boolean on);

// Whether the importer's image carries an 'nth?' item holding the type; -50 for a null importer
// or flag, else the first error (the importer's own errors as it answers them).
ComponentResult IsIndexedImageOfType(GraphicsImportComponent importer, OSType imageType, Boolean* isType);
// Whether user data carry an 'nth?' item holding the type (the search of IsIndexedImageOfType).
OSErr UserDataHasImageType(UserData userData, OSType imageType, Boolean* isType);
// Adds one 'nth?' item holding the type; -108 when the handle cannot be made.
OSErr SetImageIndexInfo(UserData userData, OSType imageType);
OSErr ReportIndexedImageTypes(void);
