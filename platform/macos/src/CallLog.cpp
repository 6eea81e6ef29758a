// The call log of the Toolbox stand-ins (TLCalls.h).
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <string>

#include "CallLog.h"
#include "TLCalls.h"

namespace {

constexpr size_t kKept = 4096;

struct CLog {
  std::deque<std::string> fEntries;
  std::map<std::string, long> fCounts;
  long fTotal = 0;
};

CLog& Log() {
  static CLog log;
  return log;
}

}  // namespace

namespace tlcalls {

// A call is recorded when there is memory for it: a record that cannot be made never stops the
// call it records (disposing of a dialog, a window...).
void Record(const char* name, const std::string& detail) {
  CLog& log = Log();
  try {
    std::string entry = name;
    if (!detail.empty()) entry += " " + detail;
    ++log.fCounts[name];
    log.fEntries.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    return;
  }
  ++log.fTotal;
  if (log.fEntries.size() > kKept) log.fEntries.pop_front();
}

}  // namespace tlcalls

void TLCalls_Record(const char* name, const char* detail) {
  if (!name) return;
  tlcalls::Record(name, detail ? detail : "");
}

long TLCalls_Count(const char* name) {
  if (!name) return 0;
  auto it = Log().fCounts.find(name);
  return it == Log().fCounts.end() ? 0 : it->second;
}

long TLCalls_Total(void) { return Log().fTotal; }

long TLCalls_Kept(void) { return static_cast<long>(Log().fEntries.size()); }

Boolean TLCalls_Get(long index, char* out, long size) {
  CLog& log = Log();
  if (index < 0 || static_cast<size_t>(index) >= log.fEntries.size() || !out || size <= 0) return false;
  const std::string& s = log.fEntries[static_cast<size_t>(index)];
  const size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, s.data(), n);
  out[n] = 0;
  return true;
}

void TLCalls_Reset(void) {
  CLog& log = Log();
  log.fEntries.clear();
  log.fCounts.clear();
  log.fTotal = 0;
}
