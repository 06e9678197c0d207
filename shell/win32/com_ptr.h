// Ownership of COM objects and of strings that COM hands over with CoTaskMemAlloc.
// Both are plain move-only owners; they are used on the thread that owns the objects.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <string>
#include <utility>

namespace zelvo::win32 {

// The IID of a COM interface type; specialised for each interface the backend asks for by type
// (a type without one does not compile).
template <class Interface>
const IID& interface_id() = delete;

// Holds one reference to a COM object and releases it when dropped.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Adopts a reference the caller already owns (no AddRef).
  static ComPtr adopt(T* raw) {
    ComPtr owner;
    owner.ptr_ = raw;
    return owner;
  }
  // Takes a new reference of its own.
  static ComPtr share(T* raw) {
    if (raw) raw->AddRef();
    return adopt(raw);
  }

  ComPtr(const ComPtr& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~ComPtr() { reset(); }

  void reset() {
    if (T* old = std::exchange(ptr_, nullptr)) old->Release();
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  // For out parameters: drops the current object and lets the callee store a new reference.
  T** put() {
    reset();
    return &ptr_;
  }

  // Asks the object for another of its interfaces; empty when it has none.
  template <class U>
  ComPtr<U> query() const {
    ComPtr<U> other;
    if (ptr_) ptr_->QueryInterface(interface_id<U>(), reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* ptr_ = nullptr;
};

// A wide string allocated by COM for the caller; freed with CoTaskMemFree.
class CoTaskString {
 public:
  CoTaskString() = default;
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  ~CoTaskString() { CoTaskMemFree(text_); }

  LPWSTR* put() {
    CoTaskMemFree(std::exchange(text_, nullptr));
    return &text_;
  }
  // The text, empty when COM gave none.
  std::wstring view() const { return text_ ? std::wstring(text_) : std::wstring(); }

 private:
  LPWSTR text_ = nullptr;
};

}  // namespace zelvo::win32
