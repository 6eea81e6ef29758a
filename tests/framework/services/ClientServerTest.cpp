// Client/server messages, both sides in one process: the host stand-in plays 4D Server to the
// plug-in's server side and hands the plug-in's client-side transfers back to it (loopback).
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ClientServer.h"
#include "FourD.h"
#include "FourDPlug.h"
#include "GenericList.h"
#include "HostBlocks.h"
#include "HostFixture.h"
#include "MacMemory.h"
#include "MacOSTesting.h"

namespace {

// A null handle and an empty one both read as "", so a test that needs to tell them apart can't do
// so with this.
std::string Bytes(Handle h) { return h ? std::string(*h, (size_t)GetHandleSize(h)) : std::string(); }

// The caller owns the new handle and must dispose of it or hand it on. Null comes back when the
// allocation fails; empty input gives a handle of size 0.
Handle HandleOf(const std::string& bytes) {
  Handle h = NewHandle((long)bytes.size());
  if (h && !bytes.empty()) memcpy(*h, bytes.data(), bytes.size());
  return h;
}

std::string P(const unsigned char* p) { return std::string((const char*)p + 1, p[0]); }
// The length must fit one byte, so at most 255 characters: a longer string would store its size
// modulo 256 and no longer match its text.
std::string Pascal(const std::string& s) { return std::string(1, (char)s.size()) + s; }
// Writes size + 1 bytes with no bounds check; a Str255 just holds the longest string, 255
// characters.
void SetP(unsigned char* p, const std::string& s) {
  p[0] = (unsigned char)s.size();
  memcpy(p + 1, s.data(), s.size());
}
// Puts the most significant byte first whatever the machine's own order: 1 becomes 00 00 00 01.
std::string BigEndian(UInt32 v) {
  return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

enum : UInt32 { kRefusedCookie = 0xBAD };
enum { kEchoSelector = 7, kSilentSelector = 8, kSameHandleSelector = 9 };

// A plug-in object that records its server hooks. Function calls of selector 7 answer
// "re:" + data, 8 answer nothing, 9 answer the data handle itself.
class CServerPlug : public FourDPlug {
 public:
  explicit CServerPlug(PlugInfo* info) : FourDPlug(info) {}
  bool CanClientConnectOnServer(UInt32 cookie) override { return cookie != kRefusedCookie; }
  void DoClientConnectOnServer(FourDClient* c) override { fLog.push_back("connect " + std::to_string(c->cookie)); }
  void DoClientDisconnectOnServer(FourDClient* c) override {
    fLog.push_back("disconnect " + std::to_string(c->cookie));
  }
  void DoProcOnServer(FourDClient* c, short selector, Handle data) override {
    fLog.push_back("proc " + std::to_string(c->cookie) + " " + std::to_string(selector) + " " + Bytes(data));
  }
  // Logs the call before setting any result, so a silent selector leaves a trace too. For selector
  // 9 the result and the data are one handle, which the framework must then free once, not twice.
  void DoFuncOnServer(FourDClient* c, short selector, Handle data, Handle* result) override {
    fLog.push_back("func " + std::to_string(c->cookie) + " " + std::to_string(selector) + " " + Bytes(data));
    // The call being served is expected to be the newest entry of the list, so its record has to
    // be added before this hook runs. Nested calls would move the last position.
    ServerCall* call = (ServerCall*)GenericListItem(fPendingCalls, GenericListCount(fPendingCalls) - 1);
    fSeenCallID = call ? call->callID : 0;
    if (selector == kEchoSelector) *result = HandleOf("re:" + Bytes(data));
    if (selector == kSameHandleSelector) *result = data;
  }
  std::vector<std::string> fLog;
  UInt32 fSeenCallID = 0;
};

PlugInfo gInfo = {kPlugInfoFormat, sizeof(PlugInfo), "Tavlin", 'TVLN', {0x01, 0x55, 0x80, 0x00}, 11566, 0, 0, 0,
                  nullptr};

// The host sends to this test's own FourDPack; the plug-in object is CServerPlug.
class ClientServer : public tltest::CHostTest {
 protected:
  void Configure(tlhost::CHost& h) override { h.SetVersion(fVersion); }
  // Nothing is loaded from disk: the global plug-in pointer is aimed at the fixture's member and
  // the host calls the entry point linked into the test program, so tests can inspect fPlug
  // directly.
  bool LoadPlugin(tlhost::CHost& h) override {
    gFourDPlug = &fPlug;
    h.UseEntryPoint(&FourDPack);
    return true;
  }
  // The base class goes first, while gFourDPlug still points to a live object. The pointer is then
  // cleared because fPlug dies with the fixture, and the lock is released so that a test which
  // stopped halfway can't leave the next one waiting.
  void TearDown() override {
    tltest::CHostTest::TearDown();
    gFourDPlug = nullptr;
    gOnServerCommandLock = false;
  }
  long PendingCount() const { return GenericListCount(fPlug.fPendingCalls); }

  uint32_t fVersion = 0x1130;
  CServerPlug fPlug{&gInfo};
};

class ClientServerOld : public ClientServer {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, since Configure hands fVersion to the host.
    fVersion = 0x1100;
    ClientServer::SetUp();
  }
};

// ---- connection ----

TEST_F(ClientServer, ConnectAnswersAFullLongWithTheBlockOfEachHost) {
  struct Case {
    uint32_t version;
    UInt32 cookie;
    uint32_t cell;
  } cases[] = {
      {0x1100, 0x11, 1}, {0x1130, 0x22, 1}, {0x121F, 0x33, 1}, {0x1220, 0x44, 1}, {0x1130, kRefusedCookie, 0},
  };
  // The host and the plug-in stay the same through the loop, so clients of earlier cases remain
  // connected and the log grows across all versions.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.cookie));
    FourD::fVersion = c.version;  // what the plug-in reads the block by
    host.SetVersion(c.version);   // how the host lays it out
    EXPECT_EQ(host.ConnectClient(c.cookie, c.cookie + 1000, 0xFFFFFFFF), c.cell);
    FourDClient* client = GetClientWithCookie(c.cookie);
    // Ties the list of clients to the answer: 1 means a client was stored, 0 that none was. The
    // refused cookie ends its pass at the next line.
    ASSERT_EQ(client != nullptr, c.cell == 1);
    if (!client) continue;
    EXPECT_EQ(client->process, c.cookie + 1000);
    // Length bytes are unsigned, so their sum is 0 only when all three names are empty.
    EXPECT_EQ(client->machineOwner[0] + client->machineName[0] + client->user[0], 0);
  }
  // The log prints cookies in decimal: 0x11 is 17 and 0x44 is 68. The refused cookie has no entry,
  // so its connect hook was not called.
  EXPECT_EQ(fPlug.fLog, (std::vector<std::string>{"connect 17", "connect 34", "connect 51", "connect 68"}));
}

TEST_F(ClientServerOld, DisconnectRemovesTheClientAndItsPendingCalls) {
  // Taken before the connection, so the later comparison covers the client record as well as the
  // call and its handles.
  long handles = TLMem_LiveHandles(), ptrs = TLMem_LivePtrs();
  ASSERT_EQ(host.ConnectClient(5, 50), 1u);
  // The write alone runs the handler and stores "re:never read"; with no read to collect it, only
  // the disconnection can free it.
  host.ServerWrite(5, kFunctionCallBit | 3, kEchoSelector, "never read");
  EXPECT_EQ(PendingCount(), 1);
  host.DisconnectClient(5);
  EXPECT_EQ(GetClientWithCookie(5), nullptr);
  EXPECT_EQ(PendingCount(), 0);
  EXPECT_EQ(TLMem_LiveHandles(), handles);
  EXPECT_EQ(TLMem_LivePtrs(), ptrs);
  EXPECT_EQ(fPlug.fLog.back(), "disconnect 5");
}

TEST_F(ClientServer, FromHost1130TheProcessEndRemovesTheClient) {
  ASSERT_EQ(host.ConnectClient(5, 50), 1u);
  ASSERT_EQ(host.ConnectClient(6, 60), 1u);
  // The disconnect selector alone does nothing on these hosts.
  unsigned char block[18] = {};
  UInt32 cookie = 5;
  // The cookie sits at offset 10 of this packed block, which is not a multiple of 4, hence memcpy
  // instead of a store through a UInt32 pointer.
  memcpy(block + 10, &cookie, 4);
  host.Send(kFourDPackClientDisconnect, block, nullptr, nullptr);
  EXPECT_NE(GetClientWithCookie(5), nullptr);
  host.DisconnectClient(5);  // -202 and the end of process 50
  EXPECT_EQ(GetClientWithCookie(5), nullptr);
  // Client 6 belongs to process 60, so the end of process 50 must leave it alone.
  EXPECT_NE(GetClientWithCookie(6), nullptr);
  EXPECT_EQ(fPlug.fLog.back(), "disconnect 5");
}

TEST_F(ClientServer, ShutdownFreesClientsAndPendingCalls) {
  long handles = TLMem_LiveHandles(), ptrs = TLMem_LivePtrs();
  ASSERT_EQ(host.ConnectClient(5, 50), 1u);
  // Two kinds of pending call: this one holds a result handle of its own, while the next one's
  // result is its data handle. Shutdown has to free both kinds without disposing of the shared
  // handle twice.
  host.ServerWrite(5, kFunctionCallBit | 9, kEchoSelector, "pending");
  host.ServerWrite(5, kFunctionCallBit | 10, kSameHandleSelector, "pending too");
  host.Shutdown();
  EXPECT_EQ(TLMem_LiveHandles(), handles);
  EXPECT_EQ(TLMem_LivePtrs(), ptrs);
}

// ---- the framework's messages ----

TEST_F(ClientServer, NamesMessageIsReadWithinItsDataAndCutToTheFields) {
  // The message is three Pascal strings in the order owner, machine, user. Owner and user keep 31
  // characters, so 40 are cut to 31, while the machine name keeps all 255. A string whose length
  // byte reaches past the data ends the reading: length 10 with only "Mac" behind it leaves
  // machine and user empty, but the owner already read stays.
  std::string owner40(40, 'o'), machine255(255, 'm'), user40(40, 'u');
  struct Case {
    const char* what;
    std::string data;
    std::string owner, machine, user;
  } cases[] = {
      {"whole", Pascal("Ann") + Pascal("Mac") + Pascal("ann"), "Ann", "Mac", "ann"},
      {"cut", Pascal(owner40) + Pascal(machine255) + Pascal(user40), owner40.substr(0, 31), machine255,
       user40.substr(0, 31)},
      {"machine runs past the end", Pascal("Ann") + std::string(1, 10) + "Mac", "Ann", "", ""},
      {"no user", Pascal("Ann") + Pascal("Mac"), "Ann", "Mac", ""},
      {"length byte only", std::string(1, 3), "", "", ""},
      {"empty", "", "", "", ""},
  };
  ASSERT_EQ(host.ConnectClient(5, 50), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fills all three fields first, so an expected "" proves that the second message cleared the
    // old name and did not just skip the field.
    host.ServerWrite(5, 0, kServerNamesMessage, Pascal("old") + Pascal("old") + Pascal("old"));
    host.ServerWrite(5, 0, kServerNamesMessage, c.data);
    FourDClient* client = GetClientWithCookie(5);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(P(client->machineOwner), c.owner);
    EXPECT_EQ(P(client->machineName), c.machine);
    EXPECT_EQ(P(client->user), c.user);
  }
  // A message of a cookie that names no client, and other call-id-0 messages, are ignored.
  host.ServerWrite(6, 0, kServerNamesMessage, Pascal("X") + Pascal("Y") + Pascal("Z"));
  // The last case left client 5 with empty names, so an "X" in the owner field would show that
  // this message was taken.
  host.ServerWrite(5, 0, -3, Pascal("X") + Pascal("Y") + Pascal("Z"));
  EXPECT_EQ(P(GetClientWithCookie(5)->machineOwner), "");
  EXPECT_EQ(GetClientWithCookie(6), nullptr);
}

TEST_F(ClientServer, NamesSentByTheClientSideArriveThroughTheLoopback) {
  ASSERT_EQ(host.ConnectClient(5, 50), 1u);
  Handle names = HandleOf(Pascal("Owner") + Pascal("Machine") + Pascal("User"));
  // The client side passes no cookie; the host adds it, and the names land at client 5. The handle
  // remains the caller's, which disposes of it after the call.
  EXPECT_EQ(FourDWriteOnServer(0, kServerNamesMessage, names), 0);
  DisposeHandle(names);
  FourDClient* client = GetClientWithCookie(5);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(P(client->machineOwner) + "/" + P(client->machineName) + "/" + P(client->user), "Owner/Machine/User");
}

// "<cookie>:keyword" names a field of a connected client: an empty field takes the text of the
// second string (cut to the field); a field that holds a name keeps it; neither string changes.
TEST_F(ClientServer, VersionRequestOfAClientFillsItsEmptyField) {
  // The cookie is written in hexadecimal between the brackets, so 0x5A appears as <5A>, and lower
  // case matches as well.
  ASSERT_EQ(host.ConnectClient(0x5A, 50), 1u);
  host.ServerWrite(0x5A, 0, kServerNamesMessage, Pascal("Ann") + Pascal("") + Pascal(""));
  const std::string long255(255, 'n');
  struct Case {
    const char* first;
    std::string second;
    std::string owner, machine, user;  // the fields afterwards
  } cases[] = {
      {"<5A>:user", std::string(40, 'u'), "Ann", "", std::string(31, 'u')},
      {"<5a>:user", "other", "Ann", "", std::string(31, 'u')},  // kept: no longer empty
      {"<5A>:mach", long255, "Ann", long255, std::string(31, 'u')},
      {"<5A>:mach-user", "Bob", "Ann", long255, std::string(31, 'u')},  // the owner was given
      {"<5A>:machine", "X", "Ann", long255, std::string(31, 'u')},     // keywords are whole
      {"<77>:user", "X", "Ann", long255, std::string(31, 'u')},        // no such client
  };
  // The cases run in order on one client and each starts from the fields the one before left: the
  // first fills user with 31 of its 40 characters, and the second finds it taken.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    Str255 first, second;
    SetP(first, c.first);
    SetP(second, c.second);
    fPlug.GetVersion(first, second);
    EXPECT_EQ(P(first), c.first);
    EXPECT_EQ(P(second), c.second);
    FourDClient* client = GetClientWithCookie(0x5A);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(P(client->machineOwner), c.owner);
    EXPECT_EQ(P(client->machineName), c.machine);
    EXPECT_EQ(P(client->user), c.user);
  }
  // An empty owner field takes the second text too.
  host.ServerWrite(0x5A, 0, kServerNamesMessage, "");
  Str255 first, second;
  // With the owner now empty, "Bob" landing there shows that mach-user stands for the owner field,
  // not for machine or user.
  SetP(first, "<5A>:mach-user");
  SetP(second, "Bob");
  fPlug.GetVersion(first, second);
  EXPECT_EQ(P(GetClientWithCookie(0x5A)->machineOwner), "Bob");
}

TEST_F(ClientServer, CallIDsAreBigEndianNeverZeroAndWrapToOne) {
  long ptrs = TLMem_LivePtrs();
  // Each id is the last one plus 1: 0x12345677 gives 12 34 56 78. The largest is 0x7FFFFFFF, after
  // which 1 follows. Values with zero bytes need the explicit length 4, because a string built
  // from a plain literal stops at the first zero.
  struct Case {
    UInt32 last;
    std::string bytes;
  } cases[] = {
      {0, std::string("\x00\x00\x00\x01", 4)},
      {0x12345677, "\x12\x34\x56\x78"},
      {0x7FFFFFFE, "\x7F\xFF\xFF\xFF"},
      {0x7FFFFFFF, std::string("\x00\x00\x00\x01", 4)},
      {0xFFFFFFFF, std::string("\x00\x00\x00\x01", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    fPlug.fLastCallID = c.last;
    std::string bytes;
    // No client 5 is connected here, so an id is given out without looking for the cookie.
    EXPECT_TRUE(host.ServerRead(5, 0, kServerCallIDMessage, &bytes));
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(TLMem_LivePtrs(), ptrs);  // the clean-up freed the reply
  }
  // Other call-id-0 reads give nothing.
  std::string bytes;
  EXPECT_FALSE(host.ServerRead(5, 0, kServerNamesMessage, &bytes));
}

TEST_F(ClientServer, GetNextCallIDFromServer) {
  ASSERT_EQ(host.ConnectClient(5, 50), 1u);
  // The next id has four different bytes, so a reply read in the wrong order would give 0x04030201
  // and be noticed.
  fPlug.fLastCallID = 0x01020303;
  UInt32 id = 0;
  EXPECT_EQ(GetNextCallIDFromServer(&id), 0);
  EXPECT_EQ(id, 0x01020304u);

  // Replies that are no call id; a missing reply reaches the client as an empty handle.
  struct Case {
    const char* what;
    bool reply;
    std::string bytes;
    short hostError;
    short expected;
  } cases[] = {
      {"three bytes", true, "abc", 0, kServerReplySizeErr},
      {"five bytes", true, "abcde", 0, kServerReplySizeErr},
      {"no reply", false, "", 0, kServerReplySizeErr},
      {"host error", true, "abcd", -9999, -9999},
  };
  long handles = TLMem_LiveHandles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces the loopback for reads, so each case decides exactly what the client side receives.
    host.OnSelector(kFDSel_ReadOnServer, [&](tlhost::CHost&, ParameterBlock& b) {
      b.fHandle = c.reply ? HandleOf(c.bytes) : nullptr;
      b.fError = c.hostError;
      // On an error the handle is already gone but its old address stays in the block, so the
      // client must look at fError first and neither read nor dispose of fHandle.
      if (c.hostError && b.fHandle) DisposeHandle((Handle)b.fHandle);
    });
    // A non-zero start value shows that a failed request sets the id to 0 and doesn't leave it
    // untouched.
    id = 77;
    EXPECT_EQ(GetNextCallIDFromServer(&id), c.expected);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(TLMem_LiveHandles(), handles);
  }
  // No memory for the reply handle.
  host.OnSelector(kFDSel_ReadOnServer, [](tlhost::CHost&, ParameterBlock& b) { b.fHandle = nullptr; });
  // As the host gives no handle, the client side has to allocate the empty one itself. That
  // allocation fails here, so the answer is memFullErr and not the size error seen for "no reply".
  TLMem_FailAllocation(1);
  EXPECT_EQ(GetNextCallIDFromServer(&id), memFullErr);
  EXPECT_EQ(GetNextCallIDFromServer(nullptr), paramErr);
}

// ---- calls ----

TEST_F(ClientServer, FunctionCallResultIsReadAndCleanedUp) {
  ASSERT_EQ(host.ConnectClient(5, 50), 1u);
  long handles = TLMem_LiveHandles(), ptrs = TLMem_LivePtrs();
  // Each function call fetches one id from the server, so the four cases use 42, 43, 44 and 45;
  // the last is checked after the loop.
  fPlug.fLastCallID = 41;
  struct Case {
    short selector;
    std::string data, result;
  } cases[] = {
      {kEchoSelector, "hello", "re:hello"},
      {kEchoSelector, "", "re:"},
      {kSilentSelector, "quiet", ""},  // no result: the read gives nothing
      {kSameHandleSelector, "same", "same"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    Handle result = nullptr;
    EXPECT_EQ(CallFuncOnServer(c.selector, c.data.data(), (long)c.data.size(), &result), 0);
    EXPECT_EQ(Bytes(result), c.result);
    EXPECT_EQ(fPlug.fLog.back(), "func 5 " + std::to_string(c.selector) + " " + c.data);
    EXPECT_EQ(fPlug.fSeenCallID & kFunctionCallBit, kFunctionCallBit);
    EXPECT_EQ(PendingCount(), 0);
    // The result belongs to the caller, so the handle count returns to its start only after this.
    // It also shows that the read handed over a handle the server side no longer holds.
    DisposeHandle(result);
    EXPECT_EQ(TLMem_LiveHandles(), handles);
    EXPECT_EQ(TLMem_LivePtrs(), ptrs);
  }
  EXPECT_EQ(fPlug.fSeenCallID, kFunctionCallBit | 45);
  EXPECT_FALSE(gOnServerCommandLock);
}

TEST_F(ClientServer, ProcedureCallRunsTheHandlerAndKeepsNothing) {
  ASSERT_EQ(host.ConnectClient(5, 50), 1u);
  long handles = TLMem_LiveHandles();
  EXPECT_EQ(CallProcOnServer(3, "abc", 3), 0);
  EXPECT_EQ(CallProcOnServer(4, nullptr, 12), 0);  // a null pointer sends empty data
  EXPECT_EQ(CallProcOnServer(4, "x", -1), paramErr);
  // The negative size was turned down before anything was sent: no third "proc" entry exists.
  EXPECT_EQ(fPlug.fLog, (std::vector<std::string>{"connect 5", "proc 5 3 abc", "proc 5 4 "}));
  EXPECT_EQ(PendingCount(), 0);
  EXPECT_EQ(TLMem_LiveHandles(), handles);
  // A host error of the write is answered unchanged.
  host.InjectError(kFDSel_WriteOnServer, -9998, tlhost::kInsteadOfService, 1);
  EXPECT_EQ(CallProcOnServer(3, "abc", 3), -9998);
  // The failing write must give the lock back too, or every later call of this client would wait
  // for good.
  EXPECT_FALSE(gOnServerCommandLock);
}

TEST_F(ClientServer, CallsWaitForTheLockYieldingToOthers) {
  ASSERT_EQ(host.ConnectClient(5, 50), 1u);
  gOnServerCommandLock = true;  // another process of this client is in the middle of a call
  // Clears the host's own record of calls, not fPlug.fLog, which still holds "connect 5". The
  // yields counted below are therefore those made while waiting.
  host.ClearLog();
  host.NewProcess("caller", [] { CallProcOnServer(3, "late", 4); });
  host.Yield(3);
  EXPECT_EQ(fPlug.fLog.size(), 1u);  // still waiting
  EXPECT_GE(host.CountCalls(kFDSel_YieldToOthers), 3);
  // Lets the waiting process go on; it takes the lock for its own call and has released it again
  // by the end of the test.
  gOnServerCommandLock = false;
  host.RunUntilIdle();
  EXPECT_EQ(fPlug.fLog.back(), "proc 5 3 late");
  EXPECT_FALSE(gOnServerCommandLock);
}

TEST_F(ClientServer, PendingCallsBelongToTheirClient) {
  ASSERT_EQ(host.ConnectClient(5, 50), 1u);
  ASSERT_EQ(host.ConnectClient(6, 60), 1u);
  // Both clients use the same id on purpose, so only the cookie can keep client 6 from reading the
  // result of client 5.
  UInt32 id = kFunctionCallBit | 12;
  host.ServerWrite(5, id, kEchoSelector, "secret");
  std::string bytes;
  EXPECT_FALSE(host.ServerRead(6, id, kEchoSelector, &bytes));  // another client: nothing, and no clean-up
  EXPECT_EQ(PendingCount(), 1);
  EXPECT_TRUE(host.ServerRead(5, id, kEchoSelector, &bytes));
  EXPECT_EQ(bytes, "re:secret");
  EXPECT_EQ(PendingCount(), 0);
  // A write of a cookie that names no client, and writes whose size does not match any data,
  // are ignored.
  host.ServerWrite(7, id, kEchoSelector, "nobody");
  unsigned char block[18] = {};
  UInt32 cookie = 5;
  memcpy(block + 10, &cookie, 4);
  // The hand-built write block has the call id at offset 0, the data size at 6 and the cookie at
  // 10. Client and id are valid, so only the size can be the reason for ignoring it: -1 is
  // negative, and 10 comes with a null data pointer.
  memcpy(block, &id, 4);
  for (int32_t size : {-1, 10}) {
    memcpy(block + 6, &size, 4);
    void* cell = nullptr;
    host.Send(kFourDPackServerWrite, block, nullptr, &cell);
  }
  EXPECT_EQ(PendingCount(), 0);
  EXPECT_EQ(fPlug.fLog.size(), 3u);  // two connects and the one call
}

// ---- through the deliverable ----

class ClientServerBundle : public tltest::CHostTest {};

// This fixture keeps the base class's own loading, so there is no CServerPlug and no log; checks
// go through the host's answers alone. The ids 1 and 2 show a counter that starts at 0 and lives
// on between reads.
TEST_F(ClientServerBundle, ServerSelectorsAnswerWithoutACommand) {
  EXPECT_EQ(host.ConnectClient(0x51, 1234, 0xFFFFFFFF), 1u);
  std::string bytes;
  EXPECT_TRUE(host.ServerRead(0x51, 0, kServerCallIDMessage, &bytes));
  EXPECT_EQ(bytes, BigEndian(1));
  EXPECT_TRUE(host.ServerRead(0x51, 0, kServerCallIDMessage, &bytes));
  EXPECT_EQ(bytes, BigEndian(2));
  host.ServerWrite(0x51, 0, kServerNamesMessage, Pascal("Owner") + Pascal("Machine") + Pascal("User"));
  // The product answers no call: a function call's read gives nothing and its clean-up frees it.
  host.ServerWrite(0x51, kFunctionCallBit | 3, 1, "data");
  EXPECT_FALSE(host.ServerRead(0x51, kFunctionCallBit | 3, 1, &bytes));
  host.DisconnectClient(0x51);
}

}  // namespace
