/* Holds idle connections to the launcher's abstract instance socket, as a stuck local client would.
 * Usage: idle_instance_peers NAME COUNT
 * Connects COUNT times, sends one byte of a frame on each and prints "connected". When its standard
 * input closes it prints "closed <n>": how many of them the launcher has closed by then. */
#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const char* name = argv[1];
  const int count = atoi(argv[2]);
  struct sockaddr_un address;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const size_t length = strlen(name);
  if (length + 1 > sizeof address.sun_path) return 2;
  memcpy(address.sun_path + 1, name, length); /* abstract: a leading NUL, no terminator */
  const socklen_t size = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + 1 + length);
  int fds[256];
  if (count < 1 || count > 256) return 2;
  for (int i = 0; i < count; ++i) {
    fds[i] = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fds[i] < 0 || connect(fds[i], (struct sockaddr*)&address, size) != 0) {
      printf("connect failed: %s\n", strerror(errno));
      return 1;
    }
    (void)send(fds[i], "\x06", 1, MSG_NOSIGNAL);
  }
  printf("connected\n");
  fflush(stdout);
  char ignored[64];
  while (read(0, ignored, sizeof ignored) > 0) {
  }
  int closed = 0;
  for (int i = 0; i < count; ++i) {
    char byte;
    const ssize_t got = recv(fds[i], &byte, 1, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno == ECONNRESET)) ++closed;
  }
  printf("closed %d\n", closed);
  return 0;
}
