// Messages between the plug-in in 4D Client and the plug-in in 4D Server.
//
// The host lets the two instances exchange handles. On that, the server side keeps one record per
// connected client, accepts procedure calls and function calls, hands them to the plug-in object's
// virtual handlers and keeps the results of function calls until the host has read them; it also
// hands out call ids. The client side asks for call ids and sends procedure and function calls.
//
// Framework messages travel with call id 0: selector -1 (the client reads the next call id, 4
// bytes, most significant first) and selector -2 (the client writes its names: machine owner,
// machine name and 4D user as three Pascal strings back to back).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "FourDPlug.h"
#include "MacTypes.h"

#pragma pack(push, 2)

// The host's block for the server selectors.
struct ReadWriteBlock {
  UInt32 callID;    // +0  0 for the framework's own messages; the high bit set for a function call
  SInt16 selector;  // +4  message selector
  SInt32 size;      // +6  size of the data written; on a read, set to the size of the data returned
  UInt32 cookie;    // +10 the client's connection cookie
  UInt32 process;   // +14 the client's process
};

#pragma pack(pop)

// A function call that the server has received and whose result the host has not read yet. It
// is the plug-in's own record, naturally aligned: the handler receives the address of `result`.
struct ServerCall {
  SInt16 selector;
  UInt32 callID;
  Handle data;    // the data received
  Handle result;  // null until the handler sets it
  UInt32 cookie;  // the client that made the call
};

static_assert(offsetof(ReadWriteBlock, selector) == 4, "ReadWriteBlock +4");
static_assert(offsetof(ReadWriteBlock, size) == 6, "ReadWriteBlock +6");
static_assert(offsetof(ReadWriteBlock, cookie) == 10, "ReadWriteBlock +10");
static_assert(offsetof(ReadWriteBlock, process) == 14, "ReadWriteBlock +14");
static_assert(sizeof(ReadWriteBlock) == 18, "ReadWriteBlock size");

enum {
  kServerCallIDMessage = -1,   // call id 0: the client reads the next call id
  kServerNamesMessage = -2,    // call id 0: the client writes its names
  // On the connect selector of hosts 0x1130 to 0x121F the cookie and the process lie here.
  kConnectCookieOffsetV1130 = 12,
  kConnectProcessOffsetV1130 = 16,
  // Replies of the client side.
  kServerReplyMissingErr = -10003,   // no data came back
  kServerReplySizeErr = -10033,      // the data have the wrong size
};

// The high bit of a call id marks a function call.
constexpr UInt32 kFunctionCallBit = 0x80000000u;

// Keeps two processes of one client from interleaving their call id request, write and read.
extern bool gOnServerCommandLock;

// ---- server side (called from FourDPlug::PlugMain) ----

// -201: answers whether the client is accepted.
bool HandleClientConnectOnServer(ReadWriteBlock* block);
// -202: hosts below 0x1130 only; later hosts end the client's process instead.
void HandleClientDisconnectOnServer(ReadWriteBlock* block);
// -206: the client wrote block->size bytes at data.
void HandleWriteOnServer(ReadWriteBlock* block, char* data);
// -205: the data to send back (block->size set), or null with size 0.
char* HandleReadOnServer(ReadWriteBlock* block);
// -207: after the host sent the data a read returned.
void HandleCleanupOnServer(ReadWriteBlock* block, char* data);

// The record of a connected client, or null.
FourDClient* GetClientWithCookie(UInt32 cookie);
// Ends a client on the server: its disconnect handler runs, its pending calls are freed, and the
// record is removed from the client list and freed.
void RemoveClientOnServer(FourDPlug* plug, FourDClient* client);
// Frees every client record and pending call of the plug-in object (the lists stay).
void DisposeServerRecords(FourDPlug* plug);

// List predicates: a client by cookie, a client by process, a pending call by call id (refCon
// points to the UInt32 looked for).
Boolean CompareClient(const void* item, const void* refCon);
Boolean CompareClientProcess(const void* item, const void* refCon);
Boolean CompareServerCall(const void* item, const void* refCon);

// ---- client side ----

// Sends a handle to the server under a call id and a selector.
short FourDWriteOnServer(UInt32 callID, short selector, Handle data);
// Receives a handle from the server; the caller owns it (also when it was made here).
short FourDReadOnServer(UInt32 callID, short selector, Handle* data);
// Asks the server for the next call id; id is 0 after a failure.
short GetNextCallIDFromServer(UInt32* id);
// A procedure call: the data are sent, nothing comes back.
short CallProcOnServer(short selector, Handle data);
short CallProcOnServer(short selector, const void* bytes, long length);
// A function call: the data are sent and the server's result is read into *result (resized when
// it is a handle already, else made).
short CallFuncOnServer(short selector, Handle data, Handle* result);
short CallFuncOnServer(short selector, const void* bytes, long length, Handle* result);
