// The trace log and the 'nth?' image type marks.
#include "TraceLog.h"

#include <stdio.h>
#include <string.h>

#include "BigEndian.h"
#include "CFString.h"
#include "CFURL.h"
#include "DateTimeUtils.h"
#include "ImageImport.h"
#include "MacMemory.h"
#include "SystemUtils.h"

namespace {

enum {
  kFileNameSize = 1024,
  kPosixPathSize = 1026,
  kIndentStep = 3,
  kBannerWidth = 60,
  kChunk = 256,
};

typedef void (*DbgOutputProc)(const char* text);

// Shared by every trace call; DbgInit resets all of it except fileName, which a null name leaves
// alone.
struct TraceContext {
  char fileName[kFileNameSize];
  long outputKind;
  long level;
  long nestingDepth;
  long enabled;
  UInt32 domains[kDbgDomainCount / 32];
};

TraceContext gTrace = {"debug.log", 0, 0, 0, 0, {}};
DbgOutputProc gOutput = nullptr;
FILE* gLogFile = nullptr;
char gTraceBuffer[kDbgTraceBufferSize];
// Whether the last text written ended a line. It carries over between calls, so a line built from
// several traces is indented once.
bool gLastWasLineEnd = true;

void CloseLogFile() {
  if (gLogFile) fclose(gLogFile);
  gLogFile = nullptr;
}

// Writes `length` characters of text through the output, in pieces.
void WritePiece(const char* text, size_t length) {
  // One byte of the chunk is kept for the terminator, so 600 characters go out as 255, 255 and 90.
  // The caller must have checked gOutput, as DbgTraceOut does.
  char chunk[kChunk];
  while (length > 0) {
    size_t n = length < sizeof chunk - 1 ? length : sizeof chunk - 1;
    memcpy(chunk, text, n);
    chunk[n] = 0;
    gOutput(chunk);
    text += n;
    length -= n;
  }
}

void WriteIndent() {
  char blanks[kChunk];
  memset(blanks, ' ', sizeof blanks - 1);
  blanks[sizeof blanks - 1] = 0;
  // Depth 2 gives 6 blanks; depth 100 gives 300, written as 255 and 45.
  long count = gTrace.nestingDepth > 0 ? gTrace.nestingDepth * kIndentStep : 0;
  while (count > 0) {
    long n = count < (long)sizeof blanks - 1 ? count : (long)sizeof blanks - 1;
    WritePiece(blanks, (size_t)n);
    count -= n;
  }
}

// The local date of the banners, from the Toolbox's clock.
void LocalNow(DateTimeRec* now) {
  unsigned long secs = 0;
  GetDateTime(&secs);
  SecondsToDate(secs, now);
}

void WriteBanner(const char* verb) {
  if (!gOutput) return;
  // Room for 60 signs, the newline and the terminator.
  char rule[kBannerWidth + 2];
  memset(rule, '=', kBannerWidth);
  rule[kBannerWidth] = '\n';
  rule[kBannerWidth + 1] = 0;
  DateTimeRec now;
  LocalNow(&now);
  char line[128];
  snprintf(line, sizeof line, "%s debug trace on %04d.%02d.%02d %02d:%02d:%02d\n", verb, now.year, now.month,
           now.day, now.hour, now.minute, now.second);
  // Banners go straight to the output, so the nesting depth never indents them.
  gOutput("\n\n");
  gOutput(rule);
  gOutput(line);
  gOutput(rule);
  gOutput("\n\n");
  gLastWasLineEnd = true;
}

bool DomainOn(long domain) {
  // The range test comes first because the bit array has only 256 bits (8 words).
  if (domain < 0 || domain >= kDbgDomainCount) return false;
  return LongBitTst(gTrace.domains, domain);
}

void TraceWith(const char* format, va_list args) {
  if (!format) return;
  // Longer results are cut to 16383 characters. The buffer is shared, so each trace overwrites the
  // one before.
  vsnprintf(gTraceBuffer, sizeof gTraceBuffer, format, args);
  DbgTraceOut(gTraceBuffer);
}

}  // namespace

void DbgInit(long level, long outputKind, const char* fileName) {
  // A new start writes to the file named now.
  CloseLogFile();
  if (fileName) {
    const char* name = fileName[0] ? fileName : "debug.log";
    snprintf(gTrace.fileName, sizeof gTrace.fileName, "%s", name);
  }
  gTrace.outputKind = outputKind;
  gTrace.level = level;
  gTrace.nestingDepth = 0;
  gTrace.enabled = 1;
  memset(gTrace.domains, 0, sizeof gTrace.domains);
  LongBitSet(gTrace.domains, 0);
  gLastWasLineEnd = true;
  // Any other kind leaves no output, and DbgTraceOut then drops every text.
  if (outputKind == kDbgOutputConsole) gOutput = DbgOutputConsole;
  else if (outputKind == kDbgOutputFile) gOutput = DbgOutputFile;
  else gOutput = nullptr;
  // The banner comes last because, for the file kind, it already opens the log under the name
  // stored above.
  if (gOutput) WriteBanner("Started");
}

void DbgDeinit(void) {
  // The banner must precede the close, since writing it afterwards would open the file again.
  if (gOutput) WriteBanner("Stopped");
  CloseLogFile();
}

// Domains are not consulted here or in DbgTraceVL; only the DbgDomain variants test them.
void DbgTraceV(const char* format, ...) {
  va_list args;
  va_start(args, format);
  TraceWith(format, args);
  va_end(args);
}

void DbgTraceVL(long level, const char* format, ...) {
  // With a trace level of 2, calls of level 2 or lower pass and level 3 is dropped before any
  // formatting.
  if (gTrace.level < level) return;
  va_list args;
  va_start(args, format);
  TraceWith(format, args);
  va_end(args);
}

void DbgDomainTraceV(long domain, const char* format, ...) {
  if (!DomainOn(domain)) return;
  va_list args;
  va_start(args, format);
  TraceWith(format, args);
  va_end(args);
}

void DbgDomainTraceVL(long domain, long level, const char* format, ...) {
  if (!DomainOn(domain) || gTrace.level < level) return;
  va_list args;
  va_start(args, format);
  TraceWith(format, args);
  va_end(args);
}

// At depth 1, "a\nb" comes out as three blanks and "a", a newline, then three blanks and "b". The
// line stays open, so a following "c" is joined to "b" without blanks.
void DbgTraceOut(const char* text) {
  if (!gOutput || !text || !text[0]) return;
  const char* line = text;
  while (const char* end = strchr(line, '\n')) {
    if (gLastWasLineEnd) WriteIndent();
    WritePiece(line, (size_t)(end - line));
    gOutput("\n");
    gLastWasLineEnd = true;
    line = end + 1;
  }
  if (*line) {
    if (gLastWasLineEnd) WriteIndent();
    WritePiece(line, strlen(line));
    gLastWasLineEnd = false;
  }
}

void DbgOutputConsole(const char* text) {
  if (text) fputs(text, stderr);
}

void DbgOutputFile(const char* text) {
  if (!text) return;
  // The file is opened by the first text and stays open until CloseLogFile. After a failed
  // conversion or open gLogFile is still null, so the next text tries again.
  if (!gLogFile) {
    char path[kPosixPathSize] = {0};
    bool ok = false;
    CFStringRef hfs = CFStringCreateWithCString(nullptr, gTrace.fileName, kCFStringEncodingMacRoman);
    if (hfs) {
      CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, hfs, kCFURLHFSPathStyle, false);
      if (url) {
        CFStringRef posix = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
        if (posix) {
          // An empty path counts as a failure. Each CF object is released in the block that made
          // it, whatever the result.
          ok = CFStringGetFileSystemRepresentation(posix, path, sizeof path) && path[0];
          CFRelease(posix);
        }
        CFRelease(url);
      }
      CFRelease(hfs);
    }
    if (!ok) return;
    gLogFile = fopen(path, "a");
    if (!gLogFile) return;
  }
  fputs(text, gLogFile);
  // Flushing after each piece means text already written is not lost in the stdio buffer if the
  // host crashes.
  fflush(gLogFile);
}

void DbgSetNestingDepth(long depth) { gTrace.nestingDepth = depth > 0 ? depth : 0; }

long DbgNestingDepth(void) { return gTrace.nestingDepth; }

void DbgSetDomain(long domain, Boolean on) {
  if (domain < 0 || domain >= kDbgDomainCount) return;
  if (on) LongBitSet(gTrace.domains, domain);
  else LongBitClear(gTrace.domains, domain);
}

// ---- image type marks ----

OSErr UserDataHasImageType(UserData userData, OSType imageType, Boolean* isType) {
  if (!isType) return paramErr;
  *isType = false;
  if (!userData) return paramErr;
  // One handle serves all items: GetUserData resizes it to fit each.
  Handle item = NewHandle(0);
  if (!item) return memFullErr;
  OSErr err = noErr;
  short count = CountUserDataType(userData, kImageIndexInfoType);
  // User data indexes start at 1. The loop ends at the first match or error; with no items the
  // answer is noErr and false.
  for (short index = 1; index <= count && !*isType; ++index) {
    err = GetUserData(userData, item, kImageIndexInfoType, index);
    if (err != noErr) break;
    long size = GetHandleSize(item);
    // The pointer is taken anew for each item, because resizing the handle may move its block.
    const unsigned char* codes = (const unsigned char*)*item;
    // Only whole codes are compared: an item of 10 bytes is read at offsets 0 and 4, and its last
    // 2 bytes are ignored.
    for (long at = 0; at + 4 <= size; at += 4) {
      if (CharsToOSType(codes + at) == imageType) {
        *isType = true;
        break;
      }
    }
  }
  DisposeHandle(item);
  return err;
}

ComponentResult IsIndexedImageOfType(GraphicsImportComponent importer, OSType imageType, Boolean* isType) {
  if (isType) *isType = false;
  if (!importer || !isType) return paramErr;
  UserData metaData = nullptr;
  // The metadata is gathered in a temporary user data list, disposed of below whether or not the
  // search succeeds.
  ComponentResult err = NewUserData(&metaData);
  if (err != noErr) return err;
  err = GraphicsImportGetMetaData(importer, metaData);
  if (err == noErr) err = UserDataHasImageType(metaData, imageType, isType);
  DisposeUserData(metaData);
  return err;
}

OSErr SetImageIndexInfo(UserData userData, OSType imageType) {
  Handle item = NewHandle(4);
  if (!item) return memFullErr;
  OSTypeToChars(imageType, *item);
  // Existing items are not checked, so setting the same type twice adds two items. The handle
  // remains ours to dispose of.
  OSErr err = AddUserData(userData, item, kImageIndexInfoType);
  DisposeHandle(item);
  return err;
}

OSErr ReportIndexedImageTypes(void) { return noErr; }
