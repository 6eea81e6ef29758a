// Messages between the plug-in in 4D Client and the plug-in in 4D Server: the server's client
// records, pending function calls and call ids, and the client's calls.
#include "ClientServer.h"

#include <string.h>

#include "BigEndian.h"
#include "FourD.h"
#include "GenericList.h"
#include "MacMemory.h"
#include "ScopeGuards.h"

// Carries procedure and function calls from a client to the server and keeps, on the server, a
// record of each connected client and pending function call. A client call takes the lock, reads a
// new id, writes its data under that id and, for a function, reads the result under it. On the
// server the write runs the plug-in's handler, the read gives out the result's bytes and the
// cleanup frees the record. Both lists belong to gFourDPlug, and a pending call is found by its id
// together with its client's cookie.
bool gOnServerCommandLock = false;

namespace {

// Limits without the Pascal length byte: a name limited to 31 characters needs a field of 32
// bytes.
enum {
  kMaxOwnerName = 31,
  kMaxMachineName = 255,
  kMaxUserName = 31,
};

// Copies the bytes, so the address needs no alignment.
UInt32 ReadU32(const void* at) {
  UInt32 value;
  memcpy(&value, at, sizeof value);
  return value;
}

// The cookie and the process of a connect block: hosts 0x1130 to 0x121F put them 2 bytes further.
void ConnectIdentity(const ReadWriteBlock* block, UInt32* cookie, UInt32* process) {
  unsigned short version = FourD::HostVersion();
  const char* bytes = (const char*)block;
  // Both ends are included: 0x1130 and 0x121F read at bytes 12 and 16, 0x112F and 0x1220 at 10 and
  // 14.
  if (version >= 0x1130 && version <= 0x121F) {
    *cookie = ReadU32(bytes + kConnectCookieOffsetV1130);
    *process = ReadU32(bytes + kConnectProcessOffsetV1130);
  } else {
    *cookie = block->cookie;
    *process = block->process;
  }
}

// Null until the plug-in object exists, so callers test the list before using it.
generic_list* Clients() { return gFourDPlug ? gFourDPlug->fClients : nullptr; }
generic_list* PendingCalls() { return gFourDPlug ? gFourDPlug->fPendingCalls : nullptr; }

// A handler may answer with the very handle it received; the comparison keeps that handle from
// being disposed twice.
void DisposeServerCall(ServerCall* call) {
  if (call->result && call->result != call->data) DisposeHandle(call->result);
  if (call->data) DisposeHandle(call->data);
  DisposePtr((Ptr)call);
}

// The pending call with that id made by that client, or null.
ServerCall* FindServerCall(UInt32 callID, UInt32 cookie) {
  generic_list* calls = PendingCalls();
  if (!calls) return nullptr;
  for (long i = 0, n = GenericListCount(calls); i < n; ++i) {
    ServerCall* call = (ServerCall*)GenericListItem(calls, i);
    // The id alone is not enough: a client that names another client's call gets null.
    if (CompareServerCall(call, &callID) && call->cookie == cookie) return call;
  }
  return nullptr;
}

// Frees the pending calls of a client whose results will never be read.
void DisposeCallsOfClient(FourDPlug* plug, UInt32 cookie) {
  generic_list* calls = plug->fPendingCalls;
  if (!calls) return;
  // Runs from the last item to the first, so a removal does not shift the items still to be
  // visited.
  for (long i = GenericListCount(calls) - 1; i >= 0; --i) {
    ServerCall* call = (ServerCall*)GenericListItem(calls, i);
    if (call->cookie != cookie) continue;
    GenericListRemove(calls, call);
    DisposeServerCall(call);
  }
}

// One name of the names message: a Pascal string that must lie wholly inside the data; it is cut
// to the field. False (field left empty) when it does not fit.
bool ReadName(const unsigned char* data, long size, long* at, unsigned char* field, unsigned char maxLength) {
  field[0] = 0;
  if (*at >= size) return false;
  long length = data[*at];
  // The length byte counts too: at position 0 a length of 5 needs a size of at least 6.
  if (*at + 1 + length > size) return false;
  // Only the copy is cut; the position moves on by the full length. An owner name of 40 characters
  // keeps 31 but advances 41 bytes, so the next name is still found.
  long kept = length > maxLength ? maxLength : length;
  field[0] = (unsigned char)kept;
  memcpy(field + 1, data + *at + 1, (size_t)kept);
  *at += 1 + length;
  return true;
}

// Each name starts where the one before it ends, so the first that does not fit stops the reading
// and the rest stay empty.
void StoreClientNames(FourDClient* client, const unsigned char* data, long size) {
  long at = 0;
  client->machineOwner[0] = client->machineName[0] = client->user[0] = 0;
  if (!data) return;
  if (ReadName(data, size, &at, client->machineOwner, kMaxOwnerName) &&
      ReadName(data, size, &at, client->machineName, kMaxMachineName))
    ReadName(data, size, &at, client->user, kMaxUserName);
}

// The next call id: never 0, never with the high bit set; after 0x7FFFFFFF comes 1.
UInt32 NextCallID(FourDPlug* plug) {
  UInt32 id = plug->fLastCallID + 1;
  // 0 would mark a framework message, and the high bit is the mark that CallFuncOnServer adds
  // itself.
  if (id == 0 || (id & kFunctionCallBit) != 0) id = 1;
  plug->fLastCallID = id;
  return id;
}

// Waits for the other processes of this client to finish their call, then takes the lock.
void TakeCommandLock() {
  // Yields at least once, even when the lock is free. There is no yield between the last test and
  // taking the lock. A caller that already holds the lock would wait here forever.
  do {
    FourD::YieldToOthers();
  } while (gOnServerCommandLock);
  gOnServerCommandLock = true;
}

// A new handle holding the bytes; an empty one for a null pointer.
short BytesToHandle(const void* bytes, long length, Handle* out) {
  *out = nullptr;
  // A negative length is an error only with a real pointer; with a null pointer the length is
  // ignored.
  if (bytes && length < 0) return paramErr;
  if (!bytes || length == 0) {
    *out = NewHandle(0);
    return *out ? (short)noErr : (short)memFullErr;
  }
  OSErr err = PtrToHand(bytes, out, length);
  if (err != noErr) {
    *out = nullptr;
    return err;
  }
  return *out ? (short)noErr : (short)memFullErr;
}

}  // namespace

// ---- predicates ----

Boolean CompareClient(const void* item, const void* refCon) {
  return ((const FourDClient*)item)->cookie == *(const UInt32*)refCon;
}

Boolean CompareClientProcess(const void* item, const void* refCon) {
  return ((const FourDClient*)item)->process == *(const UInt32*)refCon;
}

// Compares the whole id, function bit included: the call made with id 7 is found only as
// 0x80000007.
Boolean CompareServerCall(const void* item, const void* refCon) {
  return ((const ServerCall*)item)->callID == *(const UInt32*)refCon;
}

// ---- server side ----

FourDClient* GetClientWithCookie(UInt32 cookie) {
  generic_list* clients = Clients();
  if (!clients) return nullptr;
  return (FourDClient*)GenericListFind(clients, CompareClient, &cookie);
}

bool HandleClientConnectOnServer(ReadWriteBlock* block) {
  FourDPlug* plug = gFourDPlug;
  if (!block || !plug || !plug->fClients) return false;
  UInt32 cookie = 0, process = 0;
  ConnectIdentity(block, &cookie, &process);
  if (!plug->CanClientConnectOnServer(cookie)) return false;
  FourDClient* client = (FourDClient*)NewPtrClear(sizeof(FourDClient));
  if (!client) return false;
  client->cookie = cookie;
  client->process = process;
  // The record is in the list before the connect handler runs, so the handler can already find the
  // client by its cookie. If adding fails, the handler does not run and the client is refused.
  if (GenericListAdd(plug->fClients, client) != noErr) {
    DisposePtr((Ptr)client);
    return false;
  }
  plug->DoClientConnectOnServer(client);
  return true;
}

// The disconnect handler runs first, while the record is still listed and its pending calls exist.
// The record is freed last because its cookie selects the calls to free; the caller's pointer is
// invalid afterwards.
void RemoveClientOnServer(FourDPlug* plug, FourDClient* client) {
  if (!client || !plug || !plug->fClients) return;
  plug->DoClientDisconnectOnServer(client);
  GenericListRemove(plug->fClients, client);
  DisposeCallsOfClient(plug, client->cookie);
  DisposePtr((Ptr)client);
}

void HandleClientDisconnectOnServer(ReadWriteBlock* block) {
  if (!block || FourD::HostVersion() >= 0x1130) return;
  RemoveClientOnServer(gFourDPlug, GetClientWithCookie(block->cookie));
}

// Empties both lists without running the disconnect handlers.
void DisposeServerRecords(FourDPlug* plug) {
  if (!plug) return;
  if (plug->fPendingCalls) {
    while (ServerCall* call = (ServerCall*)GenericListTakeFirst(plug->fPendingCalls)) DisposeServerCall(call);
  }
  if (plug->fClients) {
    while (FourDClient* client = (FourDClient*)GenericListTakeFirst(plug->fClients)) DisposePtr((Ptr)client);
  }
}

void HandleWriteOnServer(ReadWriteBlock* block, char* data) {
  FourDPlug* plug = gFourDPlug;
  if (!block || !plug) return;
  FourDClient* client = GetClientWithCookie(block->cookie);
  if (!client) return;
  long size = block->size;
  // A null pointer is accepted only with size 0, which gives the handler an empty handle.
  if (size < 0 || (size > 0 && !data)) return;
  if (block->callID != 0) {
    SOwnedHandle received(NewHandle(size));
    if (!received) return;
    if (size > 0) memcpy(*received, data, (size_t)size);
    if ((block->callID & kFunctionCallBit) != 0) {
      if (!plug->fPendingCalls) return;
      ServerCall* call = (ServerCall*)NewPtrClear(sizeof(ServerCall));
      if (!call) return;
      call->selector = block->selector;
      call->callID = block->callID;
      call->data = received.Release();  // the call's from now on
      call->result = nullptr;
      call->cookie = client->cookie;
      // The call is listed before its handler runs, and the handler writes the result straight
      // into the record, where the later read finds it.
      if (GenericListAdd(plug->fPendingCalls, call) != noErr) {
        DisposeServerCall(call);
        return;
      }
      plug->DoFuncOnServer(client, call->selector, call->data, &call->result);
    } else {
      // No record is kept for a procedure call and the guard still owns the handle, so the handler
      // must copy whatever it wants to keep.
      plug->DoProcOnServer(client, block->selector, received);
    }
    return;
  }
  if (block->selector == kServerNamesMessage) StoreClientNames(client, (const unsigned char*)data, size);
}

char* HandleReadOnServer(ReadWriteBlock* block) {
  if (!block) return nullptr;
  // Set first, so that every early return reports no data.
  block->size = 0;
  FourDPlug* plug = gFourDPlug;
  if (!plug) return nullptr;
  if (block->callID != 0) {
    ServerCall* call = FindServerCall(block->callID, block->cookie);
    if (!call || !call->result) return nullptr;
    block->size = (SInt32)GetHandleSize(call->result);
    // The host gets a pointer into the handle, so the block must not move; it stays locked until
    // the cleanup disposes it.
    HLock(call->result);
    return *call->result;
  }
  if (block->selector != kServerCallIDMessage) return nullptr;
  // This block belongs to no record; HandleCleanupOnServer frees it through its data pointer.
  Ptr reply = NewPtr(4);
  if (!reply) return nullptr;
  UInt32 id = NextCallID(plug);
  PutBigEndian32(reply, id);
  block->size = 4;
  return reply;
}

void HandleCleanupOnServer(ReadWriteBlock* block, char* data) {
  if (!block) return;
  // With a call id the data lie inside the record's result handle, so the record is freed and the
  // pointer itself must not be. With id 0 the pointer is the block made for the reply.
  if (block->callID != 0) {
    ServerCall* call = FindServerCall(block->callID, block->cookie);
    if (!call) return;
    GenericListRemove(PendingCalls(), call);
    DisposeServerCall(call);
    return;
  }
  if (data) DisposePtr((Ptr)data);
}

// ---- client side ----

short FourDWriteOnServer(UInt32 callID, short selector, Handle data) {
  return (short)FourD::WriteOnServer(callID, selector, data);
}

short FourDReadOnServer(UInt32 callID, short selector, Handle* data) {
  if (!data) return paramErr;
  return (short)FourD::ReadOnServer(callID, selector, data);
}

short GetNextCallIDFromServer(UInt32* id) {
  if (!id) return paramErr;
  *id = 0;
  Handle reply = nullptr;
  short err = FourDReadOnServer(0, kServerCallIDMessage, &reply);
  if (err == noErr) {
    // A read without error is not enough: the reply must exist and be exactly 4 bytes before it is
    // decoded.
    if (!reply) {
      err = kServerReplyMissingErr;
    } else if (GetHandleSize(reply) != 4) {
      err = kServerReplySizeErr;
    } else {
      *id = GetBigEndian32(*reply);
    }
  }
  if (reply) DisposeHandle(reply);
  return err;
}

short CallProcOnServer(short selector, Handle data) {
  TakeCommandLock();
  UInt32 id = 0;
  short err = GetNextCallIDFromServer(&id);
  // The cleared high bit sends the server down the procedure path. The lock is released after a
  // failure too.
  if (err == noErr) err = FourDWriteOnServer(id & ~kFunctionCallBit, selector, data);
  gOnServerCommandLock = false;
  return err;
}

short CallProcOnServer(short selector, const void* bytes, long length) {
  Handle data = nullptr;
  short err = BytesToHandle(bytes, length, &data);
  if (err != noErr) return err;
  err = CallProcOnServer(selector, data);
  // The temporary copy is freed whether or not the call succeeded; the caller's bytes are left
  // alone.
  DisposeHandle(data);
  return err;
}

short CallFuncOnServer(short selector, Handle data, Handle* result) {
  if (!result) return paramErr;
  TakeCommandLock();
  UInt32 id = 0;
  short err = GetNextCallIDFromServer(&id);
  if (err == noErr) {
    // Write and read must use the same marked id, since the server stores the call under it. The
    // lock is held across all three exchanges.
    id |= kFunctionCallBit;
    err = FourDWriteOnServer(id, selector, data);
    if (err == noErr) err = FourDReadOnServer(id, selector, result);
  }
  gOnServerCommandLock = false;
  return err;
}

short CallFuncOnServer(short selector, const void* bytes, long length, Handle* result) {
  // Tested before the copy is made, so this return has nothing to free.
  if (!result) return paramErr;
  Handle data = nullptr;
  short err = BytesToHandle(bytes, length, &data);
  if (err != noErr) return err;
  err = CallFuncOnServer(selector, data, result);
  DisposeHandle(data);
  return err;
}
