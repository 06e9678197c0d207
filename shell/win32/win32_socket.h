// The owner of a Winsock socket. Winsock 2 must come before <windows.h>: include this header first.
#pragma once

#include <winsock2.h>

#include "shell/owned_handle.h"

namespace zelvo::win32 {

struct SocketRelease {
  using Handle = SOCKET;
  static SOCKET empty() { return INVALID_SOCKET; }
  static void release(SOCKET socket) { closesocket(socket); }
};
using OwnedSocket = OwnedHandle<SocketRelease>;

}  // namespace zelvo::win32
