// Tables, fields and records of the database, the plug-in's data kept by 4D Server, and the
// database's files and folders.
#include "FourDTables.h"

#include <stdio.h>
#include <string.h>

#include "Files.h"
#include "FourD.h"
#include "MacMemory.h"
#include "PathConversions.h"
#include "Processes.h"
#include "ScopeGuards.h"
#include "TextBlock.h"
#include "ValueBlock.h"

// Wraps the host's table, field, record, server data and file services, mostly as one zeroed
// ParameterBlock filled, sent with CallFourD and read back. Some record operations and the data
// file are instead reached by running a 4D command under its name. Field values are converted
// between the host's block and a FieldData or ValueBlock, with text and pictures copied into new
// handles. This variable keeps the data file's location once GetDataFile has found it; an empty
// name in it means that it must still be asked for.
FSSpec FourD::fDataFileSpec = {};

namespace {

enum {
  kTableNameLength = 31,
  kPictureTrailer = 6,           // the host ends picture data with 6 bytes of its own
  kShortestPicture = 16,         // a 10-byte empty picture and the trailer
  kPictureLengthMark = -1,       // +392 of a picture sent to the host
  kAllRecordsCommand = 47,
  kDeleteRecordCommand = 58,
  kRecordsInTableCommand = 83,
  kSequenceNumberCommand = 244,
  kDataFileCommand = 490,
  kFolderPathTag = 'G4DF',
};

const unsigned char kNoName[1] = {0};

// The rest of the block is zero, so an input that a wrapper does not set goes to the host as zero
// or empty.
ParameterBlock TableBlock(short table) {
  ParameterBlock pb = {};
  pb.fShort1 = table;
  return pb;
}

ParameterBlock FieldBlock(short table, short field) {
  ParameterBlock pb = TableBlock(table);
  pb.fShort2 = field;
  return pb;
}

void CopyPascal(Str255 out, const unsigned char* in, size_t capacity) {
  unsigned char length = in[0];
  // The capacity includes the length byte: with a capacity of 32, a 40-character string is cut to
  // 31 characters.
  if (length > capacity - 1) length = (unsigned char)(capacity - 1);
  out[0] = length;
  memcpy(out + 1, in + 1, length);
}

// A new handle with `size` bytes of `bytes`; null when it cannot be made.
Handle NewHandleOf(const void* bytes, long size) {
  Handle h = NewHandle(size);
  if (h && size > 0) memcpy(*h, bytes, (size_t)size);
  return h;
}

// The characters of a host text: the length at +392 of the handle at +394 (never more than the
// handle holds). Null, and noErr, for an empty text.
long CopyHostText(const ParameterBlock& pb, Handle* out, long* length) {
  *out = nullptr;
  *length = 0;
  Handle text = (Handle)pb.fTextHandle;
  long n = pb.fTextLength;
  if (n <= 0 || !text) return noErr;
  // Both limits matter: the stated length may exceed the handle, and an empty handle brings it
  // down to zero, which the next test treats as an empty text.
  if (n > GetHandleSize(text)) n = GetHandleSize(text);
  if (n <= 0) return noErr;
  *out = NewHandleOf(*text, n);
  if (!*out) return memFullErr;
  *length = n;
  return noErr;
}

// The picture data of the handle at +394 without the host's trailer. Null, and noErr, for data
// too short to hold a picture.
long CopyHostPicture(const ParameterBlock& pb, Handle* out, long* size) {
  *out = nullptr;
  *size = 0;
  Handle picture = (Handle)pb.fTextHandle;
  long total = picture ? GetHandleSize(picture) : 0;
  // A 20-byte handle gives a 14-byte picture, while one of 15 bytes gives null and noErr.
  if (total < kShortestPicture) return noErr;
  *out = NewHandleOf(*picture, total - kPictureTrailer);
  if (!*out) return memFullErr;
  *size = total - kPictureTrailer;
  return noErr;
}

// The host's type and value of a field of the current record (selector 17).
long AskFieldData(short table, short field, ParameterBlock* pb) {
  *pb = FieldBlock(table, field);
  FourD::CallFourD(kFDSel_GetFieldData, *pb);
  return pb->fError;
}

// "command([table])" with the command's name and the table's, or false when the command has no
// name.
bool TableStatement(short command, short table, Str255 statement) {
  Str255 name;
  FourD::GetCommandName(command, name);
  if (name[0] == 0) return false;
  Str255 tableName;
  FourD::GetFileName(table, tableName);
  char text[256];
  // Pascal strings have no terminating zero, so each one is printed with its length as the
  // precision. The names DELETE RECORD and Clients give DELETE RECORD([Clients]), 24 characters.
  int n = snprintf(text, sizeof text, "%.*s([%.*s])", (int)name[0], (const char*)name + 1, (int)tableName[0],
                   (const char*)tableName + 1);
  if (n < 0) n = 0;
  // When the text is cut, snprintf returns the length it would have had, so it is limited to the
  // 255 characters that the buffer really holds.
  if (n > 255) n = 255;
  statement[0] = (unsigned char)n;
  memcpy(statement + 1, text, (size_t)n);
  return true;
}

long RunTableStatement(short command, short table) {
  Str255 statement;
  // Without a command name nothing is sent, and -1 is returned in place of a host error.
  if (!TableStatement(command, table, statement)) return -1;
  return FourD::ExecProc(statement);
}

long RunTableFunction(short command, short table, long* result) {
  if (!result) return paramErr;
  *result = 0;
  Str255 statement;
  if (!TableStatement(command, table, statement)) return -1;
  REAL_U real = {};
  // The result is fetched as a real and then turned into a long. On an error the zero set above
  // stays.
  long err = FourD::ExecFunc(statement, &real);
  if (err == noErr) *result = REALToLong(real);
  return err;
}

// The folder holding the item of an FSSpec.
long FolderOf(const FSSpec& item, FSSpec* folder) {
  *folder = FSSpec{};
  // With an empty name, FSMakeFSSpec describes the directory given by parID itself, which is the
  // item's folder.
  return FSMakeFSSpec(item.vRefNum, item.parID, kNoName, folder);
}

}  // namespace

void DisposeFieldData(FieldData* data) {
  if (!data) return;
  // fText and fPicture share the same bytes of the union, so testing and disposing of fText serves
  // both types.
  if ((data->fType == kFieldText || data->fType == kFieldPicture) && data->fText) DisposeHandle(data->fText);
  // Clearing the handle while the type stays means that a second call on the same record finds
  // nothing to dispose of.
  memset(data->fBytes, 0, sizeof data->fBytes);
}

// ---- the structure ----

long FourD::CountFiles(short* count) {
  ParameterBlock pb = {};
  CallFourD(kFDSel_CountFiles, pb);
  // The count pointer may be null when just the error is wanted. A failed call gives zero, not
  // whatever the block holds.
  if (count) *count = pb.fError == noErr ? (short)pb.fLong1 : 0;
  return pb.fError;
}

long FourD::CountFields(short table, short* count) {
  ParameterBlock pb = TableBlock(table);
  CallFourD(kFDSel_CountFields, pb);
  if (count) *count = pb.fError == noErr ? (short)pb.fLong1 : 0;
  return pb.fError;
}

long FourD::GetFileName(short table, Str255 name) {
  ParameterBlock pb = TableBlock(table);
  CallFourD(kFDSel_GetFileName, pb);
  if (name) {
    // Emptied before the error test, so that GetFileNameC and TableStatement can use the name
    // without looking at the error.
    name[0] = 0;
    if (pb.fError == noErr) CopyPascal(name, pb.fString1, sizeof pb.fString1);
  }
  return pb.fError;
}

long FourD::GetFileNameC(short table, char* name) {
  Str255 pascal;
  long err = GetFileName(table, pascal);
  if (name) {
    // The caller's buffer needs 32 bytes: at most 31 characters and the terminating zero.
    size_t length = pascal[0] > kTableNameLength ? (size_t)kTableNameLength : pascal[0];
    memcpy(name, pascal + 1, length);
    name[length] = 0;
  }
  return err;
}

long FourD::GetFieldType(short table, short field, short* type) {
  ParameterBlock pb = FieldBlock(table, field);
  CallFourD(kFDSel_GetFieldInfo, pb);
  // Failure gives -1 because 0 is a real type, kFieldAlpha.
  if (type) *type = pb.fError == noErr ? (short)pb.fLong1 : -1;
  return pb.fError;
}

long FourD::GetFileFieldNum(ConstStr255Param name, short* table, short* field) {
  ParameterBlock pb = {};
  if (name) memcpy(pb.fString1, name, (size_t)name[0] + 1);
  CallFourD(kFDSel_GetFileFieldNum, pb);
  // Both numbers are copied whatever the outcome, so the returned error must be checked before
  // they are used.
  if (table) *table = pb.fShort1;
  if (field) *field = pb.fShort2;
  return pb.fError;
}

long FourD::GetFieldInfo(short table, short field, Str255 name, short* type, long* length,
                         UInt16* attributes, short* info1, short* info2, Str255 info) {
  ParameterBlock first = FieldBlock(table, field);
  CallFourD(kFDSel_GetFieldInfo, first);
  ParameterBlock second = FieldBlock(table, field);
  long err = first.fError;
  // The second question is asked only if the first succeeded, and the first error met is the one
  // returned.
  if (err == noErr) {
    CallFourD(kFDSel_GetFieldInfo2, second);
    err = second.fError;
  }
  // The answer is all or nothing: if either call fails, both blocks are cleared and every output
  // becomes zero or empty. A type of 0 is then not proof of an alpha field; the error has to be
  // checked.
  if (err != noErr) {
    first = ParameterBlock{};
    second = ParameterBlock{};
  }
  if (name) CopyPascal(name, first.fString1, sizeof first.fString1);
  if (type) *type = (short)first.fLong1;
  if (length) *length = first.fLong2;
  // Takes the first two bytes of fLong4 as they lie in memory, which is not the same as casting
  // the number: which half they are depends on the byte order.
  if (attributes) memcpy(attributes, (const char*)&first + offsetof(ParameterBlock, fLong4), sizeof *attributes);
  if (info1) *info1 = (short)second.fLong1;
  if (info2) *info2 = (short)second.fLong2;
  if (info) CopyPascal(info, second.fString1, sizeof second.fString1);
  return err;
}

// ---- records and the selection ----

long FourD::RecordNumber(short table, long* record) {
  ParameterBlock pb = TableBlock(table);
  CallFourD(kFDSel_RecordNumber, pb);
  // Failure is reported as -1, so that it differs from record number 0.
  if (record) *record = pb.fError == noErr ? pb.fRecord : -1;
  return pb.fError;
}

long FourD::SelectedRecordNumber(short table, long* number) {
  ParameterBlock pb = TableBlock(table);
  CallFourD(kFDSel_SelectedRecordNumber, pb);
  // The host counts from 0 and callers from 1: host position 0 becomes 1, and an error gives 0.
  // GotoSelectedRecord makes the opposite shift.
  if (number) *number = pb.fError == noErr ? pb.fLong1 + 1 : 0;
  return pb.fError;
}

long FourD::RecordsInSelection(short table, long* count) {
  ParameterBlock pb = TableBlock(table);
  CallFourD(kFDSel_RecordsInSelection, pb);
  if (count) *count = pb.fError == noErr ? pb.fLong1 : 0;
  return pb.fError;
}

long FourD::GotoRecord(short table, long record, bool flag1, bool flag2) {
  ParameterBlock pb = TableBlock(table);
  // The number is sent as RecordNumber returned it, without the shift by one that positions in the
  // selection need.
  pb.fRecord = (int32_t)record;
  pb.fFlag1 = flag1 ? 1 : 0;
  pb.fFlag2 = flag2 ? 1 : 0;
  CallFourD(kFDSel_GotoRecord, pb);
  return pb.fError;
}

long FourD::GotoSelectedRecord(short table, long number, bool flag1, bool flag2) {
  ParameterBlock pb = TableBlock(table);
  pb.fRecord = (int32_t)(number - 1);  // the host counts from 0
  pb.fFlag1 = flag1 ? 1 : 0;
  pb.fFlag2 = flag2 ? 1 : 0;
  CallFourD(kFDSel_GotoSelectedRecord, pb);
  return pb.fError;
}

long FourD::NewRecord(short table) {
  ParameterBlock pb = TableBlock(table);
  CallFourD(kFDSel_NewRecord, pb);
  return pb.fError;
}

long FourD::UpdateRecord(short table) {
  ParameterBlock pb = TableBlock(table);
  CallFourD(kFDSel_UpdateRecord, pb);
  return pb.fError;
}

long FourD::GetPackedRecord(short table, Handle* packed) {
  ParameterBlock pb = TableBlock(table);
  CallFourD(kFDSel_GetPackedRecord, pb);
  // On an error the caller's handle variable is left as it was. On success it receives the host's
  // handle itself, not a copy.
  if (packed && pb.fError == noErr) *packed = (Handle)pb.fHandle;
  return pb.fError;
}

long FourD::SetPackedRecord(short table, Handle packed) {
  ParameterBlock pb = TableBlock(table);
  pb.fHandle = packed;
  CallFourD(kFDSel_SetPackedRecord, pb);
  return pb.fError;
}

// This call and AllRecords go to the host as statement text, so they can also fail with -1 when
// the command has no name.
long FourD::DeleteRecord(short table) { return RunTableStatement(kDeleteRecordCommand, table); }

long FourD::AllRecords(short table) { return RunTableStatement(kAllRecordsCommand, table); }

long FourD::SequenceNumber(short table, long* number) {
  return RunTableFunction(kSequenceNumberCommand, table, number);
}

long FourD::RecordsInFile(short table, long* count) { return RunTableFunction(kRecordsInTableCommand, table, count); }

// ---- field values ----

long FourD::GetFieldData(short table, short field, FieldData* data) {
  if (!data) return paramErr;
  // Clearing first means that the record can be given to DisposeFieldData after any error, since
  // its handle is then null.
  memset(data, 0, sizeof *data);
  ParameterBlock pb;
  long err = AskFieldData(table, field, &pb);
  if (err != noErr) return err;
  data->fType = (UInt16)pb.fLong1;
  long size = 0;
  Handle h = nullptr;  // the record's handle field is not aligned for a pointer to it
  switch (pb.fLong1) {
    // The string field holds 82 bytes, so at most 81 characters arrive.
    case kFieldAlpha: CopyPascal(data->fString, pb.fString2, sizeof data->fString); break;
    case kFieldReal: memcpy(&data->fReal, pb.fReal, sizeof data->fReal); break;
    case kFieldText:
      // The new handle belongs to the record, and the caller releases it with DisposeFieldData. If
      // memory runs out the type is still set and the handle is null.
      err = CopyHostText(pb, &h, &size);
      data->fText = h;
      return err;
    case kFieldPicture:
      err = CopyHostPicture(pb, &h, &size);
      data->fPicture = h;
      return err;
    case kFieldDate:
      data->fDate.fDateLong = pb.fDateLong;
      data->fDate.fDateShort = pb.fDateShort;
      break;
    case kFieldBoolean: data->fBoolean = pb.fShort != 0 ? 1 : 0; break;
    case kFieldInteger: data->fInteger = pb.fShort; break;
    case kFieldLongint:
    case kFieldTime: data->fLong = pb.fValue; break;
    // Other types, subtables among them, return noErr with the type set and the value bytes zero.
    default: break;
  }
  return noErr;
}

long FourD::GetFieldData(short table, short field, ValueBlock* value) {
  if (!value) return paramErr;
  memset(value, 0, sizeof *value);
  ParameterBlock pb;
  long err = AskFieldData(table, field, &pb);
  if (err != noErr) return err;
  long size = 0;
  Handle h = nullptr;
  switch (pb.fLong1) {
    case kFieldAlpha:
      value->fKind = kValueString;
      // The record states room for 255 characters, although the copy below is limited by the size
      // of the host's field.
      value->fString.fMaxLength = 255;
      CopyPascal(value->fString.fString, pb.fString2, sizeof pb.fString2);
      break;
    case kFieldReal:
      value->fKind = kValueReal;
      memcpy(&value->fReal, pb.fReal, sizeof value->fReal);
      break;
    case kFieldText:
      value->fKind = kValueText;
      err = CopyHostText(pb, &h, &size);
      // The size comes from CopyHostText, which starts from the host's 16-bit length and can only
      // lower it, so it fits a short. After a failed copy it is 0 and the handle is null.
      value->fText.fLength = (short)size;
      value->fText.fText = h;
      break;
    case kFieldPicture:
      value->fKind = kValuePicture;
      err = CopyHostPicture(pb, &h, &size);
      value->fBlob.fSize = (SInt32)size;
      value->fBlob.fHandle = h;
      break;
    case kFieldDate:
      value->fKind = kValueDate;
      // One copy takes both parts of the date, relying on fDateShort following fDateLong directly
      // in the block.
      memcpy(&value->fDate, &pb.fDateLong, sizeof value->fDate);
      break;
    case kFieldBoolean:
      value->fKind = kValueBoolean;
      value->fBoolean = pb.fShort != 0 ? 1 : 0;
      break;
    case kFieldInteger:
      value->fKind = kValueLongint;
      // Integer fields become longints with their sign kept, so -5 stays -5. Callers need not
      // handle a separate short kind.
      value->fLong = pb.fShort;
      break;
    case kFieldLongint:
      value->fKind = kValueLongint;
      value->fLong = pb.fValue;
      break;
    case kFieldTime:
      value->fKind = kValueTime;
      value->fTime = pb.fValue;
      break;
    default: break;
  }
  return err;
}

long FourD::SetFieldData(short table, short field, const FieldData* data) {
  if (!data) return paramErr;
  short type = -1;
  // The field's real type is asked for first, since the host block carries no type for the value.
  // If the question fails, type stays -1, which is no FieldType, and a record with a valid type
  // ends in kFieldTypeMismatch.
  GetFieldType(table, field, &type);
  if (type == kFieldSubtable) return kFieldIsSubtable;
  if (type != (short)data->fType) return kFieldTypeMismatch;
  ParameterBlock pb = FieldBlock(table, field);
  Handle made = nullptr;
  switch (type) {
    case kFieldAlpha: CopyPascal(pb.fString2, data->fString, sizeof pb.fString2); break;
    case kFieldReal: memcpy(pb.fReal, &data->fReal, sizeof data->fReal); break;
    case kFieldText: {
      // A text of more than 32000 characters would not fit the host's 16-bit length.
      long length = data->fText ? GetHandleSize(data->fText) : 0;
      if (length > kMaxTextLength) length = kMaxTextLength;
      // A null text is sent as an empty handle of length 0, so the host receives a handle in
      // either case.
      made = data->fText ? NewHandleOf(*data->fText, length) : NewHandle(0);
      if (!made) return memFullErr;
      pb.fTextLength = (int16_t)length;
      pb.fTextHandle = made;
      break;
    }
    case kFieldPicture:
      if (data->fPicture) {
        long size = GetHandleSize(data->fPicture);
        // The reverse of CopyHostPicture: a 100-byte picture is sent as 106 bytes, the last 6 of
        // them zero. Without a picture the handle stays null, but the length mark is still sent.
        made = NewHandle(size + kPictureTrailer);
        if (!made) return memFullErr;
        memcpy(*made, *data->fPicture, (size_t)size);
        memset(*made + size, 0, kPictureTrailer);
      }
      pb.fTextLength = kPictureLengthMark;
      pb.fTextHandle = made;
      break;
    case kFieldDate:
      pb.fDateLong = data->fDate.fDateLong;
      pb.fDateShort = data->fDate.fDateShort;
      break;
    // Any nonzero byte is sent as 1.
    case kFieldBoolean: pb.fShort = data->fBoolean != 0 ? 1 : 0; break;
    case kFieldInteger: pb.fShort = data->fInteger; break;
    case kFieldLongint:
    case kFieldTime: pb.fValue = data->fLong; break;
    default: break;
  }
  CallFourD(kFDSel_SetFieldData, pb);
  // This is the temporary copy made above. The handles in the caller's record were not given to
  // the host and still belong to the caller.
  if (made) DisposeHandle(made);
  return pb.fError;
}

// ---- data kept by 4D Server ----

long FourD::WriteOnServer(unsigned long tag, short id, Handle data) {
  ParameterBlock pb = {};
  pb.fLong1 = fProcResId;
  pb.fLong3 = (int32_t)tag;
  pb.fLong4 = id;
  // The block receives the address of the bytes, not the handle, so the data must not move until
  // the host has returned. The lock lasts to the end of the function.
  SHandleLocker lock(data);
  // Null data leaves both the address and the length at zero.
  if (data) {
    pb.fHandle = *data;
    pb.fLong2 = (int32_t)GetHandleSize(data);
  }
  CallFourD(kFDSel_WriteOnServer, pb);
  return pb.fError;
}

long FourD::ReadOnServer(unsigned long tag, short id, Handle* data) {
  if (!data) return paramErr;
  ParameterBlock pb = {};
  pb.fLong1 = fProcResId;
  pb.fLong3 = (int32_t)tag;
  pb.fLong4 = id;
  CallFourD(kFDSel_ReadOnServer, pb);
  // On a host error the caller's handle is neither resized nor replaced.
  if (pb.fError != noErr) return pb.fError;
  Handle answer = (Handle)pb.fHandle;
  long size = answer ? GetHandleSize(answer) : 0;
  long err = noErr;
  // A handle passed in is resized and reused; a null one is replaced by a new handle that the
  // caller then owns. An empty answer shrinks an existing handle to zero bytes and counts as
  // success.
  if (*data) {
    SetHandleSize(*data, size);
    err = MemError();
  } else {
    *data = NewHandle(size);
    if (!*data) err = memFullErr;
  }
  if (err == noErr && size > 0) memcpy(**data, *answer, (size_t)size);
  // The host's handle is released here even when the copy could not be made.
  if (answer) DisposeHandle(answer);
  return err;
}

// ---- database files ----

long FourD::GetStructFile(FSSpec* theSpec) {
  if (!theSpec) return paramErr;
  *theSpec = FSSpec{};
  // A 4D Client is answered with fnfErr and a zeroed spec, which GetStructFolder recognizes by its
  // parID of 0.
  if (Is4DClient()) return fnfErr;
  // Making the spec anew also checks the disk: if the file is gone but its folder exists,
  // FSMakeFSSpec returns fnfErr with the spec filled in.
  return FSMakeFSSpec(fStructureFileSpec.vRefNum, fStructureFileSpec.parID, fStructureFileSpec.name, theSpec);
}

long FourD::GetStructFolder(FSSpec* theSpec) {
  if (!theSpec) return paramErr;
  *theSpec = FSSpec{};
  FSSpec file;
  long err = GetStructFile(&file);
  // A missing file is let through because its spec can still name the folder. The parID test below
  // then sorts out the fnfErr that came with an empty spec.
  if (err != noErr && err != fnfErr) return err;
  if (file.parID == 0) return err;
  return FolderOf(file, theSpec);
}

long FourD::GetFSSpecBy4DCommand(short command, FSSpec* theSpec) {
  if (!theSpec) return paramErr;
  *theSpec = FSSpec{};
  Str255 name;
  GetCommandName(command, name);
  if (name[0] == 0) return paramErr;
  // The command name alone, without its length byte, is the whole statement.
  Handle text = NewHandleOf(name + 1, name[0]);
  if (!text) return memFullErr;
  Handle tokens = nullptr;
  long err = TokenizeProc(text, &tokens);
  DisposeHandle(text);
  // Nothing is left to dispose of on this path, because TokenizeProc leaves the token handle null
  // when it fails.
  if (err != noErr) return err;
  if (!tokens) return paramErr;
  ValueBlock result;
  memset(&result, 0, sizeof result);
  // The result kind is preset to text because a path is expected; RunFunction would start it as
  // undefined.
  result.fKind = kValueText;
  err = ExecTokenizedFunc(tokens, &result);
  DisposeHandle(tokens);
  if (err == noErr) {
    TextBlock path = {0, nullptr};
    err = Value2Text(&result, &path, nullptr);
    if (err == noErr) err = CTextBlockToFSSpec(reinterpret_cast<CTextBlock*>(&path), theSpec);
    // The path text is a separate handle from the result record, so it is released here, also when
    // the conversion to an FSSpec failed.
    if (path.fText) DisposeHandle(path.fText);
  }
  FreeValueBlock(&result);
  return err;
}

long FourD::GetDataFile(FSSpec* theSpec) {
  if (!theSpec) return paramErr;
  *theSpec = FSSpec{};
  if (Is4DClient()) return fnfErr;
  // A stored location is returned at once, without running the command or looking at the disk
  // again.
  if (fDataFileSpec.name[0] != 0) {
    *theSpec = fDataFileSpec;
    return noErr;
  }
  FSSpec found;
  long err = GetFSSpecBy4DCommand(kDataFileCommand, &found);
  // Only a file that was found is remembered. With fnfErr the spec is still passed on, so that
  // GetDataFolder can use its parID, but the next call asks the host again.
  if (err == noErr) fDataFileSpec = found;
  if (err == noErr || err == fnfErr) *theSpec = found;
  return err;
}

long FourD::GetDataFolder(FSSpec* theSpec) {
  if (!theSpec) return paramErr;
  *theSpec = FSSpec{};
  FSSpec file;
  long err = GetDataFile(&file);
  if (err != noErr && err != fnfErr) return err;
  // As in GetStructFolder, a parID of 0 means that there is no location to take a folder from, and
  // the error is returned as it stands.
  if (file.parID == 0) return err;
  return FolderOf(file, theSpec);
}

long FourD::GetAppFolder(FSSpec* theSpec) {
  if (!theSpec) return paramErr;
  *theSpec = FSSpec{};
  ProcessSerialNumber self = {0, kCurrentProcess};
  FSSpec application = {};
  ProcessInfoRec info;
  memset(&info, 0, sizeof info);
  // The Process Manager requires the length to be set before the call. It writes the application's
  // location through processAppSpec, while the name pointer stays null, so no name is returned.
  info.processInfoLength = sizeof info;
  info.processAppSpec = &application;
  long err = GetProcessInformation(&self, &info);
  if (err != noErr) return err;
  // An empty name means that no location was written, even though the call succeeded.
  if (application.name[0] == 0) return fnfErr;
  return FolderOf(application, theSpec);
}

long FourD::Get4DFolderPath(Str255 path, long kind, bool create) {
  if (!path) return paramErr;
  // The path is emptied first, so it stays empty if the host fails.
  path[0] = 0;
  ParameterBlock pb = {};
  pb.fLong1 = (int32_t)kind;
  pb.fLong2 = create ? 1 : 0;
  pb.fLong3 = kFolderPathTag;
  CallFourD(kFDSel_Get4DFolderPath, pb);
  if (pb.fError == noErr) CopyPascal(path, pb.fString1, sizeof pb.fString1);
  return pb.fError;
}
