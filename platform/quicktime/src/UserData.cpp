// User data lists of movies, tracks and media, and free-standing ones: plain items and text
// items (entries {16-bit length, 16-bit language, text}).
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "BigEndian.h"
#include "MovieModel.h"

using namespace tlqt;

namespace {

// Lists made by NewUserData and NewUserDataFromHandle: the caller disposes of them.
std::unordered_map<const void*, std::unique_ptr<CQTUserData>>& FreeLists() {
  // The map owns each list under the reference handed to the caller, so erasing an entry is what
  // frees the list.
  static std::unordered_map<const void*, std::unique_ptr<CQTUserData>> lists;
  return lists;
}

// The outcome goes through Result here, for failure and success alike. That is why callers return
// a plain paramErr when this gives null, and some end with a plain noErr.
CQTUserData* Live(UserData u) {
  CQTUserData* list = AsUserData(u);
  Result(list ? OSErr(noErr) : OSErr(paramErr));
  return list;
}

// The position in the list of the index-th item of a type (index 0 is the first); -1 when none.
long Position(const CQTUserData& list, OSType type, long index) {
  // Index 0 and index 1 name the same item; negative indexes find nothing.
  if (index == 0) index = 1;
  if (index < 1) return -1;
  long seen = 0;
  // The type test comes first, so only items of that type are counted. In a list of types A, B, A,
  // index 2 of A gives position 2.
  for (size_t i = 0; i < list.fItems.size(); i++)
    if (list.fItems[i].fType == type && ++seen == index) return long(i);
  return -1;
}

// Tells the setters whether an index that Position did not find is exactly one past the last item
// of its type, in which case they append.
long Count(const CQTUserData& list, OSType type) {
  return long(
      std::count_if(list.fItems.begin(), list.fItems.end(), [&](const CUserDataItem& i) { return i.fType == type; }));
}

struct CTextEntry {
  size_t offset;  // of the entry's head
  UInt16 length;
  SInt16 language;
};

// The entries of a text item; false when the bytes are not exactly a list of entries.
bool TextEntries(const CBytes& data, std::vector<CTextEntry>* entries) {
  entries->clear();
  size_t pos = 0;
  while (pos < data.size()) {
    // A head takes four bytes, so a shorter remainder cannot be an entry. This also keeps the
    // subtraction in the next check from wrapping below zero.
    if (data.size() - pos < 4) return false;
    const UInt16 length = Get16(&data[pos]);
    if (size_t(length) > data.size() - pos - 4) return false;
    entries->push_back(CTextEntry{pos, length, SInt16(Get16(&data[pos + 2]))});
    // Bytes 00 02 00 00 'H' 'i' 00 01 00 05 'A' give entries at offsets 0 and 6 with lengths 2 and
    // 1, and pos ends at 11, the size of the data.
    pos += 4 + length;
  }
  // Empty data counts as no text, so AddUserDataText tests for an empty item before it calls this.
  return !entries->empty();
}

// The entry of a language, else the first one; -1 when the item has no text.
long TextEntry(const CBytes& data, short language, std::vector<CTextEntry>* entries) {
  if (!TextEntries(data, entries)) return -1;
  for (size_t i = 0; i < entries->size(); i++)
    if ((*entries)[i].language == language) return long(i);
  // TextEntries succeeded, so at least one entry exists and 0 is a valid index.
  return 0;
}

}  // namespace

OSErr NewUserData(UserData* theUserData) {
  if (!theUserData) return Result(paramErr);
  *theUserData = nullptr;
  return Result(Guarded([&]() -> OSErr {
    auto list = std::make_unique<CQTUserData>();
    // Taken before the move, which leaves list null. The caller's variable is set last, so it
    // stays null if the insertion throws.
    UserData ref = ToRef(list.get());
    FreeLists()[ref] = std::move(list);
    *theUserData = ref;
    return noErr;
  }));
}

OSErr DisposeUserData(UserData theUserData) {
  // Lists that belong to a movie, track or media are not in this map, so they are refused with
  // paramErr.
  auto it = FreeLists().find(theUserData);
  if (!theUserData || it == FreeLists().end()) return Result(paramErr);  // not the caller's to dispose of
  FreeLists().erase(it);
  return Result(noErr);
}

OSType GetNextUserDataType(UserData theUserData, OSType udType) {
  CQTUserData* list = Live(theUserData);
  if (!list) return 0;
  // Distinct types in order of first appearance. For items A, B, A the caller passes 0 and gets A,
  // passes A and gets B, passes B and gets 0, which ends the walk.
  std::vector<OSType> order;
  for (const CUserDataItem& item : list->fItems)
    if (std::find(order.begin(), order.end(), item.fType) == order.end()) order.push_back(item.fType);
  if (udType == 0) return order.empty() ? 0 : order.front();
  auto it = std::find(order.begin(), order.end(), udType);
  // A type that is not in the list also gives 0, just as the last one does.
  return it == order.end() || it + 1 == order.end() ? 0 : *(it + 1);
}

short CountUserDataType(UserData theUserData, OSType udType) {
  CQTUserData* list = Live(theUserData);
  // Clamped because the result is a short; a larger count would otherwise wrap. A bad list gives 0
  // as well.
  return list ? short(std::min<long>(Count(*list, udType), 32767)) : 0;
}

OSErr GetUserData(UserData theUserData, Handle data, OSType udType, long index) {
  CQTUserData* list = Live(theUserData);
  if (!list) return paramErr;
  if (!data || !TLMem_IsHandle(data)) return Result(paramErr);
  const long at = Position(*list, udType, index);
  if (at < 0) return Result(userDataItemNotFound);
  const CBytes& bytes = list->fItems[size_t(at)].fData;
  return Result(BytesToHandle(bytes.data(), bytes.size(), data));
}

OSErr AddUserData(UserData theUserData, Handle data, OSType udType) {
  CQTUserData* list = Live(theUserData);
  if (!list) return paramErr;
  if (!data || !TLMem_IsHandle(data)) return Result(paramErr);
  return Result(Guarded([&]() -> OSErr {
    // A type may occur many times. Appending at the end leaves the indexes of existing items as
    // they were.
    list->fItems.push_back(CUserDataItem{udType, HandleBytes(data)});
    return noErr;
  }));
}

OSErr RemoveUserData(UserData theUserData, OSType udType, long index) {
  CQTUserData* list = Live(theUserData);
  if (!list) return paramErr;
  const long at = Position(*list, udType, index);
  if (at < 0) return Result(userDataItemNotFound);
  // Later items of the type move down by one index, so removing all of them means removing index 1
  // until userDataItemNotFound comes back.
  list->fItems.erase(list->fItems.begin() + at);
  return noErr;
}

OSErr GetUserDataItem(UserData theUserData, void* data, long size, OSType udType, long index) {
  CQTUserData* list = Live(theUserData);
  if (!list) return paramErr;
  const long at = Position(*list, udType, index);
  if (at < 0) return Result(userDataItemNotFound);
  const CBytes& bytes = list->fItems[size_t(at)].fData;
  // The buffer must hold the whole item; nothing is cut short. A null buffer is accepted only for
  // an empty item.
  if (size < 0 || size_t(size) < bytes.size() || (!data && !bytes.empty())) return Result(paramErr);
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return noErr;
}

OSErr SetUserDataItem(UserData theUserData, void* data, long size, OSType udType, long index) {
  CQTUserData* list = Live(theUserData);
  if (!list) return paramErr;
  if (size < 0 || (size > 0 && !data)) return Result(paramErr);
  const UInt8* p = static_cast<const UInt8*>(data);
  const long at = Position(*list, udType, index);
  const long wanted = index == 0 ? 1 : index;
  // With two items of the type, index 3 appends and index 4 is not found. With none, index 0 or 1
  // appends the first.
  if (at < 0 && wanted != Count(*list, udType) + 1) return Result(userDataItemNotFound);
  return Result(Guarded([&]() -> OSErr {
    // Built before the list is touched, so a failed allocation leaves the old item in place.
    CBytes bytes(p, p + size);
    if (at >= 0)
      list->fItems[size_t(at)].fData = std::move(bytes);
    else
      list->fItems.push_back(CUserDataItem{udType, std::move(bytes)});
    return noErr;
  }));
}

OSErr GetUserDataText(UserData theUserData, Handle text, OSType udType, long index, short itlRegionTag) {
  CQTUserData* list = Live(theUserData);
  if (!list) return paramErr;
  if (!text || !TLMem_IsHandle(text)) return Result(paramErr);
  const long at = Position(*list, udType, index);
  if (at < 0) return Result(userDataItemNotFound);
  const CBytes& bytes = list->fItems[size_t(at)].fData;
  std::vector<CTextEntry> entries;
  const long e = TextEntry(bytes, itlRegionTag, &entries);
  // An item whose bytes do not parse as text entries is reported the same way as a missing item.
  if (e < 0) return Result(userDataItemNotFound);
  const CTextEntry& entry = entries[size_t(e)];
  // The four bytes skipped are the entry's head; the caller receives the text alone.
  return Result(BytesToHandle(bytes.data() + entry.offset + 4, entry.length, text));
}

OSErr AddUserDataText(UserData theUserData, Handle data, OSType udType, long index, short itlRegionTag) {
  CQTUserData* list = Live(theUserData);
  if (!list) return paramErr;
  if (!data || !TLMem_IsHandle(data)) return Result(paramErr);
  const CBytes text = HandleBytes(data);
  // The entry's length field has 16 bits, so 65535 bytes is the longest text it can describe.
  if (text.size() > 0xFFFF) return Result(paramErr);
  const long at = Position(*list, udType, index);
  const long wanted = index == 0 ? 1 : index;
  if (at < 0 && wanted != Count(*list, udType) + 1) return Result(userDataItemNotFound);
  std::vector<CTextEntry> entries;
  // On success this also fills entries for the search below. An empty item skips the parse, leaves
  // entries empty and gets its first entry by the append at the end.
  if (at >= 0 && !list->fItems[size_t(at)].fData.empty() && !TextEntries(list->fItems[size_t(at)].fData, &entries))
    return Result(paramErr);  // a plain item of that type, not a text item
  return Result(Guarded([&]() -> OSErr {
    // The text "Hi" in language 0 becomes 00 02 00 00 48 69.
    CBytes entry(4);
    Put16(entry.data(), UInt16(text.size()));
    Put16(entry.data() + 2, UInt16(itlRegionTag));
    entry.insert(entry.end(), text.begin(), text.end());
    if (at < 0) {
      list->fItems.push_back(CUserDataItem{udType, std::move(entry)});
      return noErr;
    }
    CBytes& bytes = list->fItems[size_t(at)].fData;
    for (const CTextEntry& e : entries)
      if (e.language == itlRegionTag) {
        // The new text takes the old entry's place, so the order of languages, and with it the
        // first entry used as fallback, is kept. Later offsets in entries are stale from here on,
        // hence the immediate return.
        bytes.erase(bytes.begin() + long(e.offset), bytes.begin() + long(e.offset + 4 + e.length));
        bytes.insert(bytes.begin() + long(e.offset), entry.begin(), entry.end());
        return noErr;
      }
    bytes.insert(bytes.end(), entry.begin(), entry.end());
    return noErr;
  }));
}

OSErr RemoveUserDataText(UserData theUserData, OSType udType, long index, short itlRegionTag) {
  CQTUserData* list = Live(theUserData);
  if (!list) return paramErr;
  const long at = Position(*list, udType, index);
  if (at < 0) return Result(userDataItemNotFound);
  CBytes& bytes = list->fItems[size_t(at)].fData;
  std::vector<CTextEntry> entries;
  const long e = TextEntry(bytes, itlRegionTag, &entries);
  if (e < 0) return Result(userDataItemNotFound);
  const CTextEntry& entry = entries[size_t(e)];
  bytes.erase(bytes.begin() + long(entry.offset), bytes.begin() + long(entry.offset + 4 + entry.length));
  // An item without entries would not parse as text, so it goes with its last entry. The reference
  // bytes is dead after this erase.
  if (bytes.empty()) list->fItems.erase(list->fItems.begin() + at);
  return noErr;
}

OSErr PutUserDataIntoHandle(UserData theUserData, Handle h) {
  CQTUserData* list = Live(theUserData);
  if (!list) return paramErr;
  if (!h || !TLMem_IsHandle(h)) return Result(paramErr);
  return Result(Guarded([&]() -> OSErr {
    CBytes out;
    for (const CUserDataItem& item : list->fItems) {
      // Keeps the size plus the 8-byte head within 32 bits.
      if (item.fData.size() > 0x7FFFFFF0) return paramErr;
      UInt8 head[8];
      // The size written includes the head itself: a 3-byte item is written with size 11, then its
      // type, then the 3 bytes.
      Put32(head, UInt32(item.fData.size() + 8));
      Put32(head + 4, item.fType);
      out.insert(out.end(), head, head + 8);
      out.insert(out.end(), item.fData.begin(), item.fData.end());
    }
    return BytesToHandle(out.data(), out.size(), h);
  }));
}

OSErr NewUserDataFromHandle(Handle h, UserData* theUserData) {
  if (!theUserData) return Result(paramErr);
  *theUserData = nullptr;
  if (!h || !TLMem_IsHandle(h)) return Result(paramErr);
  return Result(Guarded([&]() -> OSErr {
    auto list = std::make_unique<CQTUserData>();
    const CBytes bytes = HandleBytes(h);
    // The list is registered only after the bytes have been read successfully. On an error it is
    // destroyed on return and the caller's reference stays null.
    const OSErr err = ReadUserDataList(bytes.data(), bytes.size(), list.get());
    if (err != noErr) return err;
    UserData ref = ToRef(list.get());
    FreeLists()[ref] = std::move(list);
    *theUserData = ref;
    return noErr;
  }));
}
