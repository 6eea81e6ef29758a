// Movies from URLs (http:// on the loopback only, served here by a small server thread) and
// from memory handles ('hndl').
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>

#include "MovieTestSupport.h"

using namespace qttest;

namespace {

// An HTTP server on an ephemeral loopback port, in a thread of its own. Each connection gets the
// answer its request's path has (or a 404), then is closed. The server stops by itself after the
// number of connections it was made for, or when it is destroyed before (a pipe wakes it), so
// that nothing waits for a time-out.
class CLoopbackServer {
 public:
  // The setup runs as one chain: socket, bind, listen, read back the port, make the wake pipe,
  // start the thread. A step that fails ends the constructor with fListen at -1, so Running() is
  // false, no thread exists and the destructor has nothing to stop.
  CLoopbackServer(int family, int connections, std::map<std::string, std::string> answers)
      : fAnswers(std::move(answers)), fConnections(connections) {
    fListen = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fListen < 0) return;
    // The zeroed storage leaves the port at 0, which asks the kernel for any free port, so test
    // runs side by side do not collide.
    sockaddr_storage address = {};
    socklen_t length;
    if (family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&address);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      length = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&address);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *a;
    }
    // getsockname replaces the port 0 in the address by the one that bind chose, and needs length
    // to hold the size on entry. The pipe comes last, so a failure here leaves both ends at -1 and
    // only the listening socket to close.
    if (bind(fListen, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fListen, 8) != 0 ||
        getsockname(fListen, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe(fWake) != 0) {
      close(fListen);
      fListen = -1;
      return;
    }
    fPort = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    // Started in the constructor's body rather than its initializer list: fMutex and fRequests are
    // declared after fThread, and Serve() uses both.
    fThread = std::thread([this] { Serve(); });
  }

  // The byte in the pipe ends a wait in poll; if Serve() has already returned, the byte is simply
  // never read. The join must come before the descriptors are closed, since the thread still uses
  // them until then.
  ~CLoopbackServer() {
    if (fThread.joinable()) {
      const char stop = 1;
      (void)!write(fWake[1], &stop, 1);
      fThread.join();
    }
    if (fListen >= 0) close(fListen);
    if (fWake[0] >= 0) close(fWake[0]);
    if (fWake[1] >= 0) close(fWake[1]);
  }

  bool Running() const { return fListen >= 0; }
  unsigned Port() const { return fPort; }
  // Hands out a copy taken under the lock, because the server thread may still be adding to the
  // list.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fRequests;
  }

 private:
  void Serve() {
    for (int served = 0; served < fConnections; served++) {
      pollfd fds[2] = {{fListen, POLLIN, 0}, {fWake[0], POLLIN, 0}};
      // Waits without a limit, as either a client or the destructor ends the wait. The pipe is
      // looked at before accept, so a stop wins over a client that is waiting at the same moment.
      if (poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN)) return;
      const int client = accept(fListen, nullptr, nullptr);
      if (client < 0) return;
      // A client that connects and then stays quiet holds the thread for at most 5 seconds per
      // recv, and with it the join in the destructor.
      timeval timeout = {5, 0};
      setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      std::string request;
      char buffer[4096];
      // Reads up to the blank line that ends a request's header. A closed connection, a time-out
      // or 64 KB without that line also end the loop, and what came so far is still recorded and
      // answered.
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
      }
      {
        std::lock_guard<std::mutex> lock(fMutex);
        // Recorded before the answer is sent, so a client that has its answer can count on
        // Requests() holding its request.
        fRequests.push_back(request);
      }
      // Takes what lies between the first two spaces: in "GET /both.mov HTTP/1.0" they are at 3
      // and 13, which gives the 9 characters of "/both.mov". Without a space, npos + 1 wraps to 0
      // and the whole request becomes the path, which leads to the 404.
      const size_t space = request.find(' ');
      const std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
      auto it = fAnswers.find(path);
      const std::string answer = it != fAnswers.end() ? it->second : "HTTP/1.0 404 Not Found\r\n\r\n";
      // send may take only part of the answer, so the loop goes on from where it stopped.
      // MSG_NOSIGNAL turns a client that has hung up into an error instead of a SIGPIPE that would
      // end the test program. An empty answer sends nothing at all.
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
      // The close also marks the end of the body for answers that carry no Content-Length.
      close(client);
    }
  }

  std::map<std::string, std::string> fAnswers;
  const int fConnections;
  int fListen = -1;
  int fWake[2] = {-1, -1};
  unsigned fPort = 0;
  std::thread fThread;
  std::mutex fMutex;
  std::vector<std::string> fRequests;
};

// Without the length, a client can tell the end of the body only by the closing of the connection.
std::string Ok(const std::string& body, bool withLength = true) {
  return "HTTP/1.0 200 OK\r\nContent-Type: video/quicktime\r\n" +
         (withLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : std::string()) + "\r\n" + body;
}

class DataRefs : public CMovieTest {};

TEST_F(DataRefs, MoviesFromTheLoopback) {
  const Bytes file = ReadBytes(FixturePath("both.mov"));
  const std::string body(file.begin(), file.end());
  // The 8 connections match the 8 rows of the cases below, one each. A row added there needs a
  // higher number here, or the thread ends before serving it.
  CLoopbackServer server(AF_INET, 8,
                         {
                             {"/both.mov", Ok(body)},
                             {"/plain.mov", Ok(body, false)},
                             {"/moved.mov", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/both.mov\r\n\r\n"},
                             {"/short.mov", "HTTP/1.0 200 OK\r\nContent-Length: 99999\r\n\r\n" + body},
                             {"/garbled.mov", "ICY 200 OK\r\n\r\n" + body},
                             {"/text.mov", Ok("hello")},
                             {"/silent.mov", ""},
                         });
  ASSERT_TRUE(server.Running());
  const std::string port = std::to_string(server.Port());
  Movie local = OpenFixture("both.mov");
  const std::string want = Describe(local);

  // The order matters: the first two rows are compared with requests[0] and requests[1] at the
  // end. The row for text.mov is a correct HTTP answer whose body is no movie, so its error is
  // noMovieFound and not a protocol error.
  const struct {
    std::string url;
    OSErr answer;
  } cases[] = {
      {"http://127.0.0.1:" + port + "/both.mov", noErr},
      {"HTTP://LOCALHOST:" + port + "/plain.mov#start", noErr},
      {"http://127.0.0.1:" + port + "/missing.mov", urlDataHHTTPProtocolErr},
      {"http://127.0.0.1:" + port + "/moved.mov", urlDataHHTTPRedirectErr},
      {"http://127.0.0.1:" + port + "/short.mov", urlDataHHTTPProtocolErr},
      {"http://127.0.0.1:" + port + "/garbled.mov", urlDataHHTTPProtocolErr},
      {"http://127.0.0.1:" + port + "/text.mov", noMovieFound},
      {"http://127.0.0.1:" + port + "/silent.mov", urlDataHHTTPProtocolErr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Movie m = nullptr;
    ASSERT_EQ(Open(URLRef(c.url), 'url ', &m), c.answer);
    if (m) {
      EXPECT_EQ(Describe(m), want) << "the samples come from the body that was fetched";
      Handle ref = nullptr;
      OSType type = 0;
      ASSERT_EQ(GetMovieDefaultDataRef(m, &ref, &type), noErr);
      EXPECT_EQ(type, OSType('url '));
      EXPECT_EQ(std::string(*ref), c.url);
      DisposeHandle(ref);
    }
  }
  const std::vector<std::string> requests = server.Requests();
  // Each row must have reached the server, those that fail included; one that was refused before
  // connecting would leave the list short.
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0], "GET /both.mov HTTP/1.0\r\nHost: 127.0.0.1:" + port +
                             "\r\nUser-Agent: QuickTime/7.6.5\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET /plain.mov HTTP/1.0") << "no fragment is sent";
}

TEST_F(DataRefs, TheLoopbackOverIPv6) {
  const Bytes file = ReadBytes(FixturePath("sound.mov"));
  CLoopbackServer server(AF_INET6, 1, {{"/sound.mov", Ok(std::string(file.begin(), file.end()))}});
  // A machine without IPv6 is no fault of the reader, so the test is skipped rather than failed.
  if (!server.Running()) GTEST_SKIP() << "no IPv6 loopback here";
  Movie m = nullptr;
  ASSERT_EQ(Open(URLRef("http://[::1]:" + std::to_string(server.Port()) + "/sound.mov"), 'url ', &m), noErr);
  EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(GetMovieIndTrack(m, 1))), 4000);
}

TEST_F(DataRefs, OtherHostsAreRefusedBeforeAnythingIsSent) {
  // A port that nothing listens on any more.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &length), 0);
  // The socket was bound to port 0 and never listened, so this is a port that was free a moment
  // ago and a connection to it is refused.
  const std::string closedPort = std::to_string(ntohs(a.sin_port));
  close(s);

  // Two kinds of refusal: a well-formed URL whose host is not accepted as the loopback answers
  // couldNotResolveDataRef, a malformed one urlDataHHTTPURLErr. The last row has an accepted host
  // but no listener, and answers like the first kind.
  const struct {
    std::string url;
    OSErr answer;
  } cases[] = {
      {"http://192.0.2.1/video.mov", couldNotResolveDataRef},
      {"http://10.0.0.1:8080/video.mov", couldNotResolveDataRef},
      {"http://example.com/video.mov", couldNotResolveDataRef},
      {"http://localhost.example.com/video.mov", couldNotResolveDataRef},
      {"http://127.0.0.1.example.com/video.mov", couldNotResolveDataRef},
      {"http://0.0.0.0/video.mov", couldNotResolveDataRef},
      {"http://2130706433/video.mov", couldNotResolveDataRef},  // 127.0.0.1 as one number
      {"http://127.1/video.mov", couldNotResolveDataRef},       // a short form
      {"http://0177.0.0.1/video.mov", couldNotResolveDataRef},  // octal
      {"http://[::2]/video.mov", couldNotResolveDataRef},
      {"http://[::ffff:192.0.2.1]/video.mov", couldNotResolveDataRef},
      {"http://127.0.0.1@192.0.2.1/video.mov", urlDataHHTTPURLErr},
      {"http:///video.mov", urlDataHHTTPURLErr},
      {"http://127.0.0.1:99999/video.mov", urlDataHHTTPURLErr},
      {"http://127.0.0.1:80a/video.mov", urlDataHHTTPURLErr},
      {"http://127.0.0.1/a movie.mov", urlDataHHTTPURLErr},
      {"http://127.0.0.1/a.mov\r\nHost: 192.0.2.1", urlDataHHTTPURLErr},
      {"http://127.0.0.1:" + closedPort + "/video.mov", couldNotResolveDataRef},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Movie m = nullptr;
    EXPECT_EQ(Open(URLRef(c.url), 'url ', &m), c.answer);
  }
}

TEST_F(DataRefs, MoviesInMemoryHandles) {
  const Bytes file = ReadBytes(FixturePath("video.mov"));
  Handle data = NewHandle(Size(file.size()));  // disposed of by the test itself
  std::memcpy(*data, file.data(), file.size());
  Movie m = nullptr;
  ASSERT_EQ(Open(HandleRef(data), 'hndl', &m), noErr);
  Media media = GetTrackMedia(GetMovieIndTrack(m, 1));
  short refs = 0;
  ASSERT_EQ(GetMediaDataRefCount(media, &refs), noErr);
  EXPECT_EQ(refs, 1);
  long attributes = 0;
  OSType type = 0;
  // Data references count from 1, so with one reference index 1 is good and index 2 is past the
  // end. The null argument leaves out the reference itself.
  ASSERT_EQ(GetMediaDataRef(media, 1, nullptr, &type, &attributes), noErr);
  EXPECT_EQ(attributes, long(dataRefSelfReference));
  EXPECT_EQ(GetMediaDataRef(media, 2, nullptr, &type, &attributes), badDataRefIndex);

  // Samples come from the handle as it is when they are read.
  long offset = 0, size = 0;
  // Gives the place of the first sample as an offset into the handle, which the next steps use to
  // change and cut exactly that sample.
  ASSERT_EQ(GetMediaSampleReference(media, &offset, &size, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
            noErr);
  (*data)[offset + 3] = 0x42;
  Handle sample = Keep(NewHandle(0));
  ASSERT_EQ(GetMediaSample(media, sample, 0, &size, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr), noErr);
  // 0x42 is below 0x80, so the comparison holds whether char is signed or not.
  EXPECT_EQ((*sample)[3], 0x42);
  // The handle shrunk, then gone: the reads are refused.
  SetHandleSize(data, offset + 10);
  // The handle now ends 10 bytes into the sample, so the sample's range runs past the data
  // although its start is still inside.
  EXPECT_EQ(GetMediaSample(media, sample, 0, &size, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr),
            endOfDataReached);
  // Disposed of while the movie still refers to it; the next read has to notice that the handle is
  // gone rather than follow it.
  DisposeHandle(data);
  EXPECT_EQ(GetMediaSample(media, sample, 0, &size, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr),
            invalidDataRef);
  // What was read at opening stays.
  EXPECT_EQ(GetMediaSampleCount(media), 10);
}

}  // namespace
