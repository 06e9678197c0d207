// What an operation that can fail gives back: its value, or the text that says why it failed.
// The one error convention of the host and the shell: a failure is a reason meant for a person
// (log, status line, report), never an exception, except where argument reading builds the page's
// exact refusal text.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zelvo {

struct Failure {
  std::string reason;
};

inline Failure failure(std::string reason) { return Failure{std::move(reason)}; }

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

 private:
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : reason_(std::move(failure.reason)) {}

  bool ok() const { return !reason_; }
  explicit operator bool() const { return ok(); }
  // Only when !ok().
  const std::string& error() const { return *reason_; }

 private:
  std::optional<std::string> reason_;
};

inline Result<void> success() { return {}; }

}  // namespace zelvo
