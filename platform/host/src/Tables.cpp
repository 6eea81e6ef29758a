// The database of the host: tables, fields and records with the current record and selection of
// each table, the services that read and change them (structure, records, field values, packed
// records, the statements the plug-in runs on tables), the server's store of plug-in data, the
// data file and the host's folders.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <tuple>

#include "HostInternal.h"
#include "MacMemory.h"

namespace tlhost {

namespace {

// Holds an in-memory database and answers the plug-in's selector calls on it. Tests fill it
// through the CHost methods, and the handlers that RegisterTableServices installs work on the same
// CTableStore, which Tables() creates on first use. A handler finds its table with TableOf and its
// field with FieldOf, both of which put the error in the parameter block. Field values are read
// and set in the table's buffer, a copy of the current record, and edits reach the stored records
// when UpdateRecord runs. Statements and tokens not recognised here go on to the handlers that
// were registered before, so those must be in place first.
enum {
  kBadNumber = -50,
  kNoRecord = -1,
  kSubtableValue = -9969,
  kNewRecord = -3,
  kPictureLengthMark = -1,
  kPackedTag = 'TLRC',
  kFolderPathTag = 'G4DF',
  kAllRecordsCommand = 47,
  kDeleteRecordCommand = 58,
  kRecordsInTableCommand = 83,
  kSequenceNumberCommand = 244,
  kDataFileCommand = 490,
};

// Given with the string at offset 310 both when an alpha value is returned and when one is taken,
// so the two calls must keep using the same number.
constexpr size_t kSecondString = 82;

using CRecord = std::vector<CValue>;

// The type decides which member of a CValue holds the data, where it travels in the parameter
// block and how many bytes it packs to. A length of 0 means that SetFieldData does not cut an
// alpha value.
struct CField {
  std::string name;
  int type = 0;
  long length = 0;
  uint16_t attributes = 0;
  short extra1 = 0, extra2 = 0;
  std::string extraText;
};

// Tables and fields are numbered from 1, records from 0. Every stored record has one value per
// field in field order, and so has the buffer while there is a current record; code that indexes
// by field number relies on this.
struct CTable {
  std::string name;
  std::vector<CField> fields;
  // The index is the record number held by the selection and by current, so erasing a slot would
  // renumber the records behind it.
  std::vector<std::optional<CRecord>> records;  // deleted records stay as empty slots
  std::vector<long> selection;
  // An index into records, -1 for no current record, or kNewRecord (-3) for one that is filled in
  // but not yet saved.
  long current = -1;
  // Loading another record replaces this copy, and changes not saved by UpdateRecord are lost.
  CRecord buffer;
  // Moves on with each record added and also with each Sequence number call, so it can run ahead
  // of the record count.
  long sequence = 1;
};

// The empty value of a field type.
CValue EmptyValue(int type) {
  // Types without a case, such as subtables, get a default CValue, which still takes up their
  // position in the record.
  switch (type) {
    case CHost::kAlphaField: return CValue::String("");
    case CHost::kRealField: return CValue::Real(0);
    case CHost::kTextField: return CValue::Text("");
    case CHost::kPictureField: return CValue::Picture("");
    case CHost::kDateField: return CValue::Date(0, 0, 0);
    case CHost::kBooleanField: return CValue::Bool(false);
    case CHost::kIntegerField:
    case CHost::kLongintField: return CValue::Long(0);
    case CHost::kTimeField: return CValue::Time(0);
    default: return CValue();
  }
}

// A value stored in a field of that type (converted to the field's kind).
CValue FieldValueOf(int type, const CValue& value) {
  switch (type) {
    case CHost::kAlphaField: return CValue::String(value.AsText());
    case CHost::kRealField: return CValue::Real(value.AsReal());
    case CHost::kTextField: return CValue::Text(value.AsText());
    case CHost::kPictureField: return CValue::Picture(value.bytes);
    case CHost::kDateField: {
      CValue d = EmptyValue(type);
      // A value of another kind is not converted: the field keeps the empty date 0, 0, 0.
      if (value.kind == kDate) d.date = value.date;
      return d;
    }
    case CHost::kBooleanField: return CValue::Bool(value.AsBool());
    // Keeps the low 16 bits, as the field would: 70000 is stored as 4464.
    case CHost::kIntegerField: return CValue::Long((int16_t)value.AsLong());
    case CHost::kLongintField: return CValue::Long(value.AsLong());
    case CHost::kTimeField: return CValue::Time(value.AsLong());
    default: return CValue();
  }
}

// True for folders as well as files; any failure of stat counts as absent.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Appends the bytes in the order memory holds them, without swapping. Unpack copies them back the
// same way.
void PutLE(std::string* out, const void* bytes, size_t n) { out->append((const char*)bytes, n); }

}  // namespace

struct CHost::CTableStore {
  // Table() returns pointers into this vector, and DefineTable can move its elements, so no CTable
  // pointer may be kept across a new definition.
  std::vector<CTable> tables;
  // The key is the resource id, the tag and the id together; writing under an existing key
  // replaces the bytes.
  std::map<std::tuple<short, uint32_t, short>, std::string> server;
  std::string dataFile;
  std::vector<Handle> lent;  // handles the host lends with field values, until the next call

  CTable* Table(long number) {
    return number >= 1 && number <= (long)tables.size() ? &tables[(size_t)number - 1] : nullptr;
  }
  // GetFieldData calls this before its own checks, so a lent text or picture handle ends with the
  // next GetFieldData even if that call fails. The destructor releases what is left.
  void ReleaseLent() {
    for (Handle h : lent) DisposeOwned(h);
    lent.clear();
  }
  // When no handle can be made, the null goes back to the caller and nothing is recorded for
  // release.
  Handle Lend(const std::string& bytes) {
    Handle h = NewHandleWith(bytes.data(), (long)bytes.size());
    if (h) lent.push_back(h);
    return h;
  }
  ~CTableStore() { ReleaseLent(); }
};

// The const readers test fTables themselves instead of calling this, so asking an unused host for
// data does not create a store.
CHost::CTableStore& CHost::Tables() {
  if (!fTables) fTables = std::make_shared<CTableStore>();
  return *fTables;
}

// ---- the test API ----

long CHost::DefineTable(const std::string& name) {
  CTable table;
  table.name = name;
  Tables().tables.push_back(std::move(table));
  // The size after the push is the new table's number: the first table gets 1.
  return (long)Tables().tables.size();
}

long CHost::DefineField(long table, const std::string& name, int type, long length, uint16_t attributes) {
  CTable* t = Tables().Table(table);
  if (!t) {
    AddProblem("a field was defined in table " + std::to_string(table) + ", which does not exist");
    return 0;
  }
  CField field;
  field.name = name;
  field.type = type;
  field.length = length;
  field.attributes = attributes;
  t->fields.push_back(field);
  // Records that already exist get an empty value for the new field, otherwise they would be
  // shorter than the field list and indexing them by field would run past the end.
  for (auto& record : t->records)
    if (record) record->push_back(EmptyValue(type));
  // This includes a new, unsaved record (-3). With no current record the buffer is empty and stays
  // so.
  if (t->current != -1) t->buffer.push_back(EmptyValue(type));
  return (long)t->fields.size();
}

void CHost::SetFieldExtraInfo(long table, long field, short first, short second, const std::string& text) {
  CTable* t = Tables().Table(table);
  if (!t || field < 1 || field > (long)t->fields.size()) return;
  CField& f = t->fields[(size_t)field - 1];
  f.extra1 = first;
  f.extra2 = second;
  f.extraText = text;
}

// Values are matched to fields by position: with three fields and two values the third field is
// empty, and surplus values are ignored. The selection and the current record stay as they were.
// Returns the record number from 0, or -1 for an unknown table.
long CHost::AddRecord(long table, const std::vector<CValue>& values) {
  CTable* t = Tables().Table(table);
  if (!t) return -1;
  CRecord record;
  for (size_t i = 0; i < t->fields.size(); ++i)
    record.push_back(i < values.size() ? FieldValueOf(t->fields[i].type, values[i]) : EmptyValue(t->fields[i].type));
  t->records.push_back(std::move(record));
  ++t->sequence;
  return (long)t->records.size() - 1;
}

// Empty slots are skipped: five slots with two deleted records count as 3.
long CHost::CountRecords(long table) const {
  if (!fTables) return 0;
  CTable* t = fTables->Table(table);
  long n = 0;
  if (t)
    for (auto& record : t->records) n += record ? 1 : 0;
  return n;
}

// Reads the stored record, not the buffer, so a value set by the plug-in shows up here after
// UpdateRecord. Anything out of range, or a deleted record, gives a default CValue.
CValue CHost::FieldValue(long table, long record, long field) const {
  CTable* t = fTables ? fTables->Table(table) : nullptr;
  if (!t || record < 0 || record >= (long)t->records.size() || !t->records[(size_t)record] || field < 1 ||
      field > (long)t->fields.size())
    return CValue();
  return (*t->records[(size_t)record])[(size_t)field - 1];
}

void CHost::SetSelection(long table, const std::vector<long>& records) {
  CTable* t = Tables().Table(table);
  if (!t) return;
  t->selection.clear();
  // Numbers of deleted or unknown records are dropped and the given order is kept: {4, 1} becomes
  // {1} if record 4 was deleted.
  for (long r : records)
    if (r >= 0 && r < (long)t->records.size() && t->records[(size_t)r]) t->selection.push_back(r);
  // The first record left becomes current and its copy replaces the buffer, along with any unsaved
  // edits.
  t->current = t->selection.empty() ? -1 : t->selection[0];
  t->buffer = t->current >= 0 ? *t->records[(size_t)t->current] : CRecord();
}

std::vector<long> CHost::Selection(long table) const {
  CTable* t = fTables ? fTables->Table(table) : nullptr;
  return t ? t->selection : std::vector<long>();
}

long CHost::CurrentRecord(long table) const {
  CTable* t = fTables ? fTables->Table(table) : nullptr;
  return t ? t->current : -1;
}

// A null bytes pointer just asks whether the entry exists. An entry stored with no bytes is still
// found.
bool CHost::ServerData(short procResId, uint32_t tag, short id, std::string* bytes) const {
  if (!fTables) return false;
  auto it = fTables->server.find({procResId, tag, id});
  if (it == fTables->server.end()) return false;
  if (bytes) *bytes = it->second;
  return true;
}

void CHost::SetServerData(short procResId, uint32_t tag, short id, const std::string& bytes) {
  Tables().server[{procResId, tag, id}] = bytes;
}

void CHost::SetDataFile(const std::string& posixPath) { Tables().dataFile = posixPath; }

std::string CHost::DataFile() const {
  // A path given to SetDataFile wins; the path built from the structure's name is the fallback and
  // needs a root folder.
  if (fTables && !fTables->dataFile.empty()) return fTables->dataFile;
  if (fRoot.empty()) return "";
  std::string stem = fStructureName;
  size_t dot = stem.rfind('.');
  // Cuts the last extension only, so "Shop.v2.4DB" leads to "Shop.v2.4DD". A name whose only dot
  // comes first is kept whole.
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  return StructureFolder() + stem + ".4DD";
}

// ---- the services ----

namespace {

// The table of +0, or null with -50 in the block.
CTable* TableOf(CHost::CTableStore& store, ParameterBlock& b) {
  CTable* t = store.Table(b.fShort1);
  if (!t) b.fError = kBadNumber;
  return t;
}

// Needs a table that TableOf has already found; callers test for null before coming here.
const CField* FieldOf(CTable* t, ParameterBlock& b) {
  if (b.fShort2 < 1 || b.fShort2 > (long)t->fields.size()) {
    b.fError = kBadNumber;
    return nullptr;
  }
  return &t->fields[(size_t)b.fShort2 - 1];
}

// The slot must hold a record, as an empty one is dereferenced here. GotoRecord checks that
// itself, while GotoSelectedRecord relies on the selection listing existing records.
void LoadRecord(CTable* t, long record) {
  t->current = record;
  t->buffer = *t->records[(size_t)record];
}

void NoCurrentRecord(CTable* t) {
  t->current = -1;
  t->buffer.clear();
}

// "[Name]" of a statement; the table's number or 0.
long TableNamed(CHost::CTableStore& store, const std::string& name) {
  // Case is ignored, and the first match wins if two tables share a name.
  for (size_t i = 0; i < store.tables.size(); ++i)
    if (EqualIgnoringCase(store.tables[i].name, name)) return (long)i + 1;
  return 0;
}

// "command([Table])" of one of the table commands: the command number and the table, or false.
bool ParseTableStatement(CHost& host, const std::string& text, long* command, long* table) {
  size_t open = text.find("([");
  // The four characters are room for "([" and "])" side by side, so the length of the name below
  // cannot go under zero. In "ALL RECORDS([Items])" open is 11 and the size 20, which leaves 20 -
  // 11 - 4 = 5 characters, "Items".
  if (open == std::string::npos || text.size() < open + 4 || text.compare(text.size() - 2, 2, "])") != 0) return false;
  std::string name = text.substr(0, open);
  for (long number : {kAllRecordsCommand, kDeleteRecordCommand, kRecordsInTableCommand, kSequenceNumberCommand}) {
    if (!EqualIgnoringCase(host.CommandName(number), name)) continue;
    *command = number;
    *table = TableNamed(host.Tables(), text.substr(open + 2, text.size() - open - 4));
    // True even when the table is unknown and its number 0: the statement is ours, and the caller
    // reports the error instead of passing it to the earlier handler.
    return true;
  }
  return false;
}

// Writes the tag and the field count, then for each field a 4-byte size and its bytes: a record
// with one boolean field takes 4 + 4 + 4 + 1 = 13 bytes. The source is the buffer, so unsaved
// edits are included. Unpack must change together with this.
std::string Packed(const CTable& t) {
  std::string out;
  uint32_t tag = kPackedTag;
  int32_t count = (int32_t)t.buffer.size();
  PutLE(&out, &tag, 4);
  PutLE(&out, &count, 4);
  for (size_t i = 0; i < t.buffer.size(); ++i) {
    const CValue& v = t.buffer[i];
    std::string bytes;
    switch (t.fields[i].type) {
      case CHost::kAlphaField:
      case CHost::kTextField: bytes = v.text; break;
      case CHost::kPictureField: bytes = v.bytes; break;
      case CHost::kRealField: bytes.assign((const char*)&v.real, 8); break;
      case CHost::kDateField: bytes.assign((const char*)&v.date, 6); break;
      case CHost::kBooleanField: bytes.assign(1, v.boolean ? 1 : 0); break;
      // Integer, longint and time fields all take four bytes here, and so does a subtable's
      // placeholder value.
      default: {
        int32_t n = (int32_t)v.longint;
        bytes.assign((const char*)&n, 4);
      }
    }
    int32_t size = (int32_t)bytes.size();
    PutLE(&out, &size, 4);
    out += bytes;
  }
  return out;
}

// Checks the layout strictly against the table's fields. On false the record may be partly filled,
// so the caller must discard it.
bool Unpack(const CTable& t, const std::string& in, CRecord* record) {
  uint32_t tag;
  int32_t count;
  if (in.size() < 8) return false;
  memcpy(&tag, in.data(), 4);
  memcpy(&count, in.data() + 4, 4);
  if (tag != (uint32_t)kPackedTag || count != (int32_t)t.fields.size()) return false;
  size_t at = 8;
  record->clear();
  for (const CField& f : t.fields) {
    int32_t size;
    // The position never passes the end of the input, so this unsigned subtraction cannot wrap.
    if (in.size() - at < 4) return false;
    memcpy(&size, in.data() + at, 4);
    at += 4;
    // The sign is tested before the cast, which would turn a negative size into a huge one.
    if (size < 0 || in.size() - at < (size_t)size) return false;
    std::string bytes = in.substr(at, (size_t)size);
    at += (size_t)size;
    // The empty value brings the right kind with it; the cases below fill in just the data.
    CValue v = EmptyValue(f.type);
    switch (f.type) {
      case CHost::kAlphaField:
      case CHost::kTextField: v.text = bytes; break;
      case CHost::kPictureField: v.bytes = bytes; break;
      case CHost::kRealField:
        if (size != 8) return false;
        memcpy(&v.real, bytes.data(), 8);
        break;
      case CHost::kDateField:
        if (size != 6) return false;
        memcpy(&v.date, bytes.data(), 6);
        break;
      case CHost::kBooleanField:
        if (size != 1) return false;
        v.boolean = bytes[0] != 0;
        break;
      default: {
        if (size != 4) return false;
        int32_t n;
        memcpy(&n, bytes.data(), 4);
        v.longint = n;
      }
    }
    record->push_back(v);
  }
  // Bytes left over after the last field make the whole record invalid.
  return at == in.size();
}

}  // namespace

// The handlers touch fError when something fails and leave it alone on success. Where a handler
// does nothing for a missing table, TableOf has already stored the error.
void CHost::RegisterTableServices() {
  using P = ParameterBlock;

  // ---- the structure ----
  OnSelector(kFDSel_CountFiles, [](CHost& h, P& b) { b.fLong1 = (int32_t)h.Tables().tables.size(); });
  OnSelector(kFDSel_CountFields, [](CHost& h, P& b) {
    if (CTable* t = TableOf(h.Tables(), b)) b.fLong1 = (int32_t)t->fields.size();
  });
  OnSelector(kFDSel_GetFileName, [](CHost& h, P& b) {
    if (CTable* t = TableOf(h.Tables(), b)) SetBPStr(&b, 10, t->name.substr(0, 31));
  });
  OnSelector(kFDSel_GetFieldInfo, [](CHost& h, P& b) {
    CTable* t = TableOf(h.Tables(), b);
    const CField* f = t ? FieldOf(t, b) : nullptr;
    if (!f) return;
    b.fLong1 = f->type;
    SetBPStr(&b, 10, f->name.substr(0, 31));
    b.fLong2 = (int32_t)f->length;
    // The two attribute bytes are copied to a raw offset of the block, in machine order.
    memcpy((char*)&b + 284, &f->attributes, 2);
  });
  OnSelector(kFDSel_GetFieldInfo2, [](CHost& h, P& b) {
    CTable* t = TableOf(h.Tables(), b);
    const CField* f = t ? FieldOf(t, b) : nullptr;
    if (!f) return;
    b.fLong1 = f->extra1;
    b.fLong2 = f->extra2;
    SetBPStr(&b, 10, f->extraText);
  });
  OnSelector(kFDSel_GetFileFieldNum, [](CHost& h, P& b) {
    std::string name = BPStr(&b, 10);
    // Cleared first so that a failed lookup leaves 0 in both numbers beside the error.
    b.fShort1 = b.fShort2 = 0;
    size_t close = name.find(']');
    // Takes "[Items]Name" apart: the bracket closes at 6, so the table is the 5 characters from 1
    // and the field is everything from 7 on.
    long table = name.size() > 2 && name[0] == '[' && close != std::string::npos
                     ? TableNamed(h.Tables(), name.substr(1, close - 1)) : 0;
    if (table == 0) {
      b.fError = kNoRecord;
      return;
    }
    const CTable& t = h.Tables().tables[(size_t)table - 1];
    for (size_t i = 0; i < t.fields.size(); ++i) {
      if (EqualIgnoringCase(t.fields[i].name, name.substr(close + 1))) {
        b.fShort1 = (int16_t)table;
        b.fShort2 = (int16_t)(i + 1);
        return;
      }
    }
    b.fError = kNoRecord;
  });

  // ---- records and the selection ----
  OnSelector(kFDSel_RecordNumber, [](CHost& h, P& b) {
    if (CTable* t = TableOf(h.Tables(), b)) b.fRecord = (int32_t)t->current;
  });
  OnSelector(kFDSel_SelectedRecordNumber, [](CHost& h, P& b) {
    CTable* t = TableOf(h.Tables(), b);
    if (!t) return;
    // The answer is a position from 0, not a record number: with the selection {7, 3, 9} and
    // record 3 current it is 1. It stays -1 when the current record is not selected, as with one
    // not yet saved.
    b.fLong1 = -1;
    for (size_t i = 0; i < t->selection.size(); ++i)
      if (t->selection[i] == t->current) b.fLong1 = (int32_t)i;
  });
  OnSelector(kFDSel_RecordsInSelection, [](CHost& h, P& b) {
    if (CTable* t = TableOf(h.Tables(), b)) b.fLong1 = (int32_t)t->selection.size();
  });
  OnSelector(kFDSel_GotoRecord, [](CHost& h, P& b) {
    CTable* t = TableOf(h.Tables(), b);
    if (!t) return;
    long r = b.fRecord;
    if (r < 0 || r >= (long)t->records.size() || !t->records[(size_t)r]) {
      b.fError = kNoRecord;
      return;
    }
    // Going to a record by number also reduces the selection to that record.
    t->selection = {r};
    LoadRecord(t, r);
  });
  OnSelector(kFDSel_GotoSelectedRecord, [](CHost& h, P& b) {
    CTable* t = TableOf(h.Tables(), b);
    if (!t) return;
    // Here fRecord is a position in the selection, counted from 0, and the selection itself is
    // kept.
    if (b.fRecord < 0 || b.fRecord >= (long)t->selection.size()) {
      b.fError = kNoRecord;
      return;
    }
    LoadRecord(t, t->selection[(size_t)b.fRecord]);
  });
  OnSelector(kFDSel_NewRecord, [](CHost& h, P& b) {
    CTable* t = TableOf(h.Tables(), b);
    if (!t) return;
    // No slot is taken yet; the record gets its number and joins the selection in UpdateRecord.
    t->current = kNewRecord;
    t->buffer.clear();
    for (const CField& f : t->fields) t->buffer.push_back(EmptyValue(f.type));
  });
  OnSelector(kFDSel_UpdateRecord, [](CHost& h, P& b) {
    CTable* t = TableOf(h.Tables(), b);
    if (!t) return;
    if (t->current == -1) {
      b.fError = kNoRecord;
      return;
    }
    // The first save appends: with five slots the new record is number 5, even if some of them are
    // empty. Since current then holds that number, a second save overwrites instead of adding
    // another.
    if (t->current == kNewRecord) {
      t->records.push_back(t->buffer);
      t->current = (long)t->records.size() - 1;
      t->selection.push_back(t->current);
      ++t->sequence;
      return;
    }
    t->records[(size_t)t->current] = t->buffer;
  });
  OnSelector(kFDSel_GetPackedRecord, [](CHost& h, P& b) {
    CTable* t = TableOf(h.Tables(), b);
    if (!t) return;
    // A new record (-3) passes this test and can be packed before it is saved.
    if (t->current == -1) {
      b.fError = kNoRecord;
      return;
    }
    std::string packed = Packed(*t);
    b.fHandle = NewHandleWith(packed.data(), (long)packed.size());  // the plug-in's
    if (!b.fHandle) b.fError = memFullErr;
  });
  OnSelector(kFDSel_SetPackedRecord, [](CHost& h, P& b) {
    CTable* t = TableOf(h.Tables(), b);
    if (!t) return;
    CRecord record;
    if (t->current == -1) {
      b.fError = kNoRecord;
    } else if (!b.fHandle || !IsLiveHandle((Handle)b.fHandle) || !Unpack(*t, HandleBytes((Handle)b.fHandle), &record)) {
      b.fError = kBadNumber;
    } else {
      // Replaced as a whole once unpacking has succeeded, so bad input leaves the buffer as it
      // was. UpdateRecord is still needed to store it.
      t->buffer = record;
    }
  });

  // ---- field values of the current record ----
  OnSelector(kFDSel_GetFieldData, [](CHost& h, P& b) {
    CTableStore& store = h.Tables();
    store.ReleaseLent();
    CTable* t = TableOf(store, b);
    const CField* f = t ? FieldOf(t, b) : nullptr;
    if (!f) return;
    if (t->current == -1) {
      b.fError = kNoRecord;
      return;
    }
    if (f->type == kSubtableField) {
      b.fError = kSubtableValue;
      return;
    }
    const CValue& v = t->buffer[(size_t)b.fShort2 - 1];
    // Tells the plug-in the field's type, and with it which member of the block carries the value.
    b.fLong1 = f->type;
    switch (f->type) {
      case kAlphaField: SetBPStr(&b, 310, v.text, kSecondString); break;
      case kRealField: memcpy(b.fReal, &v.real, 8); break;
      case kTextField:
        b.fTextLength = (int16_t)v.text.size();
        b.fTextHandle = store.Lend(v.text);
        break;
      case kPictureField:
        // Pictures carry this mark in place of a byte count; their size is that of the handle.
        b.fTextLength = kPictureLengthMark;
        b.fTextHandle = store.Lend(v.bytes);
        break;
      case kDateField: memcpy(&b.fDateLong, &v.date, 6); break;
      case kBooleanField: b.fShort = v.boolean ? 1 : 0; break;
      case kIntegerField: b.fShort = (int16_t)v.longint; break;
      default: b.fValue = (int32_t)v.longint; break;
    }
  });
  OnSelector(kFDSel_SetFieldData, [](CHost& h, P& b) {
    CTable* t = TableOf(h.Tables(), b);
    const CField* f = t ? FieldOf(t, b) : nullptr;
    if (!f) return;
    if (t->current == -1) {
      b.fError = kNoRecord;
      return;
    }
    if (f->type == kSubtableField) {
      b.fError = kSubtableValue;
      return;
    }
    // Refers to the buffer, so nothing below changes the stored record.
    CValue& v = t->buffer[(size_t)b.fShort2 - 1];
    Handle data = (Handle)b.fTextHandle;
    switch (f->type) {
      case kAlphaField: {
        std::string s = BPStr(&b, 310, kSecondString);
        // A field of length 5 keeps "Satur" of "Saturday".
        if (f->length > 0 && (long)s.size() > f->length) s.resize((size_t)f->length);
        v = CValue::String(s);
        break;
      }
      case kRealField: {
        double d;
        memcpy(&d, b.fReal, 8);
        v = CValue::Real(d);
        break;
      }
      case kTextField: {
        std::string s = data ? HandleBytes(data) : "";
        // A negative length counts as 0 and gives an empty text.
        long n = b.fTextLength < 0 ? 0 : b.fTextLength;
        // A length of 50 with a handle of 20 bytes is recorded as a problem, and the 20 bytes are
        // used.
        if (n > (long)s.size()) {
          h.AddProblem("a text field was set with a length beyond its handle");
          n = (long)s.size();
        }
        v = CValue::Text(s.substr(0, (size_t)n));
        break;
      }
      case kPictureField: v = CValue::Picture(data ? HandleBytes(data) : ""); break;
      // Just the six date bytes are replaced; the value already has the date kind from when the
      // record was filled.
      case kDateField: memcpy(&v.date, &b.fDateLong, 6); break;
      case kBooleanField: v = CValue::Bool(b.fShort != 0); break;
      case kIntegerField: v = CValue::Long(b.fShort); break;
      case kLongintField: v = CValue::Long(b.fValue); break;
      default: v = CValue::Time(b.fValue); break;
    }
  });

  // ---- the table statements: ALL RECORDS, DELETE RECORD, Sequence number, Records in table ----
  auto runTableCommand = [](CHost& h, long command, CTable* t, double* result) {
    // Returns false when there is no saved record to delete. ALL RECORDS and DELETE RECORD leave
    // the result alone, so as functions they give the 0 set by the caller.
    switch (command) {
      case kAllRecordsCommand:
        t->selection.clear();
        for (size_t r = 0; r < t->records.size(); ++r)
          if (t->records[r]) t->selection.push_back((long)r);
        if (t->selection.empty()) NoCurrentRecord(t);
        else LoadRecord(t, t->selection[0]);
        return true;
      case kDeleteRecordCommand:
        // Rejects -3 as well as -1, since a record not yet saved has no slot to empty.
        if (t->current < 0) return false;
        t->records[(size_t)t->current].reset();
        for (size_t i = 0; i < t->selection.size(); ++i)
          if (t->selection[i] == t->current) t->selection.erase(t->selection.begin() + (long)i);
        NoCurrentRecord(t);
        return true;
      // Hands out the number before moving on: a fresh table gives 1, then 2.
      case kSequenceNumberCommand: *result = (double)t->sequence++; return true;
      // The table's number comes from its place in the store: the third table lies 2 after the
      // first, so 2 + 1 = 3. The pointer must therefore point into that vector.
      default: *result = (double)h.CountRecords((long)(t - &h.Tables().tables[0]) + 1); return true;
    }
  };
  // Taken before OnSelector puts the new handler in its place; it may be empty, which is why it is
  // tested before the call.
  CClassicHandler execProc = fServices[kFDSel_ExecProc];
  OnSelector(kFDSel_ExecProc, [execProc, runTableCommand](CHost& h, P& b) {
    long command = 0, table = 0;
    if (!b.fHandle || !ParseTableStatement(h, HandleBytes((Handle)b.fHandle), &command, &table)) {
      if (execProc) execProc(h, b);
      return;
    }
    CTable* t = h.Tables().Table(table);
    double ignored = 0;
    // The result is thrown away, but Sequence number run this way still uses up a number.
    if (!t || !runTableCommand(h, command, t, &ignored)) b.fError = -1;
  });
  CClassicHandler execFunc = fServices[kFDSel_ExecFuncReal];
  OnSelector(kFDSel_ExecFuncReal, [execFunc, runTableCommand](CHost& h, P& b) {
    long command = 0, table = 0;
    if (!b.fHandle || !ParseTableStatement(h, HandleBytes((Handle)b.fHandle), &command, &table)) {
      if (execFunc) execFunc(h, b);
      return;
    }
    CTable* t = h.Tables().Table(table);
    double value = 0;
    HostValueRecord* record = (HostValueRecord*)BPtr(&b, 272);
    // The result record is tested before the command runs, so a call with nowhere to put its
    // answer deletes nothing and uses up no sequence number.
    if (!t || !record || !runTableCommand(h, command, t, &value)) {
      b.fError = -1;
      return;
    }
    memset(record, 0, sizeof *record);
    record->kind = kReal;
    memcpy(record->u.real, &value, 8);
  });

  // ---- Data file, run as a function from its tokens ----
  CClassicHandler execTokens = fServices[kFDSel_ExecTokenizedFunc];
  OnSelector(kFDSel_ExecTokenizedFunc, [execTokens](CHost& h, P& b) {
    std::string bytes = HandleBytes((Handle)b.fHandle);
    uint32_t tag = 0;
    if (bytes.size() >= 4) memcpy(&tag, bytes.data(), 4);
    // The tag is compared first because substr(4) throws on a string shorter than four bytes.
    if (tag != (uint32_t)kTokenTag || !EqualIgnoringCase(bytes.substr(4), h.CommandName(kDataFileCommand))) {
      if (execTokens) execTokens(h, b);
      return;
    }
    HostValueRecord* record = (HostValueRecord*)BPtr(&b, 272);
    std::string file = h.DataFile();
    if (file.empty()) {
      b.fError = -1;
      return;
    }
    // A data file at the derived path is created empty when absent. One named through SetDataFile
    // is left to whoever set it.
    if (!Exists(file) && (!h.fTables || h.fTables->dataFile.empty())) {
      if (FILE* made = fopen(file.c_str(), "wb")) fclose(made);
    }
    if (!record) return;
    std::string path = NativeFilePath(file);
    memset(record, 0, sizeof *record);
    record->kind = kText;
    record->u.text.length = (int16_t)path.size();
    // This handle is not added to the lent ones, so a later GetFieldData does not release it.
    record->u.text.text = NewHandleWith(path.data(), (long)path.size());
    if (!record->u.text.text) {
      record->u.text.length = 0;
      b.fError = memFullErr;
    }
  });

  // ---- the plug-in's data kept by the server ----
  OnSelector(kFDSel_WriteOnServer, [](CHost& h, P& b) {
    // In this call fHandle is the address of the bytes themselves, not a handle, and fLong2 is
    // their count. A null address is accepted with a count of 0 and stores an empty entry.
    const char* data = (const char*)b.fHandle;
    if (b.fLong2 < 0 || (b.fLong2 > 0 && !data)) {
      b.fError = kBadNumber;
      return;
    }
    // The bytes are copied into the store, so the plug-in may reuse its memory after the call.
    h.SetServerData((short)b.fLong1, (uint32_t)b.fLong3, (short)b.fLong4, std::string(data ? data : "", (size_t)b.fLong2));
  });
  OnSelector(kFDSel_ReadOnServer, [](CHost& h, P& b) {
    std::string bytes;
    // Cleared first, so data never written comes back as a null handle without an error, while a
    // failed allocation also sets memFullErr.
    b.fHandle = nullptr;
    if (!h.ServerData((short)b.fLong1, (uint32_t)b.fLong3, (short)b.fLong4, &bytes)) return;
    b.fHandle = NewHandleWith(bytes.data(), (long)bytes.size());  // the plug-in disposes of it
    if (!b.fHandle) b.fError = memFullErr;
  });

  // ---- the host's folders ----
  OnSelector(kFDSel_Get4DFolderPath, [](CHost& h, P& b) {
    if (b.fLong3 != (int32_t)kFolderPathTag || b.fLong1 < 0) {
      b.fError = kBadNumber;
      return;
    }
    if (h.fRoot.empty()) {
      b.fError = fnfErr;
      return;
    }
    std::string folder = h.fRoot + "/4D/Folder " + std::to_string(b.fLong1);
    if (!Exists(folder)) {
      // A nonzero fLong2 asks for a missing folder to be created.
      if (!b.fLong2) {
        b.fError = fnfErr;
        return;
      }
      // The result is ignored because the parent may already exist; if it could not be made, the
      // next mkdir fails and reports ioErr.
      mkdir((h.fRoot + "/4D").c_str(), 0755);
      if (mkdir(folder.c_str(), 0755) != 0) {
        b.fError = ioErr;
        return;
      }
    }
    SetBPStr(&b, 10, NativeFolderPath(folder));
  });
}

}  // namespace tlhost
