// What an operation that can fail gives back: its value, or why it failed: a kind that callers decide
// on and a text meant for a person (log, status line, report). The one error convention of the host
// and the shell; a failure is never an exception.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zelvo {

// What a caller may tell failures apart by; the text is for people and may change.
enum class ErrorKind {
  failed,             // anything without a kind of its own
  not_allowed,        // the caller may not run this command
  not_found,          // no such command
  invalid_arguments,  // the command's arguments do not fit its shape
  unreadable_call,    // the call itself could not be read
  update_refused,     // a release that does not verify: never offered by another road
  too_large,          // over a size limit
  no_handler,         // no application is registered to open the file or link
  runtime_missing,    // a system component the program needs is not installed (the web view's runtime)
  origins_refused,    // a service origin list that does not verify or is not newer
  proxy_refused,      // a proxy address that is not one the launcher can use
};

struct Failure {
  std::string reason;
  ErrorKind kind = ErrorKind::failed;
};

inline Failure failure(std::string reason, ErrorKind kind = ErrorKind::failed) {
  return Failure{std::move(reason), kind};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only when !ok().
  const std::string& error() const { return std::get<1>(state_).reason; }
  ErrorKind kind() const { return std::get<1>(state_).kind; }
  const Failure& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)) {}

  bool ok() const { return !failure_; }
  explicit operator bool() const { return ok(); }
  // Only when !ok().
  const std::string& error() const { return failure_->reason; }
  ErrorKind kind() const { return failure_->kind; }
  const Failure& failure() const { return *failure_; }

 private:
  std::optional<Failure> failure_;
};

inline Result<void> success() { return {}; }

}  // namespace zelvo
