#include "host/wall_clock_alarm.h"

#include <utility>

namespace zelvo::host {

namespace {
// The thread looks at the clock again at least this often, should a platform's wait not follow a
// clock set forward or a resume from sleep.
constexpr auto kLongestWait = std::chrono::minutes(10);
}  // namespace

WallClockAlarm::WallClockAlarm(shell::EventLoop& loop) : loop_(loop), thread_([this] { wait_loop(); }) {}

WallClockAlarm::~WallClockAlarm() {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->alive = false;
  }
  shared_->changed.notify_all();
  thread_.join();
}

void WallClockAlarm::set(Clock::time_point when, std::function<void()> task) {
  task_ = std::move(task);
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->when = when;
    ++shared_->generation;
  }
  shared_->changed.notify_all();
}

void WallClockAlarm::clear() {
  task_ = nullptr;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->when.reset();
    ++shared_->generation;
  }
  shared_->changed.notify_all();
}

void WallClockAlarm::wait_loop() {
  std::unique_lock lock(shared_->mutex);
  while (!shared_->stopping) {
    if (!shared_->when) {
      shared_->changed.wait(lock);
      continue;
    }
    const Clock::time_point when = *shared_->when;
    if (Clock::now() < when) {
      shared_->changed.wait_until(lock, std::min(when, Clock::now() + kLongestWait));
      continue;
    }
    shared_->when.reset();
    const std::uint64_t generation = shared_->generation;
    // The task runs on the main thread, and only if nothing re-armed or ended the alarm meanwhile.
    loop_.post([weak = std::weak_ptr<Shared>(shared_), generation, this] {
      const auto shared = weak.lock();
      if (!shared) return;
      {
        const std::lock_guard guard(shared->mutex);
        if (!shared->alive || shared->generation != generation) return;
      }
      if (auto task = std::move(task_)) task();
    });
  }
}

}  // namespace zelvo::host
