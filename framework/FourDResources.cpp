// The plug-in's own resources (strings, styles, numbers), the host's resource files and the
// host's colours.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "BigEndian.h"
#include "FourD.h"
#include "Fonts.h"
#include "FourDResources.h"
#include "MacMemory.h"
#include "Resources.h"
#include "ScopeGuards.h"
#include "TextUtils.h"
#include "ValueBlock.h"

namespace {

enum {
  // Longer than the 255 characters a Pascal string can hold, so formatted text is first cut by
  // vsnprintf at 511 characters and then again when it is copied out.
  kFormatBufferSize = 512,
  // The size of fName in both style records: a length byte and at most 31 characters.
  kStyleNameField = 32,
  // The longest name whose length fits the length byte of a Str255.
  kMaxVariableName = 255,
};

const long kHostRefNone = -1;  // no file reference

// ---- style lists ----

struct CStyleKey {
  // Selects which of the next two fields counts. fName is borrowed from the caller and may be null
  // here; FindStyle turns down a null name before any record is compared.
  bool fByName;
  short fID;
  ConstStr255Param fName;
};

// Works on raw bytes because FourDStyle and FourDStyleX begin alike, with the name at +0 and the
// ID at +32. One comparison therefore serves both kinds of list, and moving either field in one of
// the records would break it.
bool RecordMatches(const unsigned char* record, const CStyleKey& key) {
  if (!key.fByName) {
    UInt16 id;
    memcpy(&id, record + 32, sizeof id);
    return id == (UInt16)key.fID;
  }
  Str255 name;
  // A length byte that exceeds the field is cut to 31, so a stored length of 40 does not pull the
  // ID and the bytes behind it into the name.
  name[0] = record[0] < kStyleNameField ? record[0] : kStyleNameField - 1;
  memcpy(name + 1, record + 1, name[0]);
  // The flags make the comparison ignore case but respect diacritical marks.
  return EqualString(name, key.fName, false, true);
}

// Copies the first record of the list that matches the key. The output is zeroed first.
short FindStyle(Handle list, long recordSize, const CStyleKey& key, void* out) {
  // recordSize must be the size of the record behind out, since it sets the bytes cleared, the
  // step through the list and the bytes copied. Clearing first means a caller that ignores the
  // error sees an empty style.
  memset(out, 0, (size_t)recordSize);
  if (!list || !*list) return paramErr;
  if (key.fByName && !key.fName) return paramErr;
  const long size = GetHandleSize(list);
  // The list must have room for at least one record: 4 + 376 = 380 bytes for FourDStyleX, 4 + 238
  // = 242 for FourDStyle. A bare header gives paramErr, not resNotFound.
  if (size < kFourDStyleListHeader + recordSize) return paramErr;
  // The loop keeps pointers into the block, so the block must not move until the search has ended.
  SHandleLocker lock(list);
  SInt16 count;
  memcpy(&count, *list, sizeof count);
  // The stored count is checked against the real size before any record is read. Three FourDStyle
  // records need 4 + 3 * 238 = 718 bytes; a longer handle is accepted and its tail ignored.
  if (count < 0 || kFourDStyleListHeader + (long)count * recordSize > size) return paramErr;
  for (long i = 0; i < count; i++) {
    const unsigned char* record = (const unsigned char*)*list + kFourDStyleListHeader + i * recordSize;
    // The first match ends the search, so of two records with the same name or ID the later one is
    // not reached.
    if (RecordMatches(record, key)) {
      memcpy(out, record, (size_t)recordSize);
      return noErr;
    }
  }
  return resNotFound;
}

// The style of the plug-in's 'Stlx' resource.
short FindStyleXInResource(short listID, const CStyleKey& key, FourDStyleX* out) {
  if (!out) return paramErr;
  memset(out, 0, sizeof *out);
  // GetResource searches from the current resource file, so the plug-in's file has to be selected
  // before the call.
  SResFileSetter useFile(FourD::fPackageResFile);
  Handle list = GetResource(kFourDStyleXListType, listID);
  if (!list) return resNotFound;
  short err = FindStyle(list, sizeof(FourDStyleX), key, out);
  // FindStyle has copied the record into out by now, so releasing the list does not affect the
  // result.
  ReleaseResource(list);
  return err;
}

// The build decides which font is used, not a test at run time. The result refers into the style
// passed in and must not outlive it, which is why PlatformSpecOf copies it out of its local
// record.
const FourDStyleSpec& PlatformSpec(const FourDStyleX& style) {
#ifdef _WIN32
  return style.fWindowsSpec;
#else
  return style.fMacSpec;
#endif
}

short PlatformSpecOf(short listID, const CStyleKey& key, FourDStyleSpec* theSpec) {
  if (!theSpec) return paramErr;
  memset(theSpec, 0, sizeof *theSpec);
  FourDStyleX style;
  short err = FindStyleXInResource(listID, key, &style);
  if (err == noErr) *theSpec = PlatformSpec(style);
  return err;
}

short FontNumber(const unsigned char* fontName) {
  Str255 name;
  // The field has 66 bytes, one of them the length, so at most 65 characters are taken whatever
  // the length byte says.
  name[0] = fontName[0] < sizeof(FourDStyleSpec::fFontName) ? fontName[0] : sizeof(FourDStyleSpec::fFontName) - 1;
  memcpy(name + 1, fontName + 1, name[0]);
  short font = 0;
  // An empty name is not looked up and yields font number 0.
  if (name[0] > 0) GetFNum(name, &font);
  return font;
}

// Null outputs are skipped, so a caller can ask for the size alone. When the style is not found,
// none of the outputs is written.
short PlatformStyleOf(short listID, const CStyleKey& key, short* font, short* size, short* face) {
  FourDStyleSpec theSpec;
  short err = PlatformSpecOf(listID, key, &theSpec);
  if (err != noErr) return err;
  if (font) *font = FontNumber(theSpec.fFontName);
  if (size) *size = theSpec.fSize;
  if (face) *face = theSpec.fFace;
  return noErr;
}

// ---- plug-in string references ----

// A part of a string reference: decimal digits, or the name of a longint variable.
bool PartValue(const unsigned char* chars, int length, long* value) {
  // An empty part is refused, which makes references such as ":,3" or ":128," invalid. The upper
  // limit lets the length fit the length byte of name below.
  if (length <= 0 || length > kMaxVariableName) return false;
  bool digits = true;
  // One character other than a digit makes the whole part a name: "12a" is looked up as a
  // variable, and so is "-5", because a sign is not a digit.
  for (int i = 0; i < length && digits; i++) digits = chars[i] >= '0' && chars[i] <= '9';
  if (digits) {
    long n = 0;
    for (int i = 0; i < length; i++) {
      n = n * 10 + (chars[i] - '0');
      // Testing after each digit keeps n far from overflow however long the part is. "32767"
      // passes, "32768" fails, and leading zeros do no harm.
      if (n > 0x7FFF) return false;
    }
    *value = n;
    return true;
  }
  // The name of a longint variable, interprocess when it carries the mark.
  Str255 name, bare;
  name[0] = (unsigned char)length;
  memcpy(name + 1, chars, (size_t)length);
  memcpy(bare, name, (size_t)length + 1);
  // StripIPVarName is given the scratch copy and its answer picks the kind of variable. The lookup
  // itself gets the name as it was written, mark included.
  if (FourD::StripIPVarName(bare)) return FourD::GetLongIPVar(name, value) == noErr;
  return FourD::GetLongVar(name, value) == noErr;
}

// ---- host resource files ----

ParameterBlock ResBlock(long refNum, ResType type, short id) {
  // Zeroing the block first means that fields a call does not set reach the host as 0 and not as
  // stack contents.
  ParameterBlock pb = {};
  // The reference travels as 16 bits; kHostRefNone survives this as -1.
  pb.fShort1 = (int16_t)refNum;
  pb.fLong1 = (int32_t)type;
  pb.fLong2 = id;
  return pb;
}

long OpenOrCreate(short selector, const char* path, long* refNum) {
  ParameterBlock pb = {};
  // fHandle carries a plain pointer to the path here, not a Handle, so the path must stay valid
  // until the call returns.
  pb.fHandle = (void*)path;
  pb.fShort1 = kHostRefNone;
  pb.fFlag1 = 0;
  FourD::CallFourD(selector, pb);
  // A failed call gives the caller kHostRefNone, so an old reference is not mistaken for the new
  // file.
  if (refNum) *refNum = pb.fError == noErr ? pb.fShort1 : kHostRefNone;
  return pb.fError;
}

long ByRefNum(short selector, long refNum) {
  ParameterBlock pb = ResBlock(refNum, 0, 0);
  FourD::CallFourD(selector, pb);
  return pb.fError;
}

// Uses a block of its own, so the caller's block and the error in it stay as they were. The
// outcome of the release is not reported. The handle must not be used afterwards.
void ReleaseHostResource(long refNum, void* resource) {
  ParameterBlock release = ResBlock(refNum, 0, 0);
  release.fHandle = resource;
  FourD::CallFourD(kFDSel_Release4DRes, release);
}

// A copy of a handle's bytes in a new handle.
OSErr CopyOf(Handle source, Handle* copy) {
  *copy = nullptr;
  const long size = GetHandleSize(source);
  // The allocation may move unlocked blocks, so source is dereferenced only after it. An empty
  // source still gives a valid handle of size 0, and the caller owns the result.
  Handle h = NewHandle(size);
  if (!h) return memFullErr;
  if (size > 0) memcpy(*h, *source, (size_t)size);
  *copy = h;
  return noErr;
}

// Fetches a copy of a resource in the structure file. The list is cleared before Get4DRes sees it,
// because Get4DRes disposes of a handle it finds there; a variable with no value yet can thus be
// passed, but a handle already held in it is not disposed of.
long StructureList(ResType type, short id, Handle* list) {
  if (!list) return paramErr;
  *list = nullptr;
  long refNum = kHostRefNone;
  long err = FourD::GetStruct4DResFileRef(&refNum);
  // -1 is not treated as a failure: GetStruct4DResFileRef hands out the reference it received in
  // that case too, and the lookup goes on with it.
  if (err != noErr && err != -1) return err;
  return FourD::Get4DRes(refNum, type, id, list);
}

// ---- colours ----

// The default colours by platform interface (rows 0 to 3), in the order -2, -1, -4, -3.
const long kDefaultColors[4][4] = {
    {0xFFFFFF, 0x000000, 0xFFFFFF, 0x7F7F7F},
    {0xFFFFFF, 0x000000, 0xFFFFFF, 0x404040},
    {0xC0C0C0, 0x000000, 0xFFFFFF, 0x404040},
    {0xDDDDDD, 0x000000, 0xFFFFFF, 0x888888},
};

bool IsDefaultColor(long color) { return color >= -4 && color <= -1; }

// Gives the column of kDefaultColors. Values other than -2, -1 and -4 fall into the last column,
// so callers check IsDefaultColor first.
long DefaultColorColumn(long color) {
  switch (color) {
    case -2: return 0;
    case -1: return 1;
    case -4: return 2;
    default: return 3;  // -3
  }
}

// The 0x00RRGGBB of a default colour; false when the platform interface cannot be read.
bool DefaultColor(long color, long* value) {
  long platform = 0;
  // value is left unwritten here; the callers substitute white themselves.
  if (FourD::GetPlatformInterface(&platform) != noErr) return false;
  // An interface number outside 0 to 3 uses the last row. With interface 2, colour -2 gives
  // 0xC0C0C0; with interface 7 it gives row 3's 0xDDDDDD.
  const long row = platform >= 0 && platform <= 3 ? platform : 3;
  *value = kDefaultColors[row][DefaultColorColumn(color)];
  return true;
}

}  // namespace

// ---- the plug-in's resource file ----

Handle FourD::GetPluginResource(ResType type, short id) {
  SResFileSetter useFile(fPackageResFile);
  // The result is the Resource Manager's own handle, not a copy, and is null when nothing is
  // found. It is given back with ReleaseResource, not DisposeHandle.
  return GetResource(type, id);
}

Handle FourD::GetPluginResourceByName(ResType type, ConstStr255Param name) {
  if (!name) return nullptr;
  SResFileSetter useFile(fPackageResFile);
  return GetNamedResource(type, name);
}

void FourD::GetPluginIndString(Str255 item, short list, short index) {
  if (!item) return;
  item[0] = 0;
  SResFileSetter useFile(fPackageResFile);
  GetIndString(item, list, index);
}

// The item needs room for 256 bytes: up to 255 characters and the closing zero. The text goes
// through a Pascal string, whose length byte says where that zero belongs.
void FourD::GetPluginIndCString(char* item, short list, short index) {
  if (!item) return;
  Str255 work;
  GetPluginIndString(work, list, index);
  memcpy(item, work + 1, work[0]);
  item[work[0]] = 0;
}

// The format text comes from the string list, so the arguments passed must agree in number and
// type with the conversions in that string. Changing the resource can therefore require changing
// the callers.
void FourD::GetPluginSprIndString(Str255 out, short list, short index, ...) {
  if (!out) return;
  char format[256];
  GetPluginIndCString(format, list, index);
  out[0] = 0;
  char buffer[kFormatBufferSize];
  // Leaves a valid empty string for strlen should vsnprintf fail without writing anything.
  buffer[0] = 0;
  va_list args;
  // The host's interface puts a short before the variable arguments; it is passed promoted, in
  // the slot va_start expects on every ABI the plug-in is built for (clang warns all the same).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
  va_start(args, index);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  size_t length = strlen(buffer);  // what the buffer holds, the text may have been cut
  // A Pascal string's length is one byte, so a text of 300 characters is cut to 255 instead of
  // wrapping to 44.
  if (length > 255) length = 255;
  memcpy(out + 1, buffer, length);
  out[0] = (unsigned char)length;
}

// Looks up a tag and id pair in the number table stored under fProcResId. A missing table, a
// malformed one and an absent pair all return 0, so a stored 0 cannot be told apart from them.
short FourD::GetResNum(ResType type, unsigned long tag, short id) {
  SResFileSetter useFile(fPackageResFile);
  Handle table = GetResource(type, fProcResId);
  if (!table) return 0;
  short number = 0;
  const long size = GetHandleSize(table);
  if (*table && size >= kFourDNumberTableHeader) {
    const unsigned char* bytes = (const unsigned char*)*table;
    const long count = (int16_t)GetBigEndian16(bytes);
    // The entries must lie within the resource before they are read: three of them need 2 + 3 * 8
    // = 26 bytes. A negative count is refused.
    if (count >= 0 && kFourDNumberTableHeader + count * kFourDNumberEntrySize <= size) {
      for (long i = 0; i < count; i++) {
        const unsigned char* entry = bytes + kFourDNumberTableHeader + i * kFourDNumberEntrySize;
        // The tag is narrowed to 32 bits because unsigned long is wider on some platforms, while
        // the table holds 32. The first matching entry wins.
        if (GetBigEndian32(entry) == (uint32_t)tag && (int16_t)GetBigEndian16(entry + 4) == id) {
          number = (short)GetBigEndian16(entry + 6);
          break;
        }
      }
    }
  }
  ReleaseResource(table);
  return number;
}

// Here id is a resource ID, and the resource is one bare record without the count header of a
// style list.
short FourD::GetStyleRes(short id, FourDStyle* style) {
  if (!style) return paramErr;
  memset(style, 0, sizeof *style);
  SResFileSetter useFile(fPackageResFile);
  Handle resource = GetResource(kFourDStyleListType, id);
  if (!resource) return resNotFound;
  short err = paramErr;
  // A longer resource is accepted and its first 238 bytes are used; a shorter one gives paramErr
  // and leaves the style zeroed.
  if (*resource && GetHandleSize(resource) >= (long)sizeof *style) {
    memcpy(style, *resource, sizeof *style);
    err = noErr;
  }
  ReleaseResource(resource);
  return err;
}

short FourD::GetStyleXResByID(short list, short styleID, FourDStyleX* style) {
  return FindStyleXInResource(list, CStyleKey{false, styleID, nullptr}, style);
}

short FourD::GetStyleXResByName(short list, ConstStr255Param name, FourDStyleX* style) {
  return FindStyleXInResource(list, CStyleKey{true, 0, name}, style);
}

// Searches a list the caller already holds, such as one from GetStyleXList. The handle is neither
// released nor changed in content, and the style returned is a copy that does not depend on it.
short FourD::GetStyleXByID(Handle list, short styleID, FourDStyleX* style) {
  if (!style) return paramErr;
  return FindStyle(list, sizeof *style, CStyleKey{false, styleID, nullptr}, style);
}

short FourD::GetStyleXByName(Handle list, ConstStr255Param name, FourDStyleX* style) {
  if (!style) return paramErr;
  return FindStyle(list, sizeof *style, CStyleKey{true, 0, name}, style);
}

// Same search with the 238-byte record. The list must really hold FourDStyle records, because
// nothing in it tells the two kinds apart and the wrong size would step into the middle of
// records.
short FourD::GetStyleByID(Handle list, short styleID, FourDStyle* style) {
  if (!style) return paramErr;
  return FindStyle(list, sizeof *style, CStyleKey{false, styleID, nullptr}, style);
}

short FourD::GetStyleByName(Handle list, ConstStr255Param name, FourDStyle* style) {
  if (!style) return paramErr;
  return FindStyle(list, sizeof *style, CStyleKey{true, 0, name}, style);
}

short FourD::GetPlatformStyleSpecByID(short list, short styleID, FourDStyleSpec* theSpec) {
  return PlatformSpecOf(list, CStyleKey{false, styleID, nullptr}, theSpec);
}

short FourD::GetPlatformStyleSpecByName(short list, ConstStr255Param name, FourDStyleSpec* theSpec) {
  return PlatformSpecOf(list, CStyleKey{true, 0, name}, theSpec);
}

short FourD::GetPlatformStyleByID(short list, short styleID, short* font, short* size, short* face) {
  return PlatformStyleOf(list, CStyleKey{false, styleID, nullptr}, font, size, face);
}

short FourD::GetPlatformStyle(short list, ConstStr255Param name, short* font, short* size, short* face) {
  // All three outputs are required here, whereas the variant by ID accepts null for any of them.
  if (!font || !size || !face) return paramErr;
  return PlatformStyleOf(list, CStyleKey{true, 0, name}, font, size, face);
}

// Replaces a reference of the form ":list,index" in place with the string it names. For ":128,3"
// the length is 6 and the comma is at 5, so the list part is 3 characters from s + 2 and the index
// part 1 character from s + 6. Text that does not parse stays as it was. The buffer must be a full
// Str255, since the string found may be longer than the reference.
void FourD::EvalPluginStringWithResRefs(Str255 s) {
  if (!s || s[0] == 0 || s[1] != ':') return;
  int comma = 0;
  for (int i = 2; i <= s[0] && !comma; i++)
    if (s[i] == ',') comma = i;
  if (!comma) return;
  long list = 0;
  long index = 0;
  if (!PartValue(s + 2, comma - 2, &list) || !PartValue(s + comma + 1, s[0] - comma, &index)) return;
  // Digits cannot exceed 32767, but a variable can hold any long, so the range is checked before
  // the casts to short.
  if (list < -32768 || list > 32767 || index < -32768 || index > 32767) return;
  GetPluginIndString(s, (short)list, (short)index);
}

// ---- host resource files ----

long FourD::Open4DResFile(const char* path, long* refNum) {
  return OpenOrCreate(kFDSel_Open4DResFile, path, refNum);
}

long FourD::Create4DResFile(const char* path, long* refNum) {
  return OpenOrCreate(kFDSel_Create4DResFile, path, refNum);
}

long FourD::Close4DResFile(long refNum) { return ByRefNum(kFDSel_Close4DResFile, refNum); }

long FourD::Update4DResFile(long refNum) { return ByRefNum(kFDSel_Update4DResFile, refNum); }

long FourD::GetStruct4DResFileRef(long* refNum) {
  ParameterBlock pb = {};
  CallFourD(kFDSel_GetStruct4DResFileRef, pb);
  // The reference is passed on for error -1 as well, and the error is still returned;
  // StructureList depends on both.
  if (refNum) *refNum = pb.fError == noErr || pb.fError == -1 ? pb.fShort1 : kHostRefNone;
  return pb.fError;
}

long FourD::Count4DResTypes(long refNum, long* count) {
  ParameterBlock pb = ResBlock(refNum, 0, 0);
  CallFourD(kFDSel_Count4DResTypes, pb);
  if (count) *count = pb.fError == noErr ? pb.fLong3 : 0;
  return pb.fError;
}

long FourD::GetIndResType(long refNum, short index, unsigned long* type) {
  ParameterBlock pb = ResBlock(refNum, 0, 0);
  pb.fLong3 = index;
  CallFourD(kFDSel_GetInd4DResType, pb);
  // Going through uint32_t keeps a type code with its top bit set from being sign-extended where
  // long has 64 bits.
  if (type) *type = pb.fError == noErr ? (uint32_t)pb.fLong1 : 0;
  return pb.fError;
}

long FourD::Get4DResTypeList(long refNum, Handle* list) {
  ParameterBlock pb = ResBlock(refNum, 0, 0);
  CallFourD(kFDSel_Get4DResTypeList, pb);
  // The host's handle is passed on as it is, not copied as in Get4DRes.
  if (list) *list = pb.fError == noErr ? (Handle)pb.fHandle : nullptr;
  return pb.fError;
}

long FourD::Count4DRes(long refNum, ResType type, long* count) {
  ParameterBlock pb = ResBlock(refNum, type, 0);
  CallFourD(kFDSel_Count4DRes, pb);
  if (count) *count = pb.fError == noErr ? pb.fLong3 : 0;
  return pb.fError;
}

long FourD::Get4DResIDList(long refNum, ResType type, Handle* list) {
  ParameterBlock pb = ResBlock(refNum, type, 0);
  CallFourD(kFDSel_Get4DResIDList, pb);
  if (list) *list = pb.fError == noErr ? (Handle)pb.fHandle : nullptr;
  return pb.fError;
}

long FourD::GetInd4DResID(long refNum, ResType type, short index, short* id) {
  // The index-th resource is loaded, asked for its id by its handle, then released.
  ParameterBlock pb = ResBlock(refNum, type, 0);
  pb.fLong3 = index;
  CallFourD(kFDSel_GetInd4DRes, pb);
  if (pb.fError != noErr) return pb.fError;
  void* resource = pb.fHandle;
  if (!resource) return resNotFound;
  // The block is used again with the loaded handle still in fHandle. Type and id are cleared so
  // that the handle alone identifies the resource.
  pb.fLong1 = 0;
  pb.fLong2 = 0;
  CallFourD(kFDSel_Get4DResName, pb);
  const long err = pb.fError;
  // On failure id is left untouched, and the resource is released below in either case.
  if (err == noErr && id) *id = (short)pb.fLong2;
  ReleaseHostResource(refNum, resource);
  return err;
}

long FourD::Get4DResName(long refNum, ResType type, short id, Str255 name) {
  ParameterBlock pb = ResBlock(refNum, type, id);
  CallFourD(kFDSel_Get4DResName, pb);
  if (name) {
    name[0] = 0;
    // The length byte and the characters are copied together, hence the + 1; up to 256 bytes are
    // written to name.
    if (pb.fError == noErr) memcpy(name, pb.fString1, (size_t)pb.fString1[0] + 1);
  }
  return pb.fError;
}

long FourD::Set4DResName(long refNum, ResType type, short id, ConstStr255Param name) {
  ParameterBlock pb = ResBlock(refNum, type, id);
  // With a null name the zeroed fString1 goes to the host as an empty string.
  if (name) memcpy(pb.fString1, name, (size_t)name[0] + 1);
  CallFourD(kFDSel_Set4DResName, pb);
  return pb.fError;
}

long FourD::Get4DResTimestamp(long refNum, ResType type, short id, unsigned long* stamp) {
  ParameterBlock pb = ResBlock(refNum, 0, 0);
  // This call takes the type in fValue and the id in fShort, not in the fields ResBlock fills, so
  // ResBlock supplies just the file reference.
  pb.fValue = (int32_t)type;
  pb.fShort = id;
  CallFourD(kFDSel_Get4DResTimestamp, pb);
  if (stamp) *stamp = pb.fError == noErr ? (uint32_t)pb.fLong1 : 0;
  return pb.fError;
}

long FourD::Get4DRes(long refNum, ResType type, short id, Handle* data) {
  if (!data) return paramErr;
  // On entry *data must be null or a handle the caller owns, because it is disposed of even if the
  // load then fails. An uninitialised variable must not be passed.
  if (*data) DisposeHandle(*data);
  *data = nullptr;
  ParameterBlock pb = ResBlock(refNum, type, id);
  CallFourD(kFDSel_Load4DRes, pb);
  if (pb.fError != noErr) return pb.fError;
  Handle resource = (Handle)pb.fHandle;
  if (!resource) return resNotFound;
  // The caller gets a copy it owns and must dispose of. The host's handle can then be released at
  // once, also when the copy failed for lack of memory.
  long err = CopyOf(resource, data);
  ReleaseHostResource(refNum, resource);
  return err;
}

// Replaces the contents of an existing resource: the host's handle is loaded, resized,
// overwritten, marked as changed and released. A resource that does not exist is not created; that
// is the work of Add4DRes. The data handle stays the caller's.
long FourD::Set4DRes(long refNum, ResType type, short id, Handle data) {
  if (!data) return nilHandleErr;
  ParameterBlock pb = ResBlock(refNum, type, id);
  CallFourD(kFDSel_Load4DRes, pb);
  if (pb.fError != noErr) return pb.fError;
  Handle resource = (Handle)pb.fHandle;
  if (!resource) return resNotFound;
  const long size = GetHandleSize(data);
  SetHandleSize(resource, size);
  long err = MemError();
  if (err != noErr) return err;
  // Both handles are dereferenced after the resize, since SetHandleSize may move the block.
  memcpy(*resource, *data, (size_t)size);
  ParameterBlock changed = ResBlock(refNum, type, id);
  changed.fHandle = resource;
  // The host is told of the change while the resource is still loaded, so this has to come before
  // the release.
  CallFourD(kFDSel_Changed4DRes, changed);
  if ((err = changed.fError) != noErr) return err;
  ReleaseHostResource(refNum, resource);
  return noErr;
}

// The host is given a copy, so the caller keeps its own handle and may change or dispose of it
// whatever the outcome.
long FourD::Add4DRes(long refNum, ResType type, short id, Handle data) {
  if (!data) return nilHandleErr;
  Handle copy = nullptr;
  long err = CopyOf(data, &copy);
  if (err != noErr) return err;
  ParameterBlock pb = ResBlock(refNum, type, id);
  pb.fHandle = copy;
  CallFourD(kFDSel_Add4DRes, pb);
  if (pb.fError != noErr) DisposeHandle(copy);  // the host took the copy only when it added it
  return pb.fError;
}

long FourD::Del4DRes(long refNum, ResType type, short id) {
  ParameterBlock pb = ResBlock(refNum, type, id);
  CallFourD(kFDSel_Del4DRes, pb);
  return pb.fError;
}

long FourD::GetUnique4DResID(long refNum, ResType type, short* id) {
  ParameterBlock pb = ResBlock(refNum, type, 0);
  CallFourD(kFDSel_GetUnique4DResID, pb);
  if (id) *id = pb.fError == noErr ? (short)pb.fLong2 : 0;
  return pb.fError;
}

long FourD::Lock4DRes(long, ResType, short) { return paramErr; }

long FourD::Unlock4DRes(long, ResType, short) { return paramErr; }

// In these five calls a successful result is a copy made by Get4DRes, which the caller disposes
// of. The lists differ in their resource ID, 0 or 128.
long FourD::GetFormatList(Handle* list) { return StructureList(kFourDFormatListType, 0, list); }
long FourD::GetStyleList(Handle* list) { return StructureList(kFourDStyleListType, 128, list); }
long FourD::GetStyleXList(Handle* list) { return StructureList(kFourDStyleXListType, 128, list); }
long FourD::GetPictLibList(Handle* list) { return StructureList(kFourDPictLibListType, 128, list); }
long FourD::GetMethodList(Handle* list) { return StructureList(kFourDMethodListType, 0, list); }

// ---- colours ----

long FourD::GetPlatformInterface(long* platform) {
  ParameterBlock pb = {};
  CallFourD(kFDSel_GetPlatformInterface, pb);
  // On failure platform keeps its old value, so callers must test the error and not the number.
  if (pb.fError == noErr && platform) *platform = pb.fLong1;
  return pb.fError;
}

long FourD::GetColors(SysColors4D** colors) {
  ParameterBlock pb = {};
  CallFourD(kFDSel_GetColorTable, pb);
  // fHandle holds a direct pointer to the table here, not a Handle. The table is the host's; it is
  // read and not freed.
  if (colors) *colors = pb.fError == noErr ? (SysColors4D*)pb.fHandle : nullptr;
  return pb.fError;
}

long FourD::GetDrawingColor(short n, long* red, long* green, long* blue) {
  if (n < 0 || n > 3) return paramErr;
  SysColors4D* table = nullptr;
  long err = GetColors(&table);
  if (err != noErr) return err;
  if (!table || !table->fColors[n]) return paramErr;
  const UInt16* components = table->fColors[n];
  // The components are 16-bit values from 0 to 65535, not the 8-bit ones of a 0x00RRGGBB colour.
  // Outputs that are null are skipped.
  if (red) *red = components[0];
  if (green) *green = components[1];
  if (blue) *blue = components[2];
  return noErr;
}

short FourD::GetRGBColor(long color, RGBColor* rgb) {
  if (!rgb) return paramErr;
  *rgb = RGBColor{};
  long value;
  if (color >= 0) {
    // Values from 0 up are taken as 0x00RRGGBB; bits above the low 24 are dropped by the masks
    // below.
    value = color;
  } else if (IsDefaultColor(color)) {
    if (!DefaultColor(color, &value)) value = 0xFFFFFF;  // white when the host cannot say
  } else {
    return paramErr;
  }
  // Multiplying by 257 repeats the byte in both halves, so the full range is covered: 0xFF becomes
  // 0xFFFF and 0x7F becomes 0x7F7F.
  rgb->red = (UInt16)(((value >> 16) & 0xFF) * 257);
  rgb->green = (UInt16)(((value >> 8) & 0xFF) * 257);
  rgb->blue = (UInt16)((value & 0xFF) * 257);
  return noErr;
}

// Translates default colours and nothing else: -3 on interface 1 gives 0x404040, but an ordinary
// colour such as 0x123456 comes back as white. GetRGBColor is the one that accepts both kinds.
long FourD::Hack4DStdColor(long color) {
  long value = 0xFFFFFF;
  if (IsDefaultColor(color) && !DefaultColor(color, &value)) value = 0xFFFFFF;
  return value;
}

long FourD::MapDefaultColorToSysColors4DSelector(long color) {
  if (!IsDefaultColor(color)) return -1;
  long platform = 0;
  // An unknown interface gives -1 here, unlike DefaultColor, which falls back to its last row.
  if (GetPlatformInterface(&platform) != noErr || platform < 0 || platform > 3) return -1;
  switch (color) {
    case -3: return 2;
    case -4: return 1;
    case -1: return 3;
    // The interface matters for this colour alone: -2 gives 1 on interface 3 and 0 on interfaces 0
    // to 2.
    default: return platform == 3 ? 1 : 0;  // -2
  }
}
