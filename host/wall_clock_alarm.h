// One alarm at a time of day, fired on the main thread. A thread of its own sleeps until the time
// (by the wall clock, so a suspended machine or a changed clock still rings on time) and posts the
// task to the loop: while nothing is due the program has no timer waking its main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "shell/shell.h"

namespace zelvo::host {

class WallClockAlarm {
 public:
  using Clock = std::chrono::system_clock;

  explicit WallClockAlarm(shell::EventLoop& loop);
  // Stops the thread; a task already posted does not run.
  ~WallClockAlarm();
  WallClockAlarm(const WallClockAlarm&) = delete;
  WallClockAlarm& operator=(const WallClockAlarm&) = delete;

  // Runs `task` on the main thread once `when` has come (at once when it has passed), replacing
  // any earlier setting. Main thread only.
  void set(Clock::time_point when, std::function<void()> task);
  void clear();

 private:
  // What the thread and the posted tasks share; the posted task checks it is still the armed one.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Clock::time_point> when;
    std::uint64_t generation = 0;
    bool stopping = false;
    bool alive = true;  // main thread only
  };
  void wait_loop();

  shell::EventLoop& loop_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::function<void()> task_;  // main thread only
  std::thread thread_;
};

}  // namespace zelvo::host
