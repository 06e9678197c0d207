// One owner for every handle a C library or the system gives out (a libcurl easy handle, a registry
// key, a file descriptor, a GLib reference...): released exactly once, when its owner goes, unless
// given up first. The release calls live in the traits next to these owners and nowhere else
// (scripts/check-owned-handles.sh holds the tree to that).
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace zelvo {

// `Traits` names the handle type, its empty value (`empty()`) and how one is released (`release(h)`).
template <class Traits>
class OwnedHandle {
 public:
  using Handle = typename Traits::Handle;

  OwnedHandle() = default;
  explicit OwnedHandle(Handle handle) : handle_(handle) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Traits::empty(); }
  auto operator->() const requires std::is_pointer_v<Handle> { return handle_; }
  friend bool operator==(const OwnedHandle& owned, std::nullptr_t) requires std::is_pointer_v<Handle> {
    return owned.handle_ == nullptr;
  }

  // The handle, no longer owned here.
  Handle release() { return std::exchange(handle_, Traits::empty()); }
  // Releases the held handle (if any) and owns `handle` instead.
  void reset(Handle handle = Traits::empty()) {
    const Handle old = std::exchange(handle_, handle);
    if (old != Traits::empty()) Traits::release(old);
  }
  // For a call that writes a new handle through a pointer: releases the held one first.
  Handle* put() {
    reset();
    return &handle_;
  }

 private:
  Handle handle_ = Traits::empty();
};

// A pointer released by one C function (curl_easy_cleanup, QRcode_free, g_object_unref...).
template <class T, auto Release>
struct PointerRelease {
  using Handle = T*;
  static constexpr T* empty() { return nullptr; }
  static void release(T* pointer) { Release(pointer); }
};

template <class T, auto Release>
using OwnedPointer = OwnedHandle<PointerRelease<T, Release>>;

}  // namespace zelvo
