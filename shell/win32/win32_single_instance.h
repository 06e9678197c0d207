// One instance per user on Windows: a named mutex "<identifier>-sim" and a hidden message window
// (class "<identifier>-sic", title "<identifier>-siw") that takes the hand-over as WM_COPYDATA with
// the tag 1542 and the UTF-8 payload.
#pragma once

#include <windows.h>

#include <string>

#include "shell/single_instance.h"
#include "shell/win32/win32_handles.h"

namespace zelvo::win32 {

class NamedMutexInstanceGuard final : public shell::SingleInstanceGuard {
 public:
  explicit NamedMutexInstanceGuard(const std::string& identifier);
  // Releases the mutex and destroys the message window.
  ~NamedMutexInstanceGuard() override;
  NamedMutexInstanceGuard(const NamedMutexInstanceGuard&) = delete;
  NamedMutexInstanceGuard& operator=(const NamedMutexInstanceGuard&) = delete;

  // A second launch sends its payload and waits until the first instance has handled it.
  Role acquire(std::string_view payload, HandOver on_hand_over) override;

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::wstring mutex_name_, class_name_, window_title_;
  OwnedKernelHandle mutex_;
  bool class_registered_ = false;
  HWND window_ = nullptr;
  HandOver on_hand_over_;
};

}  // namespace zelvo::win32
