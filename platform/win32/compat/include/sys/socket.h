// BSD sockets over Winsock for the QuickTime stand-in's loopback http data references. A socket
// is handed out as a C runtime descriptor, so close() ends it as on POSIX.
#pragma once
#define WIN32_LEAN_AND_MEAN
#define NOGDI
#define NOUSER
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#undef WIN32_LEAN_AND_MEAN
#undef NOGDI
#undef NOUSER
#ifdef __cplusplus
extern "C" {
#endif
int tl_compat_socket(int family, int type, int protocol);
int tl_compat_connect(int fd, const struct sockaddr* address, int length);
int tl_compat_setsockopt(int fd, int level, int name, const void* value, int length);
int tl_compat_send(int fd, const void* bytes, size_t count, int flags);
int tl_compat_recv(int fd, void* bytes, size_t count, int flags);
#ifdef __cplusplus
}
#endif
#define socket tl_compat_socket
#define connect tl_compat_connect
#define setsockopt tl_compat_setsockopt
#define send tl_compat_send
#define recv tl_compat_recv
#ifndef SOCK_CLOEXEC
#define SOCK_CLOEXEC 0
#endif
#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif
