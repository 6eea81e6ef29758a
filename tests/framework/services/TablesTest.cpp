// Tables, fields, records, server data and database files: the exact blocks against the scripted
// host, and the behaviour against the host stand-in's database (fields of every type, records and
// the selection, the server's store, the data file).
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "ScriptedHost.h"
#include "Files.h"
#include "FourD.h"
#include "FourDTables.h"
#include "FrameworkFixture.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "ValueBlock.h"

namespace {

// The error given to Fail throughout the tests. It differs from the wrappers' own answers such as
// paramErr, memFullErr and -1, so meeting it in a result shows that the host's error came through
// unchanged.
const int16_t kInjected = -5000;

// The caller owns the handle and must dispose of it. The result of NewHandle is used directly, so
// tests build their handles before they arm TLMem_FailAllocation.
Handle HandleOf(const std::string& bytes) {
  Handle h = NewHandle((Size)bytes.size());
  // An empty string skips the copy and yields a real handle of size 0, which is not the same as a
  // null handle.
  if (!bytes.empty()) memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// Takes the length from the handle, so zero bytes inside the data survive. A null handle and an
// empty one both give "", so a check that must tell them apart has to compare the pointer as well.
std::string BytesOf(Handle h) { return h ? std::string(*h, (size_t)GetHandleSize(h)) : std::string(); }

// Lets a literal be passed where a Pascal string is wanted. The converted pointer aims into the
// object itself, so a temporary is good only until the end of the full expression that holds the
// call.
struct SPascal {
  explicit SPascal(const std::string& text) { SetPascal(s, text.c_str()); }
  operator const unsigned char*() const { return s; }
  Str255 s;
};

// A 10-byte picture (size and frame) with some opcodes after it.
std::string Pict(size_t size) {
  // The letters run in a fixed cycle, so a shorter result is a prefix of a longer one: Pict(10) is
  // "abcdefghij" and also the first 10 bytes of Pict(16). The tests for the cut trailer rely on
  // this.
  std::string p;
  for (size_t i = 0; i < size; ++i) p += (char)('a' + i % 26);
  return p;
}

}  // namespace

// ---- blocks of the structure, record and server wrappers ----

TEST(FourDTables, BlocksOfTheWrappers) {
  CScriptedHost host;
  // The WriteOnServer and ReadOnServer rows expect this number in fLong1. It is a static shared
  // with the other tests, so it is set here and not assumed.
  FourD::fProcResId = 15123;
  short s = 0, s2 = 0;
  long l = 0;
  Str255 name;
  Handle packed = HandleOf("pk");
  Handle data = HandleOf("payload");
  // Pairs one wrapper call with the checks on the block it sends. The rows also pin down
  // conversions: GotoSelectedRecord for position 1 must send 0, because the host counts positions
  // from 0, and true and false must arrive as 1 and 0. The lambdas capture the locals above by
  // reference, so those must outlive the table.
  struct Row {
    const char* what;
    int32_t selector;
    std::function<long()> call;
    std::function<void(const ParameterBlock&)> sent;
  } rows[] = {
      {"CountFiles", 9, [&] { return FourD::CountFiles(&s); }, [](const ParameterBlock&) {}},
      {"CountFields", 10, [&] { return FourD::CountFields(3, &s); }, [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fShort1, 3); }},
      {"GetFileName", 11, [&] { return FourD::GetFileName(4, name); }, [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fShort1, 4); }},
      {"GetFieldType", 12, [&] { return FourD::GetFieldType(2, 7, &s); },
       [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fShort1, 2); EXPECT_EQ(+pb.fShort2, 7); }},
      {"GetFileFieldNum", 50, [&] { return FourD::GetFileFieldNum(SPascal("[Movies]Title"), &s, &s2); },
       [](const ParameterBlock& pb) { EXPECT_EQ(PascalToString(pb.fString1), "[Movies]Title"); }},
      {"RecordNumber", 73, [&] { return FourD::RecordNumber(5, &l); }, [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fShort1, 5); }},
      {"GotoRecord", 96, [&] { return FourD::GotoRecord(1, 42, true, false); },
       [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fRecord, 42); EXPECT_EQ(+pb.fFlag1, 1); EXPECT_EQ(+pb.fFlag2, 0); }},
      {"GotoSelectedRecord 1", 5, [&] { return FourD::GotoSelectedRecord(1, 1, false, true); },
       [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fRecord, 0); EXPECT_EQ(+pb.fFlag1, 0); EXPECT_EQ(+pb.fFlag2, 1); }},
      {"NewRecord", 1, [&] { return FourD::NewRecord(6); }, [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fShort1, 6); }},
      {"UpdateRecord", 2, [&] { return FourD::UpdateRecord(6); }, [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fShort1, 6); }},
      {"SetPackedRecord", 27, [&] { return FourD::SetPackedRecord(2, packed); },
       [&](const ParameterBlock& pb) { EXPECT_EQ(+pb.fShort1, 2); EXPECT_EQ(+pb.fHandle, (void*)packed); }},
      {"WriteOnServer", 103, [&] { return FourD::WriteOnServer('TLsv', -2, data); },
       [&](const ParameterBlock& pb) {
         // The server's data is addressed by three values together: the plug-in's number, a
         // four-character type and an id. They travel in fLong1, fLong3 and fLong4, while fLong2
         // holds the length.
         EXPECT_EQ(+pb.fLong1, 15123);
         EXPECT_EQ(+pb.fLong3, (int32_t)'TLsv');
         EXPECT_EQ(+pb.fLong4, -2);
         // The block carries the address of the bytes, not the handle, unlike SetPackedRecord
         // above. That is why the handle has to stay locked while the host works: a block that
         // moved would leave this address stale.
         EXPECT_EQ(+pb.fHandle, (void*)*data);
         // The size of "payload". The null row below expects a null address with length 0.
         EXPECT_EQ(+pb.fLong2, 7);
         EXPECT_TRUE(HGetState(data) & 0x80);  // locked during the call
       }},
      {"WriteOnServer null", 103, [&] { return FourD::WriteOnServer('TLsv', 3, nullptr); },
       [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fHandle, nullptr); EXPECT_EQ(+pb.fLong2, 0); EXPECT_EQ(+pb.fLong4, 3); }},
      {"ReadOnServer", 102, [&] { Handle h = nullptr; long e = FourD::ReadOnServer('TLsv', 9, &h); DisposeHandle(h); return e; },
       [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fLong1, 15123); EXPECT_EQ(+pb.fLong3, (int32_t)'TLsv'); EXPECT_EQ(+pb.fLong4, 9); }},
      {"Get4DFolderPath", -427, [&] { return FourD::Get4DFolderPath(name, 3, true); },
       [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fLong1, 3); EXPECT_EQ(+pb.fLong2, 1); EXPECT_EQ(+pb.fLong3, (int32_t)'G4DF'); }},
  };
  // Each row starts with an empty call log and installs its own handler. Two rows share selector
  // 103, so the handler set last has to be the one that runs.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    host.fCalls.clear();
    // The checks run inside the handler because the lock state and the address of the data hold
    // only while the call is under way; a look at the logged block afterwards would come too late
    // for them.
    host.On(row.selector, [&](ParameterBlock& pb) { row.sent(pb); });  // seen during the call
    EXPECT_EQ(row.call(), noErr);
    // A fatal assertion, since the next line reads the first entry of the log.
    ASSERT_EQ(host.CallCount(), 1u);
    EXPECT_EQ(host.fCalls[0].selector, row.selector);
  }
  EXPECT_FALSE(HGetState(data) & 0x80);  // unlocked again
  DisposeHandle(packed);
  DisposeHandle(data);
}

// Runs each wrapper twice, first with a scripted answer and then with an injected error, and
// compares the output as text both times. The values left on error are part of the contract: 0 for
// counts and positions, -1 for a field type or record number, an empty string for names and paths.
TEST(FourDTables, OutputsAndTheirValuesOnError) {
  CScriptedHost host;
  host.On(9, [](ParameterBlock& pb) { pb.fLong1 = 4; });
  host.On(10, [](ParameterBlock& pb) { pb.fLong1 = 12; });
  host.On(11, [](ParameterBlock& pb) { SetPascal(pb.fString1, "Movies"); });
  host.On(12, [](ParameterBlock& pb) { pb.fLong1 = 3; });
  // This selector answers in fShort1 and fShort2, unlike the single counts around it, which come
  // back in fLong1.
  host.On(50, [](ParameterBlock& pb) { pb.fShort1 = 2; pb.fShort2 = 5; });
  host.On(73, [](ParameterBlock& pb) { pb.fRecord = 17; });
  // Position 0 from the host must reach the caller as 1, so the wrapper adds one on success. On
  // error the caller sees 0, which no valid position uses.
  host.On(51, [](ParameterBlock& pb) { pb.fLong1 = 0; });
  host.On(6, [](ParameterBlock& pb) { pb.fLong1 = 8; });
  host.On(-427, [](ParameterBlock& pb) { SetPascal(pb.fString1, "Macintosh HD:4D:"); });
  struct Row {
    const char* what;
    int32_t selector;
    // The numeric outputs start at 9, a value that no row expects, so an output the wrapper failed
    // to write shows up as a wrong text.
    std::function<long(std::string*)> call;  // answers the error; the output as text
    std::string value, onError;
  } rows[] = {
      {"CountFiles", 9, [](std::string* o) { short n = 9; long e = FourD::CountFiles(&n); *o = std::to_string(n); return e; }, "4", "0"},
      {"CountFields", 10, [](std::string* o) { short n = 9; long e = FourD::CountFields(1, &n); *o = std::to_string(n); return e; }, "12", "0"},
      {"GetFileName", 11, [](std::string* o) { Str255 n; long e = FourD::GetFileName(1, n); *o = PascalToString(n); return e; }, "Movies", ""},
      {"GetFieldType", 12, [](std::string* o) { short t = 9; long e = FourD::GetFieldType(1, 1, &t); *o = std::to_string(t); return e; }, "3", "-1"},
      {"RecordNumber", 73, [](std::string* o) { long r = 9; long e = FourD::RecordNumber(1, &r); *o = std::to_string(r); return e; }, "17", "-1"},
      // The host counts from 0.
      {"SelectedRecordNumber", 51, [](std::string* o) { long r = 9; long e = FourD::SelectedRecordNumber(1, &r); *o = std::to_string(r); return e; }, "1", "0"},
      {"RecordsInSelection", 6, [](std::string* o) { long r = 9; long e = FourD::RecordsInSelection(1, &r); *o = std::to_string(r); return e; }, "8", "0"},
      {"Get4DFolderPath", -427, [](std::string* o) { Str255 p; long e = FourD::Get4DFolderPath(p, 1, false); *o = PascalToString(p); return e; }, "Macintosh HD:4D:", ""},
      {"GetPackedRecord", 26, [](std::string* o) { Handle h = (Handle)1; long e = FourD::GetPackedRecord(1, &h); *o = h == (Handle)1 ? "kept" : "set"; return e; }, "set", "kept"},
  };
  // A null answer replaces the marker (Handle)1, which proves that the output was written, and
  // leaves nothing to dispose of. On error the marker must still be there: GetPackedRecord leaves
  // the caller's handle alone.
  host.On(26, [](ParameterBlock& pb) { pb.fHandle = nullptr; });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string out;
    EXPECT_EQ(row.call(&out), noErr);
    EXPECT_EQ(out, row.value);
    // Set only after the successful call, so the same row then shows the value on error. The
    // output inside the lambda starts afresh at 9 for the second call.
    host.Fail(row.selector, kInjected);
    EXPECT_EQ(row.call(&out), kInjected);
    EXPECT_EQ(out, row.onError);
  }
  // The table and field numbers of a name are written in every case.
  short table = 0, field = 0;
  // The handler for selector 50 above answers 2 and 5. What happens to both numbers when the name
  // is unknown is checked in StructureAndNames.
  EXPECT_EQ(FourD::GetFileFieldNum(SPascal("[Movies]Title"), &table, &field), noErr);
  EXPECT_EQ(table, 2);
  EXPECT_EQ(field, 5);
}

// GetFieldInfo joins the answers of two host calls: selector 12 gives name, type, length and
// attributes, then selector 131 gives the two extra numbers and the extra text. If either call
// fails, all the outputs are cleared, so a caller never sees half an answer.
TEST(FourDTables, GetFieldInfoTakesBothBlocksOrClearsEverything) {
  CScriptedHost host;
  host.On(12, [](ParameterBlock& pb) {
    SetPascal(pb.fString1, "Title");
    pb.fLong1 = 0;
    pb.fLong2 = 80;
    // Attributes come from fLong4, though the output is only 16 bits wide. The two differing bytes
    // of 0x0102 would show a swap or a lost half.
    pb.fLong4 = 0x0102;
  });
  host.On(131, [](ParameterBlock& pb) {
    pb.fLong1 = 11;
    pb.fLong2 = -4;
    SetPascal(pb.fString1, "extra");
  });
  Str255 name, info;
  // The outputs start at 9, so the type of 0 expected below proves that it was written and not
  // merely left.
  short type = 9, info1 = 9, info2 = 9;
  long length = 9;
  UInt16 attributes = 9;
  EXPECT_EQ(FourD::GetFieldInfo(3, 4, name, &type, &length, &attributes, &info1, &info2, info), noErr);
  ASSERT_EQ(host.CallCount(), 2u);
  // Both blocks must name the same table and field, otherwise the extra information would belong
  // to another field.
  for (const CScriptedCall& call : host.fCalls) {
    EXPECT_EQ(+call.block.fShort1, 3);
    EXPECT_EQ(+call.block.fShort2, 4);
  }
  EXPECT_EQ(host.fCalls[0].selector, 12);
  EXPECT_EQ(host.fCalls[1].selector, 131);
  EXPECT_EQ(PascalToString(name), "Title");
  EXPECT_EQ(type, 0);
  EXPECT_EQ(length, 80);
  EXPECT_EQ(attributes, 0x0102);
  EXPECT_EQ(info1, 11);
  EXPECT_EQ(info2, -4);
  EXPECT_EQ(PascalToString(info), "extra");

  // Fails the first call and then the second. The second case matters more: by then selector 12
  // has already answered "Title" and 80, and these have to be taken back.
  for (int32_t failing : {12, 131}) {
    SCOPED_TRACE(failing);
    CScriptedHost again;
    again.On(12, [](ParameterBlock& pb) { SetPascal(pb.fString1, "Title"); pb.fLong2 = 80; });
    again.Fail(failing, kInjected);
    EXPECT_EQ(FourD::GetFieldInfo(3, 4, name, &type, &length, &attributes, &info1, &info2, info), kInjected);
    // The two string lengths and the numbers add up to 0 when all are cleared. In the first pass
    // they still hold the values of the successful call; in the second they start at 0, so the
    // name and the length answered by selector 12 are what would show.
    EXPECT_EQ(name[0] + info[0] + type + length + attributes + info1 + info2, 0);
  }
}

// ---- field values ----

namespace {

// The host's answer of selector 17 for a field of `type`.
std::function<void(ParameterBlock&)> Answer(int type, std::function<void(ParameterBlock&)> value) {
  // Captures by value, so the returned handler keeps its own copies of the type and the inner
  // function after Answer returns. Handles that the inner function captured by reference must
  // still live as long as the handler can run.
  return [=](ParameterBlock& pb) {
    pb.fLong1 = type;
    value(pb);
  };
}

}  // namespace

TEST(FourDTables, GetFieldDataOfEveryType) {
  CScriptedHost host;
  // Seven bytes, while the text row reports a length of 6. The expected "a text" shows that the
  // reported length decides how much is copied, not the size of the host's handle.
  Handle text = HandleOf("a text!");
  // The host's picture carries 6 trailing bytes that the wrapper removes. 16 bytes leave 10, the
  // smallest picture accepted; 15 would leave 9, and the result is a null picture with no error.
  Handle pict15 = HandleOf(Pict(15));
  Handle pict16 = HandleOf(Pict(16));
  // One host answer and the FieldData it must become. Text and pictures arrive as new handles
  // owned by the record, a boolean of 256 becomes 1, and a text of length 0 gives a null handle
  // even though the host passed one.
  struct Row {
    const char* what;
    int type;
    std::function<void(ParameterBlock&)> answer;
    std::function<void(const FieldData&)> check;
  } rows[] = {
      {"alpha", 0, [](ParameterBlock& pb) { SetPascal(pb.fString2, "Vertigo"); },
       [](const FieldData& d) { EXPECT_EQ(PascalToString(d.fString), "Vertigo"); }},
      {"real", 1, [](ParameterBlock& pb) { double v = 2.5; memcpy(pb.fReal, &v, 8); },
       [](const FieldData& d) { EXPECT_EQ(+d.fReal.fDouble, 2.5); }},
      {"text", 2, [&](ParameterBlock& pb) { pb.fTextLength = 6; pb.fTextHandle = text; },
       [&](const FieldData& d) { EXPECT_EQ(BytesOf(d.fText), "a text"); EXPECT_NE(+d.fText, text); }},
      {"empty text", 2, [&](ParameterBlock& pb) { pb.fTextLength = 0; pb.fTextHandle = text; },
       [](const FieldData& d) { EXPECT_EQ(+d.fText, nullptr); }},
      {"picture of 15 bytes", 3, [&](ParameterBlock& pb) { pb.fTextHandle = pict15; },
       [](const FieldData& d) { EXPECT_EQ(+d.fPicture, nullptr); }},
      {"picture of 16 bytes", 3, [&](ParameterBlock& pb) { pb.fTextHandle = pict16; },
       [](const FieldData& d) { EXPECT_EQ(BytesOf(d.fPicture), Pict(10)); }},
      {"date", 4, [](ParameterBlock& pb) { pb.fDateLong = 0x00030011; pb.fDateShort = 2026; },
       [](const FieldData& d) { EXPECT_EQ(+d.fDate.fDateLong, 0x00030011); EXPECT_EQ(+d.fDate.fDateShort, 2026); }},
      {"boolean", 6, [](ParameterBlock& pb) { pb.fShort = 256; }, [](const FieldData& d) { EXPECT_EQ(+d.fBoolean, 1); }},
      {"integer", 8, [](ParameterBlock& pb) { pb.fShort = -12; }, [](const FieldData& d) { EXPECT_EQ(+d.fInteger, -12); }},
      {"longint", 9, [](ParameterBlock& pb) { pb.fValue = -70000; }, [](const FieldData& d) { EXPECT_EQ(+d.fLong, -70000); }},
      {"time", 11, [](ParameterBlock& pb) { pb.fValue = 3723; }, [](const FieldData& d) { EXPECT_EQ(+d.fLong, 3723); }},
      {"subtable", 7, [](ParameterBlock& pb) { pb.fValue = 5; }, [](const FieldData& d) {
         // A subtable field has no value to deliver, so the 5 in the host's block is ignored and
         // the value bytes are zero.
         for (unsigned char b : d.fBytes) EXPECT_EQ(b, 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    host.fCalls.clear();
    host.On(17, Answer(row.type, row.answer));
    FieldData data;
    // Fills the record with junk, so that any byte GetFieldData should have set or cleared but did
    // not is visible to the checks.
    memset(&data, 0xEE, sizeof data);
    EXPECT_EQ(FourD::GetFieldData(2, 3, &data), noErr);
    ASSERT_EQ(host.CallCount(), 1u);
    EXPECT_EQ(host.fCalls[0].selector, 17);
    EXPECT_EQ(host.fCalls[0].block.fShort1, 2);
    EXPECT_EQ(host.fCalls[0].block.fShort2, 3);
    EXPECT_EQ(+data.fType, row.type);
    row.check(data);
    // Frees the text or picture copy that the record owns and clears the value, so no stale handle
    // stays behind. The next line checks that for every type, including those that own nothing.
    DisposeFieldData(&data);
    for (unsigned char b : data.fBytes) ASSERT_EQ(b, 0);
  }
  // A host error comes back unchanged with the record zeroed; a failed copy answers memFullErr.
  FieldData data;
  memset(&data, 0xEE, sizeof data);
  host.On(17, Answer(2, [&](ParameterBlock& pb) { pb.fTextLength = 6; pb.fTextHandle = text; }));
  // Makes the next allocation fail, which is the copy of the text; passing 0 switches this off
  // again. The handles used by the test were made earlier for this reason.
  TLMem_FailAllocation(1);
  EXPECT_EQ(FourD::GetFieldData(2, 3, &data), memFullErr);
  TLMem_FailAllocation(0);
  // The junk from the memset must be gone even on failure, or a later DisposeFieldData would try
  // to dispose of a meaningless handle.
  EXPECT_EQ(+data.fText, nullptr);
  host.Fail(17, kInjected);
  EXPECT_EQ(FourD::GetFieldData(2, 3, &data), kInjected);
  EXPECT_EQ(+data.fType, 0);
  EXPECT_EQ(+data.fText, nullptr);
  // A null record is accepted and does nothing.
  DisposeFieldData(nullptr);
  DisposeHandle(text);
  DisposeHandle(pict15);
  DisposeHandle(pict16);
}

// The overload for a ValueBlock maps field types to value kinds. Its date is split into parts:
// 0x00050007 with 1999 becomes month 5 from the high word, day 7 from the low word, and the year.
TEST(FourDTables, GetFieldDataIntoAValueRecord) {
  CScriptedHost host;
  // The host's own handles. The value records receive copies, so these two are still the test's to
  // dispose of at the end.
  Handle text = HandleOf("abc");
  Handle pict = HandleOf(Pict(20));
  struct Row {
    const char* what;
    int type;
    std::function<void(ParameterBlock&)> answer;
    UInt8 kind;
    // Besides comparing, the text and picture checks dispose of the copy, because the caller owns
    // what the value record holds. The picture of 20 bytes comes back as 14 after the trailer of 6
    // is cut.
    std::function<void(ValueBlock&)> check;
  } rows[] = {
      {"alpha", 0, [](ParameterBlock& pb) { SetPascal(pb.fString2, "Rope"); }, kValueString,
       [](ValueBlock& v) { EXPECT_EQ(+v.fString.fMaxLength, 255); EXPECT_EQ(PascalToString(v.fString.fString), "Rope"); }},
      {"real", 1, [](ParameterBlock& pb) { double d = -1.25; memcpy(pb.fReal, &d, 8); }, kValueReal,
       [](ValueBlock& v) { EXPECT_EQ(+v.fReal.fDouble, -1.25); }},
      {"text", 2, [&](ParameterBlock& pb) { pb.fTextLength = 3; pb.fTextHandle = text; }, kValueText,
       [&](ValueBlock& v) { EXPECT_EQ(+v.fText.fLength, 3); EXPECT_EQ(BytesOf(v.fText.fText), "abc"); DisposeHandle(v.fText.fText); }},
      {"picture", 3, [&](ParameterBlock& pb) { pb.fTextHandle = pict; }, kValuePicture,
       [](ValueBlock& v) { EXPECT_EQ(+v.fBlob.fSize, 14); EXPECT_EQ(BytesOf(v.fBlob.fHandle), Pict(14)); DisposeHandle(v.fBlob.fHandle); }},
      {"date", 4, [](ParameterBlock& pb) { pb.fDateLong = 0x00050007; pb.fDateShort = 1999; }, kValueDate,
       [](ValueBlock& v) { EXPECT_EQ(+v.fDate.fDay, 7); EXPECT_EQ(+v.fDate.fMonth, 5); EXPECT_EQ(+v.fDate.fYear, 1999); }},
      {"boolean", 6, [](ParameterBlock& pb) { pb.fShort = 1; }, kValueBoolean, [](ValueBlock& v) { EXPECT_EQ(+v.fBoolean, 1); }},
      {"integer answers a longint", 8, [](ParameterBlock& pb) { pb.fShort = -3; pb.fValue = 99; }, kValueLongint,
       [](ValueBlock& v) { EXPECT_EQ(+v.fLong, -3); }},
      {"longint", 9, [](ParameterBlock& pb) { pb.fValue = 123456; }, kValueLongint, [](ValueBlock& v) { EXPECT_EQ(+v.fLong, 123456); }},
      {"time", 11, [](ParameterBlock& pb) { pb.fValue = 60; }, kValueTime, [](ValueBlock& v) { EXPECT_EQ(+v.fTime, 60); }},
      {"subtable", 7, [](ParameterBlock&) {}, 0, [](ValueBlock&) {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    host.On(17, Answer(row.type, row.answer));
    ValueBlock value;
    memset(&value, 0xEE, sizeof value);
    EXPECT_EQ(FourD::GetFieldData(1, 1, &value), noErr);
    // An integer field answers the longint kind, and its value is read from fShort and widened:
    // the row gives -3, not the 99 planted in fValue. A subtable field leaves kind 0 and still
    // returns noErr.
    EXPECT_EQ(+value.fKind, row.kind);
    row.check(value);
  }
  DisposeHandle(text);
  DisposeHandle(pict);
}

TEST(FourDTables, SetFieldDataBlocks) {
  CScriptedHost host;
  // SetFieldData first asks the host for the field's type through selector 12. The handler reads
  // this variable by reference, so changing it changes the type of the scripted field.
  int fieldType = 0;
  host.On(12, [&](ParameterBlock& pb) { pb.fLong1 = fieldType; });
  std::string sentHandle;
  // Copies the bytes during the call, because the temporary handle is disposed of before
  // SetFieldData returns and cannot be read from the log later.
  host.On(18, [&](ParameterBlock& pb) { sentHandle = BytesOf((Handle)pb.fTextHandle); });
  Handle text = HandleOf("hello");
  Handle pict = HandleOf(Pict(12));
  // A record to write and the block that must result. A null text is sent as an empty handle with
  // length 0, whereas a null picture is sent as a null handle. Pictures always use length -1 and
  // gain 6 zero bytes, so 12 bytes go out as 18. A boolean of 7 is sent as 1.
  struct Row {
    const char* what;
    int type;
    std::function<void(FieldData&)> fill;
    std::function<void(const ParameterBlock&)> check;
  } rows[] = {
      {"alpha", 0, [](FieldData& d) { SetPascal(d.fString, "North"); },
       [](const ParameterBlock& pb) { EXPECT_EQ(PascalToString(pb.fString2), "North"); }},
      {"real", 1, [](FieldData& d) { d.fReal.fDouble = 0.5; },
       [](const ParameterBlock& pb) { double v; memcpy(&v, pb.fReal, 8); EXPECT_EQ(v, 0.5); }},
      {"text", 2, [&](FieldData& d) { d.fText = text; },
       [&](const ParameterBlock& pb) { EXPECT_EQ(+pb.fTextLength, 5); EXPECT_NE(+pb.fTextHandle, (void*)text); EXPECT_EQ(sentHandle, "hello"); }},
      {"no text", 2, [](FieldData& d) { d.fText = nullptr; },
       [&](const ParameterBlock& pb) { EXPECT_EQ(+pb.fTextLength, 0); EXPECT_NE(+pb.fTextHandle, nullptr); EXPECT_EQ(sentHandle, ""); }},
      {"picture", 3, [&](FieldData& d) { d.fPicture = pict; },
       [&](const ParameterBlock& pb) { EXPECT_EQ(+pb.fTextLength, -1); EXPECT_EQ(sentHandle, Pict(12) + std::string(6, '\0')); }},
      {"no picture", 3, [](FieldData& d) { d.fPicture = nullptr; },
       [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fTextLength, -1); EXPECT_EQ(+pb.fTextHandle, nullptr); }},
      {"date", 4, [](FieldData& d) { d.fDate.fDateLong = 0x00020003; d.fDate.fDateShort = 2001; },
       [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fDateLong, 0x00020003); EXPECT_EQ(+pb.fDateShort, 2001); }},
      {"boolean", 6, [](FieldData& d) { d.fBoolean = 7; }, [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fShort, 1); }},
      {"integer", 8, [](FieldData& d) { d.fInteger = -9; }, [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fShort, -9); }},
      {"longint", 9, [](FieldData& d) { d.fLong = 1 << 20; }, [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fValue, 1 << 20); }},
      {"time", 11, [](FieldData& d) { d.fLong = 86399; }, [](const ParameterBlock& pb) { EXPECT_EQ(+pb.fValue, 86399); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    host.fCalls.clear();
    // Differs from "", so the row without text can tell an empty handle that was sent from a
    // handler that never ran.
    sentHandle = "unset";
    fieldType = row.type;
    FieldData data = {};
    // The type in the record must match the one the host reports for the field, otherwise the call
    // is refused before anything is written.
    data.fType = (UInt16)row.type;
    row.fill(data);
    // Counted just before the call, so the comparison after it covers only the handles made and
    // disposed of by SetFieldData itself.
    long live = TLMem_LiveHandles();
    EXPECT_EQ(FourD::SetFieldData(4, 2, &data), noErr);
    EXPECT_EQ(TLMem_LiveHandles(), live);  // the handle made for the call is gone
    ASSERT_EQ(host.CallCount(), 2u);
    EXPECT_EQ(host.fCalls[0].selector, 12);
    EXPECT_EQ(host.fCalls[1].selector, 18);
    // The logged block outlives the temporary handle. The checks may therefore compare its
    // fTextHandle but must not read through it; the contents come from sentHandle.
    const ParameterBlock& pb = host.fCalls[1].block;
    EXPECT_EQ(+pb.fShort1, 4);
    EXPECT_EQ(+pb.fShort2, 2);
    row.check(pb);
  }
  EXPECT_EQ(BytesOf(text), "hello");  // the caller's handles are left alone

  // A record that does not fit the field sends nothing.
  struct Refused {
    // Integer and longint are not interchangeable when writing, in either direction, and give
    // -9966. A subtable field gives -9969 even when the record says type 7 too, so that test comes
    // before the comparison of types.
    int fieldType, dataType;
    long error;
  } refused[] = {{8, 9, -9966}, {9, 8, -9966}, {7, 7, -9969}, {7, 9, -9969}};
  for (const Refused& r : refused) {
    // Joins both types into one number for the failure message: field 8 with data 9 reads as 809.
    SCOPED_TRACE(r.fieldType * 100 + r.dataType);
    host.fCalls.clear();
    fieldType = r.fieldType;
    FieldData data = {};
    data.fType = (UInt16)r.dataType;
    EXPECT_EQ(FourD::SetFieldData(1, 1, &data), r.error);
    EXPECT_EQ(host.Calls(18).size(), 0u);
  }
  fieldType = 2;
  FieldData data = {};
  data.fType = 2;
  data.fText = text;
  host.fCalls.clear();
  // The allocation that fails is the copy of the text, and it happens before selector 18, so the
  // field in the host stays untouched.
  TLMem_FailAllocation(1);
  EXPECT_EQ(FourD::SetFieldData(1, 1, &data), memFullErr);
  TLMem_FailAllocation(0);
  EXPECT_EQ(host.Calls(18).size(), 0u);
  // Here the copy succeeds and the host itself refuses the write; its error must come back as it
  // is.
  host.Fail(18, kInjected);
  EXPECT_EQ(FourD::SetFieldData(1, 1, &data), kInjected);
  DisposeHandle(text);
  DisposeHandle(pict);
}

// ---- server data and statements ----

TEST(FourDTables, ReadOnServerReplacesTheCallersData) {
  CScriptedHost host;
  std::string answer = "0123456789";
  Handle given = nullptr;
  // Makes a fresh handle for each call, as a handle passed over by the host becomes the wrapper's
  // to dispose of. The copy in `given` lets the test look for it afterwards.
  host.On(102, [&](ParameterBlock& pb) { pb.fHandle = given = HandleOf(answer); });
  // Taken before the first handle is made. The comparison further down shows that three reads
  // leaked neither the host's handles nor those of the caller.
  long live = TLMem_LiveHandles();
  // Longer than the answer of 10 bytes, so the handle has to shrink; otherwise old bytes would
  // remain after the new data.
  Handle mine = HandleOf(std::string(100, 'x'));
  EXPECT_EQ(FourD::ReadOnServer('TLsv', 1, &mine), noErr);
  EXPECT_EQ(BytesOf(mine), answer);
  EXPECT_FALSE(TLMem_IsHandle(given));  // the host's handle is disposed of
  DisposeHandle(mine);
  // With a null handle the wrapper makes one, and the caller then owns it.
  Handle none = nullptr;
  EXPECT_EQ(FourD::ReadOnServer('TLsv', 1, &none), noErr);
  EXPECT_EQ(BytesOf(none), answer);
  DisposeHandle(none);
  // A null answer means that nothing is stored. The caller's handle is kept and set to size 0, not
  // disposed of or replaced by null.
  host.On(102, [](ParameterBlock& pb) { pb.fHandle = nullptr; });
  Handle empty = HandleOf("old");
  EXPECT_EQ(FourD::ReadOnServer('TLsv', 1, &empty), noErr);
  EXPECT_EQ(GetHandleSize(empty), 0);
  DisposeHandle(empty);
  EXPECT_EQ(TLMem_LiveHandles(), live);
  // On an error the caller's data must survive, so the handle may be changed only after the host
  // has answered without one.
  host.Fail(102, kInjected);
  Handle kept = HandleOf("kept");
  EXPECT_EQ(FourD::ReadOnServer('TLsv', 1, &kept), kInjected);
  EXPECT_EQ(BytesOf(kept), "kept");
  DisposeHandle(kept);
  // The address of a handle variable is required, even though the variable itself may be null.
  EXPECT_EQ(FourD::ReadOnServer('TLsv', 1, nullptr), paramErr);
}

TEST(FourDTables, TableStatements) {
  CScriptedHost host;
  // Turns a command number into its name, as the wrappers build their statements from the host's
  // names and not from fixed text. The number comes in fShort and the name goes back in fString2.
  host.On(-507, [](ParameterBlock& pb) {
    const char* names[] = {"ALL RECORDS", "DELETE RECORD", "Records in table", "Sequence number"};
    short numbers[] = {47, 58, 83, 244};
    for (int i = 0; i < 4; ++i)
      if (pb.fShort == numbers[i]) SetPascal(pb.fString2, names[i]);
  });
  host.On(11, [](ParameterBlock& pb) { SetPascal(pb.fString1, "Movies"); });
  std::string statement;
  // Commands without a result run through selector 30, functions through -31. Both handlers copy
  // the statement during the call, where its handle is known to be valid.
  host.On(30, [&](ParameterBlock& pb) { statement = BytesOf((Handle)pb.fHandle); });
  host.On(-31, [&](ParameterBlock& pb) {
    statement = BytesOf((Handle)pb.fHandle);
    // For a function, fLong1 holds the address of the value record that receives the result,
    // stored as an integer. The wrapper must have set its kind to real before the call.
    ValueBlock* v = (ValueBlock*)(uintptr_t)pb.fLong1;
    EXPECT_EQ(v->fKind, kValueReal);
    // A fraction on purpose: the longint result is 41, so the value is truncated and not rounded.
    v->fReal.fDouble = 41.9;
  });
  EXPECT_EQ(FourD::AllRecords(1), noErr);
  // The statement is the command's name followed by the table's name in brackets and parentheses,
  // with the table's name fetched through selector 11.
  EXPECT_EQ(statement, "ALL RECORDS([Movies])");
  EXPECT_EQ(FourD::DeleteRecord(1), noErr);
  EXPECT_EQ(statement, "DELETE RECORD([Movies])");
  long n = 0;
  EXPECT_EQ(FourD::SequenceNumber(1, &n), noErr);
  EXPECT_EQ(statement, "Sequence number([Movies])");
  EXPECT_EQ(n, 41);
  EXPECT_EQ(FourD::RecordsInFile(1, &n), noErr);
  EXPECT_EQ(statement, "Records in table([Movies])");
  host.Fail(-31, kInjected);
  EXPECT_EQ(FourD::RecordsInFile(1, &n), kInjected);
  // The count of 41 from the earlier call must not remain after an error, or a caller could take
  // it for a real number of records.
  EXPECT_EQ(n, 0);
  // A command without a name sends no statement.
  host.Fail(-507, kInjected);
  host.fCalls.clear();
  // The host's own error is not passed on here: a command whose name cannot be found gives -1.
  EXPECT_EQ(FourD::AllRecords(1), -1);
  EXPECT_EQ(FourD::SequenceNumber(1, &n), -1);
  EXPECT_EQ(host.Calls(30).size() + host.Calls(-31).size(), 0u);
}

// ---- through the host stand-in ----

namespace {

// The framework bound to the host stand-in, and a table of every field type.
class HostTables : public tltest::CFrameworkTest {
 protected:
  // The base class has to run first, since the tables are defined in the host it sets up. The
  // statics are set afterwards, because they would otherwise carry over values from an earlier
  // test.
  void SetUp() override {
    tltest::CFrameworkTest::SetUp();
    FourD::fProcResId = 15000;
    // GetDataFile keeps what it finds in this static, so it is emptied to make each test look the
    // file up anew.
    FourD::fDataFileSpec = FSSpec{};
    using H = tlhost::CHost;
    // The first table, so the tests can address it as 1. Its fields are numbered from 1 in the
    // order below, from Title as 1 to Cast as 10; inserting one in the middle would shift the
    // numbers used in the tests.
    fMovies = host.DefineTable("Movies");
    host.DefineField(fMovies, "Title", H::kAlphaField, 40, 0x0003);
    host.DefineField(fMovies, "Rating", H::kRealField);
    host.DefineField(fMovies, "Notes", H::kTextField);
    host.DefineField(fMovies, "Poster", H::kPictureField);
    host.DefineField(fMovies, "Released", H::kDateField);
    host.DefineField(fMovies, "Seen", H::kBooleanField);
    host.DefineField(fMovies, "Reels", H::kIntegerField);
    host.DefineField(fMovies, "Frames", H::kLongintField);
    host.DefineField(fMovies, "Length", H::kTimeField);
    host.DefineField(fMovies, "Cast", H::kSubtableField);
  }
  void TearDown() override {
    // Empties the kept file again before the base class closes down, so that later tests do not
    // find a file of this fixture.
    FourD::fDataFileSpec = FSSpec{};
    tltest::CFrameworkTest::TearDown();
  }
  long fMovies = 0;
};

}  // namespace

TEST_F(HostTables, StructureAndNames) {
  host.DefineTable("Actors");
  host.SetFieldExtraInfo(fMovies, 1, 7, 8, "more");
  short n = 0, table = 0, field = 0;
  EXPECT_EQ(FourD::CountFiles(&n), noErr);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(FourD::CountFields(1, &n), noErr);
  EXPECT_EQ(n, 10);
  char name[40];
  EXPECT_EQ(FourD::GetFileNameC(2, name), noErr);
  EXPECT_STREQ(name, "Actors");
  EXPECT_EQ(FourD::GetFileFieldNum(SPascal("[movies]Frames"), &table, &field), noErr);
  EXPECT_EQ(table, 1);
  EXPECT_EQ(field, 8);
  EXPECT_NE(FourD::GetFileFieldNum(SPascal("[Movies]Nothing"), &table, &field), noErr);
  // Both numbers are cleared, even though the table exists and only the field is unknown. They
  // held 1 and 8 from the call before.
  EXPECT_EQ(table + field, 0);
  Str255 fieldName, info;
  short type = 0, info1 = 0, info2 = 0;
  long length = 0;
  UInt16 attributes = 0;
  EXPECT_EQ(FourD::GetFieldInfo(1, 1, fieldName, &type, &length, &attributes, &info1, &info2, info), noErr);
  EXPECT_EQ(PascalToString(fieldName), "Title");
  EXPECT_EQ(type, kFieldAlpha);
  EXPECT_EQ(length, 40);
  EXPECT_EQ(attributes, 3);
  // Checks two numbers at once: 7 * 10 + 8 is 78, while swapped values would give 87.
  EXPECT_EQ(info1 * 10 + info2, 78);
  EXPECT_EQ(PascalToString(info), "more");
  EXPECT_EQ(FourD::GetFieldType(1, 10, &type), noErr);
  EXPECT_EQ(type, kFieldSubtable);
  // Field 11 is one past the last. The type becomes -1 because 0 would be a valid answer, namely
  // alpha.
  EXPECT_NE(FourD::GetFieldType(1, 11, &type), noErr);
  EXPECT_EQ(type, -1);
  EXPECT_NE(FourD::CountFields(3, &n), noErr);
}

// Writes each kind of field to a new record, reads it back before saving, then saves and compares
// the host's stored values. Subtables are left to the end, as they take no value.
TEST_F(HostTables, FieldsOfEveryKindRoundTrip) {
  Handle notes = HandleOf("Long notes");
  Handle poster = HandleOf(Pict(30));
  struct Row {
    short field;
    std::function<void(FieldData&)> fill;
    std::function<void(const FieldData&)> check;
    // Empty for the picture, which is compared as bytes further down. The others show the host's
    // form: 7680 seconds are 2 * 3600 + 8 * 60, hence "02:08:00", and day 9 of month 5 appears
    // month first.
    std::string hostText;  // what the host's record holds, as text
  } rows[] = {
      {1, [](FieldData& d) { SetPascal(d.fString, "Vertigo"); }, [](const FieldData& d) { EXPECT_EQ(PascalToString(d.fString), "Vertigo"); }, "Vertigo"},
      {2, [](FieldData& d) { d.fReal.fDouble = 8.5; }, [](const FieldData& d) { EXPECT_EQ(+d.fReal.fDouble, 8.5); }, "8.5"},
      {3, [&](FieldData& d) { d.fText = notes; }, [](const FieldData& d) { EXPECT_EQ(BytesOf(d.fText), "Long notes"); }, "Long notes"},
      {4, [&](FieldData& d) { d.fPicture = poster; }, [](const FieldData& d) { EXPECT_EQ(BytesOf(d.fPicture), Pict(30)); }, ""},
      {5, [](FieldData& d) { DateBlock date = {9, 5, 1958}; memcpy(&d.fDate, &date, 6); },
       [](const FieldData& d) { DateBlock date; memcpy(&date, &d.fDate, 6); EXPECT_EQ(date.fYear, 1958); EXPECT_EQ(date.fMonth, 5); }, "05/09/1958"},
      {6, [](FieldData& d) { d.fBoolean = 1; }, [](const FieldData& d) { EXPECT_EQ(+d.fBoolean, 1); }, "True"},
      {7, [](FieldData& d) { d.fInteger = -321; }, [](const FieldData& d) { EXPECT_EQ(+d.fInteger, -321); }, "-321"},
      {8, [](FieldData& d) { d.fLong = 186000; }, [](const FieldData& d) { EXPECT_EQ(+d.fLong, 186000); }, "186000"},
      {9, [](FieldData& d) { d.fLong = 7680; }, [](const FieldData& d) { EXPECT_EQ(+d.fLong, 7680); }, "02:08:00"},
  };
  ASSERT_EQ(FourD::NewRecord(1), noErr);
  long number = 0;
  EXPECT_EQ(FourD::RecordNumber(1, &number), noErr);
  EXPECT_EQ(number, -3);  // new, not saved yet
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    short type = -1;
    // The type is taken from the host, so the record matches the field and SetFieldData does not
    // refuse it.
    ASSERT_EQ(FourD::GetFieldType(1, row.field, &type), noErr);
    FieldData data = {};
    data.fType = (UInt16)type;
    row.fill(data);
    EXPECT_EQ(FourD::SetFieldData(1, row.field, &data), noErr);
    // Left uninitialised, which is allowed because GetFieldData writes the whole record.
    FieldData back;
    EXPECT_EQ(FourD::GetFieldData(1, row.field, &back), noErr);
    EXPECT_EQ(+back.fType, type);
    row.check(back);
    DisposeFieldData(&back);
  }
  // Saving gives the record its place in the table. Record numbers start at 0, so the first saved
  // record changes from -3 to 0.
  ASSERT_EQ(FourD::UpdateRecord(1), noErr);
  EXPECT_EQ(FourD::RecordNumber(1, &number), noErr);
  EXPECT_EQ(number, 0);
  for (const Row& row : rows) {
    if (!row.hostText.empty()) {
      EXPECT_EQ(host.FieldValue(1, 0, row.field).AsText(), row.hostText) << row.field;
    }
  }
  // The host keeps the picture with its trailer.
  EXPECT_EQ(host.FieldValue(1, 0, 4).bytes, Pict(30) + std::string(6, '\0'));
  ValueBlock value;
  EXPECT_EQ(FourD::GetFieldData(1, 7, &value), noErr);
  EXPECT_EQ(+value.fKind, kValueLongint);
  EXPECT_EQ(+value.fLong, -321);

  // The subtable field takes nothing; a record of another type is refused.
  FieldData data = {};
  data.fType = kFieldSubtable;
  // Empties the log so that the count of selector 18 below covers only the two refused writes, not
  // the nine successful ones.
  host.ClearLog();
  EXPECT_EQ(FourD::SetFieldData(1, 10, &data), kFieldIsSubtable);
  data.fType = kFieldLongint;
  EXPECT_EQ(FourD::SetFieldData(1, 7, &data), kFieldTypeMismatch);
  EXPECT_EQ(host.CountCalls(18), 0);
  DisposeHandle(notes);
  DisposeHandle(poster);
}

TEST_F(HostTables, RecordsAndTheSelection) {
  for (const char* title : {"Rope", "Psycho", "Marnie"})
    host.AddRecord(fMovies, {tlhost::CValue::String(title)});
  // Reads the title of the current record. An alpha value sits inside the record itself, so there
  // is no handle to dispose of.
  auto title = [] {
    FieldData d;
    EXPECT_EQ(FourD::GetFieldData(1, 1, &d), noErr);
    return PascalToString(d.fString);
  };
  long n = 0;
  EXPECT_EQ(FourD::RecordsInSelection(1, &n), noErr);
  // Adding records directly to the host does not select them; the selection stays empty until
  // AllRecords runs.
  EXPECT_EQ(n, 0);
  ASSERT_EQ(FourD::AllRecords(1), noErr);
  EXPECT_EQ(FourD::RecordsInSelection(1, &n), noErr);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(FourD::RecordsInFile(1, &n), noErr);
  EXPECT_EQ(n, 3);
  // Positions in the selection count from 1, so position 3 is "Marnie", whose record number is 2.
  // GotoRecord below takes record numbers, which count from 0.
  EXPECT_EQ(FourD::GotoSelectedRecord(1, 3, false, false), noErr);
  EXPECT_EQ(title(), "Marnie");
  EXPECT_EQ(FourD::SelectedRecordNumber(1, &n), noErr);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(FourD::GotoSelectedRecord(1, 1, false, false), noErr);
  EXPECT_EQ(title(), "Rope");
  // Only three records are selected, so position 4 must be refused.
  EXPECT_NE(FourD::GotoSelectedRecord(1, 4, false, false), noErr);

  // Changes are kept only when the record is saved.
  FieldData data = {};
  data.fType = kFieldAlpha;
  SetPascal(data.fString, "The Birds");
  EXPECT_EQ(FourD::SetFieldData(1, 1, &data), noErr);
  // Leaves the changed record and comes back to it. The move drops the unsaved title, so "Rope" is
  // read again.
  EXPECT_EQ(FourD::GotoRecord(1, 1, false, false), noErr);
  EXPECT_EQ(FourD::GotoRecord(1, 0, false, false), noErr);
  EXPECT_EQ(title(), "Rope");
  EXPECT_EQ(FourD::SetFieldData(1, 1, &data), noErr);
  EXPECT_EQ(FourD::UpdateRecord(1), noErr);
  EXPECT_EQ(host.FieldValue(1, 0, 1).text, "The Birds");

  // A packed record carries the whole record.
  Handle packed = nullptr;
  ASSERT_EQ(FourD::GetPackedRecord(1, &packed), noErr);
  ASSERT_NE(packed, nullptr);
  // Moves to "Marnie" first, so that reading "The Birds" afterwards can only come from the packed
  // record and not from a record that was still current.
  EXPECT_EQ(FourD::GotoRecord(1, 2, false, false), noErr);
  EXPECT_EQ(FourD::SetPackedRecord(1, packed), noErr);
  EXPECT_EQ(title(), "The Birds");
  // A packed record that is one byte short must be refused rather than loaded in part.
  SetHandleSize(packed, GetHandleSize(packed) - 1);
  EXPECT_NE(FourD::SetPackedRecord(1, packed), noErr);
  DisposeHandle(packed);

  // DELETE RECORD leaves no current record; the sequence numbers go on.
  EXPECT_EQ(FourD::AllRecords(1), noErr);
  EXPECT_EQ(FourD::DeleteRecord(1), noErr);
  EXPECT_EQ(FourD::RecordNumber(1, &n), noErr);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(FourD::SelectedRecordNumber(1, &n), noErr);
  // Positions start at 1, so 0 means that no record is current; the call itself still succeeds.
  EXPECT_EQ(n, 0);
  EXPECT_NE(FourD::GetFieldData(1, 1, &data), noErr);
  EXPECT_EQ(FourD::RecordsInFile(1, &n), noErr);
  EXPECT_EQ(n, 2);
  long first = 0, second = 0;
  EXPECT_EQ(FourD::SequenceNumber(1, &first), noErr);
  EXPECT_EQ(FourD::SequenceNumber(1, &second), noErr);
  // The three added records used up 1 to 3, and deleting one gives no number back. Each call also
  // takes a number, so the second one answers 5.
  EXPECT_EQ(first, 4);
  EXPECT_EQ(second, 5);
}

TEST_F(HostTables, ServerStoreRoundTrip) {
  Handle data = HandleOf("client names");
  EXPECT_EQ(FourD::WriteOnServer('TLcl', 7, data), noErr);
  std::string stored;
  // 15000 is the number set in SetUp, which WriteOnServer passes along with the type and the id.
  ASSERT_TRUE(host.ServerData(15000, 'TLcl', 7, &stored));
  EXPECT_EQ(stored, "client names");
  EXPECT_FALSE(host.ServerData(15001, 'TLcl', 7, nullptr));  // keyed by the plug-in too
  // Longer than the 12 bytes stored, so leftover dashes would show if the handle were not resized.
  Handle back = HandleOf(std::string(100, '-'));
  EXPECT_EQ(FourD::ReadOnServer('TLcl', 7, &back), noErr);
  EXPECT_EQ(BytesOf(back), "client names");
  EXPECT_EQ(FourD::ReadOnServer('TLcl', 8, &back), noErr);  // nothing kept: empty
  EXPECT_EQ(GetHandleSize(back), 0);
  // Writing null stores an empty value. The entry still exists afterwards, since ServerData goes
  // on finding it.
  EXPECT_EQ(FourD::WriteOnServer('TLcl', 7, nullptr), noErr);
  ASSERT_TRUE(host.ServerData(15000, 'TLcl', 7, &stored));
  EXPECT_EQ(stored, "");
  DisposeHandle(back);
  DisposeHandle(data);
}

TEST_F(HostTables, DatabaseFiles) {
  FSSpec theSpec;
  ASSERT_EQ(FourD::GetDataFile(&theSpec), noErr);
  // The name in a file spec is a Pascal string: the first byte is the length and the text follows
  // it.
  EXPECT_EQ(std::string((const char*)theSpec.name + 1, theSpec.name[0]), "Tavlin Test.4DD");
  EXPECT_EQ(FourD::GetDataFile(&theSpec), noErr);
  // The second GetDataFile is answered from fDataFileSpec, without another call to selector -84.
  EXPECT_EQ(host.CountCalls(-84), 1);  // found once
  FSSpec folder;
  ASSERT_EQ(FourD::GetDataFolder(&folder), noErr);
  char path[1024];
  ASSERT_EQ(TLFS_PosixPathOfSpec(&folder, path, sizeof path), noErr);
  // The path of a folder comes back without a closing slash, while StructureFolder includes one.
  EXPECT_EQ(std::string(path) + "/", host.StructureFolder());

  std::string structure = host.StructureFolder() + "Tavlin Test.4DB";
  // An empty file is enough, because only its location is used and nothing reads it.
  fclose(fopen(structure.c_str(), "wb"));
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(structure.c_str(), &FourD::fStructureFileSpec), noErr);
  EXPECT_EQ(FourD::GetStructFile(&theSpec), noErr);
  EXPECT_EQ(memcmp(&theSpec, &FourD::fStructureFileSpec, sizeof theSpec), 0);
  ASSERT_EQ(FourD::GetStructFolder(&theSpec), noErr);
  // Both database files lie in one folder, so the two specs must be equal byte for byte, including
  // any bytes after the name.
  EXPECT_EQ(memcmp(&theSpec, &folder, sizeof theSpec), 0);

  Str255 hostFolder;
  // With false as the last argument a missing folder is an error and the path is emptied. The same
  // call with true makes the path available.
  EXPECT_EQ(FourD::Get4DFolderPath(hostFolder, 2, false), fnfErr);
  EXPECT_EQ(hostFolder[0], 0);
  EXPECT_EQ(FourD::Get4DFolderPath(hostFolder, 2, true), noErr);
#ifdef _WIN32
  const std::string separator = "\\";
#else
  const std::string separator = ":";
#endif
  // The result ends with the platform's separator, so a caller can append a file name directly.
  EXPECT_EQ(PascalToString(hostFolder), CommandPath(Root() + "/4D/Folder 2") + separator);

  // The Process Manager names no application file here.
  EXPECT_EQ(FourD::GetAppFolder(&theSpec), fnfErr);

  // 4D Client has neither file.
  FourD::fDataFileSpec = FSSpec{};
  FourD::fProgramInfo = kFDProgram_Client;
  // Fills the spec with a pattern, so the check below shows that a failure clears the name and the
  // parent folder and does not merely leave them alone.
  memset(&theSpec, 0x55, sizeof theSpec);
  EXPECT_EQ(FourD::GetStructFile(&theSpec), fnfErr);
  EXPECT_EQ(theSpec.name[0] + theSpec.parID, 0);
  EXPECT_EQ(FourD::GetDataFile(&theSpec), fnfErr);
  EXPECT_EQ(FourD::GetDataFolder(&theSpec), fnfErr);
  // Still the single call from the start of the test: for 4D Client the functions answer fnfErr
  // without asking the host.
  EXPECT_EQ(host.CountCalls(-84), 1);
  FourD::fStructureFileSpec = FSSpec{};
}

// Walks through the points where finding a file by command can fail: the command's name, the
// tokens of the statement and memory.
TEST(FourDTables, DataFileByCommandFailures) {
  CScriptedHost host;
  FourD::fDataFileSpec = FSSpec{};
  FSSpec theSpec;
  host.Fail(-507, kInjected);  // no name for the command
  EXPECT_EQ(FourD::GetFSSpecBy4DCommand(490, &theSpec), paramErr);
  // A second scripted host takes over from the first, whose selector -507 is set to fail.
  CScriptedHost named;
  named.On(-507, [](ParameterBlock& pb) { SetPascal(pb.fString2, "Data file"); });
  named.On(82, [](ParameterBlock& pb) { pb.fLong1 = 0; });  // no tokens
  EXPECT_EQ(FourD::GetFSSpecBy4DCommand(490, &theSpec), paramErr);
  // With no tokens there is nothing to run, so selector -84 must not be reached.
  EXPECT_EQ(named.Calls(-84).size(), 0u);
  TLMem_FailAllocation(1);
  EXPECT_EQ(FourD::GetFSSpecBy4DCommand(490, &theSpec), memFullErr);
  TLMem_FailAllocation(0);
  // GetDataFile passes the error on, here again from the missing tokens, as allocation works
  // normally once more.
  EXPECT_EQ(FourD::GetDataFile(&theSpec), paramErr);
  EXPECT_EQ(FourD::fDataFileSpec.name[0], 0);  // a failure is not kept
}
