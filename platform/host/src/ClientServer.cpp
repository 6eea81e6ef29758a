// The host as 4D Server and 4D Client at once: the server selectors sent to the plug-in, and the
// loopback that hands the plug-in's client-side transfers (102, 103) to its own server side.
#include <string.h>

#include "HostInternal.h"
#include "MacMemory.h"

namespace tlhost {

namespace {

// Sends the plug-in the server selectors and carries its client-side transfers back to it, so that
// both ends run in one program. ConnectClient records a client's process under its cookie and
// points the loopback at that client; from then on the two transfer services go through
// ServerWrite and ServerRead. With the loopback off they fall to the handlers found at
// registration. Disconnecting the loopback's client switches it off, and no earlier client takes
// its place.
enum {
  kConnect = -201,
  kDisconnect = -202,
  kServerRead = -205,
  kServerWrite = -206,
  kServerCleanup = -207,
  kProcessEnd = -4,
  kBlockSize = 20,  // the block and the 2 bytes that connect blocks of some hosts add
};

// Raw bytes keep the 4-byte size at offset 6, straight after the 2-byte selector, where a struct
// of those fields would normally be padded.
struct CServerBlock {
  unsigned char bytes[kBlockSize];
};

CServerBlock MakeBlock(uint32_t callID, short selector, int32_t size, uint32_t cookie, uint32_t process) {
  CServerBlock block;
  memset(&block, 0, sizeof block);
  SetBI32(block.bytes, 0, (int32_t)callID);
  SetBI16(block.bytes, 4, selector);
  SetBI32(block.bytes, 6, size);
  SetBI32(block.bytes, 10, (int32_t)cookie);
  SetBI32(block.bytes, 14, (int32_t)process);
  return block;
}

}  // namespace

void CHost::UseEntryPoint(void (*pack)(long, void*, void*, void*)) {
  fLoadError.clear();
  fPack = pack;
}

uint32_t CHost::ConnectClient(uint32_t cookie, uint32_t process, uint32_t cell) {
  CServerBlock block = MakeBlock(0, 0, 0, 0, 0);
  unsigned short version = (unsigned short)(fVersion & 0xFFFF);
  // Versions 0x1130 to 0x121F take cookie and process at 12 and 16, filling all 20 bytes; others
  // take them at 10 and 14, as in MakeBlock.
  size_t at = version >= 0x1130 && version <= 0x121F ? 12 : 10;
  SetBI32(block.bytes, at, (int32_t)cookie);
  SetBI32(block.bytes, at + 4, (int32_t)process);
  uint32_t answer = cell;
  Send(kConnect, block.bytes, nullptr, &answer);
  // Only 1 records the client; 0 leaves it unrecorded without complaint, and other answers are
  // noted as problems.
  if (answer == 1) {
    fConnectedClients[cookie] = process;
    fLoopbackOn = true;
    fLoopbackCookie = cookie;
  } else if (answer != 0) {
    AddProblem("the plug-in answered " + std::to_string(answer) + " to a client's connection");
  }
  return answer;
}

void CHost::DisconnectClient(uint32_t cookie) {
  auto it = fConnectedClients.find(cookie);
  uint32_t process = it == fConnectedClients.end() ? 0 : it->second;
  CServerBlock block = MakeBlock(0, 0, 0, cookie, process);
  uint32_t cell = 0;
  Send(kDisconnect, block.bytes, nullptr, &cell);
  // The process number itself travels in the pointer argument. A cookie that is not on record has
  // no process to end.
  if ((fVersion & 0xFFFF) >= 0x1130 && it != fConnectedClients.end())
    Send(kProcessEnd, reinterpret_cast<void*>((uintptr_t)process), nullptr, &cell);
  if (it != fConnectedClients.end()) fConnectedClients.erase(it);
  if (fLoopbackOn && fLoopbackCookie == cookie) {
    fLoopbackOn = false;
    fLoopbackCookie = 0;
  }
}

void CHost::ServerWrite(uint32_t cookie, uint32_t callID, short selector, const std::string& bytes) {
  auto it = fConnectedClients.find(cookie);
  uint32_t process = it == fConnectedClients.end() ? 0 : it->second;
  // The server receives its own copy of the data.
  std::string copy = bytes;
  CServerBlock block = MakeBlock(callID, selector, (int32_t)copy.size(), cookie, process);
  void* cell = copy.empty() ? nullptr : &copy[0];
  Send(kServerWrite, block.bytes, nullptr, &cell);
}

bool CHost::ServerRead(uint32_t cookie, uint32_t callID, short selector, std::string* bytes) {
  if (bytes) bytes->clear();
  auto it = fConnectedClients.find(cookie);
  uint32_t process = it == fConnectedClients.end() ? 0 : it->second;
  // The size starts out nonzero, so a plug-in that fills in neither size nor address is reported
  // below, not taken for an empty read.
  CServerBlock block = MakeBlock(callID, selector, 0x7EADBEEF, cookie, process);
  void* cell = nullptr;
  Send(kServerRead, block.bytes, nullptr, &cell);
  int32_t size = BI32(block.bytes, 6);
  bool gave = cell != nullptr;
  if (size < 0 || (size > 0 && !cell) || (!cell && size != 0)) {
    AddProblem("a server read answered " + std::to_string(size) + " bytes at " + (cell ? "an address" : "no address"));
    gave = false;
  } else if (cell && bytes) {
    bytes->assign((const char*)cell, (size_t)size);
  }
  // Cleanup follows even a rejected answer, and comes only after the bytes are copied, since the
  // plug-in may then release them.
  Send(kServerCleanup, block.bytes, nullptr, &cell);
  return gave;
}

void CHost::RegisterClientServerServices() {
  using P = ParameterBlock;
  // The earlier handlers must be saved before OnSelector installs the new ones, which call them
  // while the loopback is off.
  auto read = fServices.find(kFDSel_ReadOnServer);
  if (read != fServices.end()) fServerDataRead = read->second;
  auto write = fServices.find(kFDSel_WriteOnServer);
  if (write != fServices.end()) fServerDataWrite = write->second;

  OnSelector(kFDSel_WriteOnServer, [](CHost& h, P& b) {
    if (!h.fLoopbackOn) {
      if (h.fServerDataWrite) h.fServerDataWrite(h, b);
      else b.fError = -1;
      return;
    }
    const char* data = (const char*)b.fHandle;
    long size = b.fLong2;
    if (size < 0 || (size > 0 && !data)) {
      h.AddProblem("a write to the server gave " + std::to_string(size) + " bytes at " +
                   (data ? "an address" : "no address"));
      b.fError = -50;
      return;
    }
    h.ServerWrite(h.fLoopbackCookie, (uint32_t)b.fLong3, (short)b.fLong4,
                  size > 0 ? std::string(data, (size_t)size) : std::string());
  });
  OnSelector(kFDSel_ReadOnServer, [](CHost& h, P& b) {
    if (!h.fLoopbackOn) {
      if (h.fServerDataRead) h.fServerDataRead(h, b);
      else b.fError = -1;
      return;
    }
    std::string bytes;
    b.fHandle = nullptr;
    // On a false answer fHandle stays null and no error is set here; an empty answer with an
    // address gives a handle of size 0 instead.
    if (!h.ServerRead(h.fLoopbackCookie, (uint32_t)b.fLong3, (short)b.fLong4, &bytes)) return;
    Handle answer = NewHandleWith(bytes.data(), (long)bytes.size());
    if (!answer) {
      b.fError = -108;
      return;
    }
    b.fHandle = answer;
  });
}

}  // namespace tlhost
