// The sockets of compat/include/sys/socket.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <fcntl.h>
#include <io.h>

extern "C" {
int tl_compat_socket(int family, int type, int protocol);
int tl_compat_connect(int fd, const struct sockaddr* address, int length);
int tl_compat_setsockopt(int fd, int level, int name, const void* value, int length);
int tl_compat_send(int fd, const void* bytes, size_t count, int flags);
int tl_compat_recv(int fd, void* bytes, size_t count, int flags);
}

namespace {

// Winsock must be started before the first socket is made. The static's initialiser runs once,
// even when threads race here, and its result is kept: a failed start isn't retried.
bool Started() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// A descriptor the C runtime doesn't know gives -1, which as a SOCKET is INVALID_SOCKET.
SOCKET Of(int fd) { return static_cast<SOCKET>(_get_osfhandle(fd)); }

}  // namespace

int tl_compat_socket(int family, int type, int protocol) {
  if (!Started()) return -1;
  SOCKET s = ::socket(family, type, protocol);
  if (s == INVALID_SOCKET) return -1;
  const int fd = _open_osfhandle(static_cast<intptr_t>(s), _O_RDWR | _O_BINARY);
  // Without a descriptor nothing else holds the socket, so it is closed before -1 goes back.
  if (fd < 0) closesocket(s);
  return fd;
}

int tl_compat_connect(int fd, const struct sockaddr* address, int length) {
  return ::connect(Of(fd), address, length) == 0 ? 0 : -1;
}

int tl_compat_setsockopt(int fd, int level, int name, const void* value, int length) {
  if (level == SOL_SOCKET && (name == SO_RCVTIMEO || name == SO_SNDTIMEO) && length == sizeof(timeval)) {
    // Winsock takes the time-out in milliseconds.
    const timeval* t = static_cast<const timeval*>(value);
    // 2 s and 500000 µs give 2000 + 500 = 2500. A value of another length skips this branch and
    // reaches Winsock unchanged.
    const DWORD ms = DWORD(t->tv_sec * 1000 + t->tv_usec / 1000);
    return ::setsockopt(Of(fd), level, name, reinterpret_cast<const char*>(&ms), sizeof ms);
  }
  return ::setsockopt(Of(fd), level, name, static_cast<const char*>(value), length);
}

// The result may be less than count; SOCKET_ERROR is already -1.
int tl_compat_send(int fd, const void* bytes, size_t count, int flags) {
  return ::send(Of(fd), static_cast<const char*>(bytes), int(count), flags);
}

// On a stream socket, 0 means the peer has closed its side.
int tl_compat_recv(int fd, void* bytes, size_t count, int flags) {
  return ::recv(Of(fd), static_cast<char*>(bytes), int(count), flags);
}
