// Owners of the Win32 handles the backend holds: registry keys, kernel objects, loaded modules and
// blocks the system allocated for the caller. Released here and nowhere else.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include "shell/owned_handle.h"

namespace zelvo::win32 {

struct RegistryKeyRelease {
  using Handle = HKEY;
  static HKEY empty() { return nullptr; }
  static void release(HKEY key) { RegCloseKey(key); }
};
using OwnedRegistryKey = OwnedHandle<RegistryKeyRelease>;

// A kernel object whose "none" is null (a process, a thread, a mutex).
struct KernelHandleRelease {
  using Handle = HANDLE;
  static HANDLE empty() { return nullptr; }
  static void release(HANDLE handle) { CloseHandle(handle); }
};
using OwnedKernelHandle = OwnedHandle<KernelHandleRelease>;

// A file, whose "none" is INVALID_HANDLE_VALUE (CreateFile's failure).
struct FileHandleRelease {
  using Handle = HANDLE;
  static HANDLE empty() { return INVALID_HANDLE_VALUE; }
  static void release(HANDLE handle) { CloseHandle(handle); }
};
using OwnedFileHandle = OwnedHandle<FileHandleRelease>;

// Closes the file now, for a caller that reports a failed close: false with GetLastError() set.
// Nothing held closes fine.
inline bool close_reporting(OwnedFileHandle& file) { return !file || CloseHandle(file.release()); }

// A FindFirstFileW search.
struct FindRelease {
  using Handle = HANDLE;
  static HANDLE empty() { return INVALID_HANDLE_VALUE; }
  static void release(HANDLE search) { FindClose(search); }
};
using OwnedFind = OwnedHandle<FindRelease>;

struct ModuleRelease {
  using Handle = HMODULE;
  static HMODULE empty() { return nullptr; }
  static void release(HMODULE module) { FreeLibrary(module); }
};
using OwnedModule = OwnedHandle<ModuleRelease>;

// A block from GlobalAlloc (clipboard data before the clipboard takes it).
struct GlobalRelease {
  using Handle = HGLOBAL;
  static HGLOBAL empty() { return nullptr; }
  static void release(HGLOBAL block) { GlobalFree(block); }
};
using OwnedGlobal = OwnedHandle<GlobalRelease>;

// A block from LocalAlloc (FormatMessage's text, CommandLineToArgvW's array).
template <class T>
struct LocalRelease {
  using Handle = T*;
  static T* empty() { return nullptr; }
  static void release(T* block) { LocalFree(block); }
};
template <class T>
using OwnedLocal = OwnedHandle<LocalRelease<T>>;

// A WinHTTP session or request.
struct WinHttpRelease {
  using Handle = HINTERNET;
  static HINTERNET empty() { return nullptr; }
  static void release(HINTERNET handle) { WinHttpCloseHandle(handle); }
};
using OwnedWinHttp = OwnedHandle<WinHttpRelease>;

}  // namespace zelvo::win32
