// The data a movie reads: files (through the File Manager), memory handles and bodies fetched
// from loopback URLs; and the resolution of 'alis', 'url ' and 'hndl' data references.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "Aliases.h"
#include "Files.h"
#include "MovieModel.h"

namespace tlqt {

namespace {

// ---- files ----
// The data fork stays open from the first use to the end of the source: the File Manager knows
// the file is in use, and a read costs no open and no resolution of the file. Reading forward
// (each read at or after the end of the one before, as samples are read in order) goes through
// a buffer filled from the offset asked for; any other read, and a large one, goes to the file
// itself, so bytes read again are read again from the file. The buffer is dropped whenever the
// fork's length has changed since it was filled (samples appended by a media edit), and every
// read is checked against the length at that moment.
class CFileSource : public CDataSource {
 public:
  explicit CFileSource(const FSSpec& theSpec) : fSpec(theSpec) {}
  ~CFileSource() override {
    if (fRefNum != 0) FSClose(fRefNum);
  }

  OSErr GetSize(SInt64* size) override {
    *size = 0;
    long eof = 0;
    const OSErr err = Length(&eof);
    if (err == noErr) *size = eof;
    return err;
  }

  OSErr Read(SInt64 offset, long count, void* into) override {
    if (offset < 0 || count < 0 || offset > 0x7FFFFFFF) return endOfDataReached;
    long eof = 0;
    OSErr err = Length(&eof);
    if (err != noErr) return err;
    if (offset + count > eof) return endOfDataReached;
    const bool forward = offset >= fLastEnd;
    fLastEnd = offset + count;
    if (eof != fBufferEOF) fBufferLength = 0;
    if (!forward || count >= kBufferSize) return ReadFork(long(offset), count, into);
    if (offset < fBufferStart || offset + count > fBufferStart + fBufferLength) {
      fBufferLength = 0;
      if (fBuffer.empty()) {
        err = Guarded([&]() -> OSErr {
          fBuffer.resize(kBufferSize);
          return noErr;
        });
        if (err != noErr) return ReadFork(long(offset), count, into);
      }
      const long fill = long(std::min<SInt64>(kBufferSize, eof - offset));
      err = ReadFork(long(offset), fill, fBuffer.data());
      if (err != noErr) return err;
      fBufferStart = offset;
      fBufferLength = fill;
      fBufferEOF = eof;
    }
    if (count > 0) std::memcpy(into, fBuffer.data() + (offset - fBufferStart), size_t(count));
    return noErr;
  }

 private:
  static constexpr long kBufferSize = 64 * 1024;

  // Opens the fork when it is not open yet (a failure is tried again at the next use).
  OSErr Length(long* eof) {
    if (fRefNum == 0) {
      short ref = 0;
      const OSErr err = FSpOpenDF(&fSpec, fsRdPerm, &ref);
      if (err != noErr) return err;
      fRefNum = ref;
    }
    return GetEOF(fRefNum, eof);
  }

  OSErr ReadFork(long offset, long count, void* into) {
    OSErr err = SetFPos(fRefNum, fsFromStart, offset);
    long done = count;
    if (err == noErr) err = FSRead(fRefNum, &done, into);
    if (err == eofErr || (err == noErr && done != count)) err = endOfDataReached;
    return err;
  }

  FSSpec fSpec;
  short fRefNum = 0;
  CBytes fBuffer;
  SInt64 fBufferStart = 0;
  long fBufferLength = 0;
  long fBufferEOF = -1;  // the fork's length when the buffer was filled
  SInt64 fLastEnd = 0;   // where the last read ended
};

// ---- a handle someone else owns ----
class CHandleSource : public CDataSource {
 public:
  explicit CHandleSource(Handle h) : fHandle(h) {}

  OSErr GetSize(SInt64* size) override {
    *size = 0;
    if (!TLMem_IsHandle(fHandle)) return invalidDataRef;
    *size = *fHandle ? GetHandleSize(fHandle) : 0;
    return noErr;
  }

  OSErr Read(SInt64 offset, long count, void* into) override {
    SInt64 size = 0;
    const OSErr err = GetSize(&size);
    if (err != noErr) return err;
    if (offset < 0 || count < 0 || offset > size || count > size - offset) return endOfDataReached;
    if (count) std::memcpy(into, *fHandle + offset, size_t(count));
    return noErr;
  }

 private:
  Handle fHandle;
};

// ---- bytes of its own ----
class CMemorySource : public CDataSource {
 public:
  explicit CMemorySource(CBytes bytes) : fBytes(std::move(bytes)) {}

  OSErr GetSize(SInt64* size) override {
    *size = SInt64(fBytes.size());
    return noErr;
  }

  OSErr Read(SInt64 offset, long count, void* into) override {
    const SInt64 size = SInt64(fBytes.size());
    if (offset < 0 || count < 0 || offset > size || count > size - offset) return endOfDataReached;
    if (count) std::memcpy(into, fBytes.data() + offset, size_t(count));
    return noErr;
  }

 private:
  CBytes fBytes;
};

// ---- URLs ----
constexpr size_t kMaxURLBody = 64 * 1024 * 1024;  // the largest movie fetched over HTTP
constexpr long kSocketTimeoutSeconds = 10;

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes; false for a broken escape or an escaped NUL.
bool PercentDecode(const std::string& in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); i++) {
    if (in[i] != '%') {
      out->push_back(in[i]);
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
    out->push_back(char(hi * 16 + lo));
    i += 2;
  }
  return true;
}

OSErr OpenFileURL(const std::string& url, CDataSourceRef* source) {
  std::string rest = url.substr(std::strlen("file://"));
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return urlDataHHTTPURLErr;
  const std::string host = rest.substr(0, slash);
  if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return couldNotResolveDataRef;
  std::string path;
  if (!PercentDecode(rest.substr(slash), &path)) return urlDataHHTTPURLErr;
  FSSpec theSpec;
  const OSErr err = TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec);
  if (err != noErr) return err;
  *source = NewFileSource(theSpec);
  return noErr;
}

// A host of an http URL as a loopback socket address; false for every other host. Names are
// never looked up: only "localhost", dotted 127.x.y.z and [::1] are taken.
bool LoopbackAddress(const std::string& host, unsigned port, sockaddr_storage* address, socklen_t* length) {
  std::memset(address, 0, sizeof *address);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    in6_addr a6;
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &a6) != 1) return false;
    if (std::memcmp(&a6, &in6addr_loopback, sizeof a6) != 0) return false;
    sockaddr_in6* s6 = reinterpret_cast<sockaddr_in6*>(address);
    s6->sin6_family = AF_INET6;
    s6->sin6_port = htons(UInt16(port));
    s6->sin6_addr = a6;
    *length = sizeof(sockaddr_in6);
    return true;
  }
  in_addr a4;
  if (strcasecmp(host.c_str(), "localhost") == 0) {
    a4.s_addr = htonl(INADDR_LOOPBACK);
  } else {
    // inet_pton takes exactly four decimal parts (no octal, hex or short forms).
    if (inet_pton(AF_INET, host.c_str(), &a4) != 1) return false;
    if ((ntohl(a4.s_addr) >> 24) != 127) return false;
  }
  sockaddr_in* s4 = reinterpret_cast<sockaddr_in*>(address);
  s4->sin_family = AF_INET;
  s4->sin_port = htons(UInt16(port));
  s4->sin_addr = a4;
  *length = sizeof(sockaddr_in);
  return true;
}

// Closes a socket when the scope ends.
class SSocket {
 public:
  explicit SSocket(int fd) : fFD(fd) {}
  ~SSocket() {
    if (fFD >= 0) close(fFD);
  }
  SSocket(const SSocket&) = delete;
  SSocket& operator=(const SSocket&) = delete;
  int fFD;
};

OSErr ParseResponse(const CBytes& response, CBytes* body) {
  const std::string text(response.begin(), response.end());
  size_t headerEnd = text.find("\r\n\r\n");
  size_t bodyStart = headerEnd == std::string::npos ? std::string::npos : headerEnd + 4;
  if (headerEnd == std::string::npos) {
    headerEnd = text.find("\n\n");
    bodyStart = headerEnd == std::string::npos ? std::string::npos : headerEnd + 2;
  }
  if (headerEnd == std::string::npos) return urlDataHHTTPProtocolErr;
  const std::string head = text.substr(0, headerEnd);
  // Status line: HTTP/1.x NNN reason
  if (!StartsWithNoCase(head, "HTTP/1.") || head.size() < 12 || head[8] != ' ') return urlDataHHTTPProtocolErr;
  int status = 0;
  for (int i = 9; i < 12; i++) {
    if (head[i] < '0' || head[i] > '9') return urlDataHHTTPProtocolErr;
    status = status * 10 + (head[i] - '0');
  }
  if (status >= 300 && status < 400) return urlDataHHTTPRedirectErr;
  if (status != 200) return urlDataHHTTPProtocolErr;
  size_t bodyLength = response.size() - bodyStart;
  // A Content-Length says how much must have come.
  size_t line = head.find('\n');
  while (line != std::string::npos) {
    const size_t next = head.find('\n', line + 1);
    std::string field = head.substr(line + 1, next == std::string::npos ? std::string::npos : next - line - 1);
    if (!field.empty() && field.back() == '\r') field.pop_back();
    if (StartsWithNoCase(field, "content-length:")) {
      const std::string value = field.substr(std::strlen("content-length:"));
      size_t expected = 0, digits = 0;
      for (char c : value) {
        if (c == ' ' || c == '\t') continue;
        if (c < '0' || c > '9' || expected > kMaxURLBody) return urlDataHHTTPProtocolErr;
        expected = expected * 10 + size_t(c - '0');
        digits++;
      }
      if (digits == 0 || expected > bodyLength) return urlDataHHTTPProtocolErr;
      bodyLength = expected;
    }
    line = next;
  }
  body->assign(response.begin() + long(bodyStart), response.begin() + long(bodyStart + bodyLength));
  return noErr;
}

}  // namespace

CDataSourceRef NewFileSource(const FSSpec& theSpec) { return std::make_shared<CFileSource>(theSpec); }
CDataSourceRef NewHandleSource(Handle h) { return std::make_shared<CHandleSource>(h); }

CDataSourceRef NewOwnedHandleSource(Handle h) {
  class COwnedHandleSource : public CHandleSource {
   public:
    explicit COwnedHandleSource(Handle owned) : CHandleSource(owned), fOwned(owned) {}
    ~COwnedHandleSource() override {
      if (TLMem_IsHandle(fOwned)) DisposeHandle(fOwned);
    }

   private:
    Handle fOwned;
  };
  return std::make_shared<COwnedHandleSource>(h);
}
CDataSourceRef NewMemorySource(CBytes bytes) { return std::make_shared<CMemorySource>(std::move(bytes)); }

OSErr FetchLoopbackURL(const std::string& url, CBytes* body) {
  if (!StartsWithNoCase(url, "http://")) return urlDataHHTTPURLErr;
  std::string rest = url.substr(std::strlen("http://"));
  const size_t fragment = rest.find('#');
  if (fragment != std::string::npos) rest.erase(fragment);
  const size_t slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (authority.empty() || authority.find('@') != std::string::npos) return urlDataHHTTPURLErr;
  for (unsigned char c : path)
    if (c <= 0x20 || c >= 0x7F) return urlDataHHTTPURLErr;  // nothing that could end the request line

  // host[:port], the host of an IPv6 address in brackets
  std::string host = authority;
  unsigned port = 80;
  const size_t close = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
    host = authority.substr(0, colon);
    const std::string digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return urlDataHHTTPURLErr;
    port = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return urlDataHHTTPURLErr;
      port = port * 10 + unsigned(c - '0');
    }
    if (port == 0 || port > 65535) return urlDataHHTTPURLErr;
  }
  sockaddr_storage address;
  socklen_t length = 0;
  if (!LoopbackAddress(host, port, &address, &length)) return couldNotResolveDataRef;

  SSocket sock(socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (sock.fFD < 0) return urlDataHHTTPNoNetDriverErr;
  timeval timeout = {kSocketTimeoutSeconds, 0};
  setsockopt(sock.fFD, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(sock.fFD, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (connect(sock.fFD, reinterpret_cast<sockaddr*>(&address), length) != 0) return couldNotResolveDataRef;

  const std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + authority +
                              "\r\nUser-Agent: QuickTime/7.6.5\r\nConnection: close\r\n\r\n";
  size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = send(sock.fFD, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return urlDataHHTTPProtocolErr;
    sent += size_t(n);
  }
  CBytes response;
  UInt8 buffer[16384];
  for (;;) {
    const ssize_t n = recv(sock.fFD, buffer, sizeof buffer, 0);
    if (n < 0) return urlDataHHTTPProtocolErr;  // a failure or the time-out
    if (n == 0) break;
    if (response.size() + size_t(n) > kMaxURLBody + 65536) return urlDataHHTTPProtocolErr;
    response.insert(response.end(), buffer, buffer + n);
  }
  return ParseResponse(response, body);
}

OSErr OpenDataRef(Handle dataRef, OSType type, CDataSourceRef* source, Boolean* wasChanged) {
  source->reset();
  if (wasChanged) *wasChanged = false;
  if (!dataRef || !TLMem_IsHandle(dataRef) || !*dataRef) return paramErr;
  switch (type) {
    case AliasDataHandlerSubType: {
      FSSpec theSpec;
      Boolean changed = false;
      const OSErr err = ResolveAlias(nullptr, reinterpret_cast<AliasHandle>(dataRef), &theSpec, &changed);
      if (err != noErr) return err;
      if (wasChanged) *wasChanged = changed;
      *source = NewFileSource(theSpec);
      return noErr;
    }
    case URLDataHandlerSubType: {
      const CBytes bytes = HandleBytes(dataRef);
      std::string url(bytes.begin(), bytes.end());
      const size_t nul = url.find('\0');
      if (nul != std::string::npos) url.erase(nul);
      if (StartsWithNoCase(url, "file://")) return OpenFileURL(url, source);
      if (StartsWithNoCase(url, "http://")) {
        CBytes body;
        const OSErr err = FetchLoopbackURL(url, &body);
        if (err != noErr) return err;
        *source = NewMemorySource(std::move(body));
        return noErr;
      }
      return url.find(':') == std::string::npos ? urlDataHHTTPURLErr : couldNotResolveDataRef;
    }
    case HandleDataHandlerSubType: {
      if (GetHandleSize(dataRef) != Size(sizeof(Handle))) return invalidDataRef;
      Handle inner;
      std::memcpy(&inner, *dataRef, sizeof inner);
      if (!TLMem_IsHandle(inner)) return invalidDataRef;
      *source = NewHandleSource(inner);
      return noErr;
    }
    default:
      return noDataHandler;
  }
}

}  // namespace tlqt
