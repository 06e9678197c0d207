#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "host/reminder_schedule.h"
#include "host/tray_tooltip_schedule.h"
#include "host/wall_clock_alarm.h"

namespace {

using namespace std::chrono_literals;
using zelvo::host::LaterTooltip;
using zelvo::host::Reminder;
using zelvo::host::ReminderSchedule;
using zelvo::host::TrayTooltipSchedule;
using zelvo::host::WallClockAlarm;
using Clock = std::chrono::system_clock;

const Clock::time_point kNoon = Clock::time_point(1'800'000'000'000ms);

std::vector<std::string> ids(const std::vector<Reminder>& reminders) {
  std::vector<std::string> out;
  for (const Reminder& r : reminders) out.push_back(r.id);
  return out;
}

TEST(ReminderScheduleTest, ShowsEachReminderWhenDueOnceAndReportsItOnce) {
  ReminderSchedule schedule;
  schedule.replace({{"ended", kNoon + 2h, "t", "x"}, {"day1", kNoon + 1h, "t", "x"}, {"day3", kNoon - 1h, "t", "x"}});
  EXPECT_EQ(schedule.next_due(), kNoon - 1h);
  EXPECT_EQ(ids(schedule.take_due(kNoon)), std::vector<std::string>{"day3"});
  EXPECT_EQ(schedule.next_due(), kNoon + 1h);
  EXPECT_EQ(ids(schedule.take_due(kNoon + 3h)), (std::vector<std::string>{"day1", "ended"}));
  EXPECT_EQ(schedule.next_due(), std::nullopt);
  EXPECT_EQ(schedule.take_shown(), (std::vector<std::string>{"day3", "day1", "ended"}));
  EXPECT_TRUE(schedule.take_shown().empty());

  // The page, loaded again, hands over what it still holds: what the host showed stays shown.
  schedule.replace({{"day1", kNoon + 1h, "t", "x"}, {"next", kNoon + 30h, "t", "x"}});
  EXPECT_TRUE(schedule.take_due(kNoon + 4h).empty());
  EXPECT_EQ(schedule.next_due(), kNoon + 30h);
}

TEST(ReminderScheduleTest, AHandOverReplacesTheHeldRemindersAndOneIdTwiceShowsOnce) {
  ReminderSchedule schedule;
  schedule.replace({{"a", kNoon, "t", "x"}});
  schedule.replace({{"b", kNoon, "t", "x"}, {"b", kNoon, "t", "x"}});
  EXPECT_EQ(ids(schedule.take_due(kNoon)), std::vector<std::string>{"b"});
  schedule.replace({});
  EXPECT_EQ(schedule.next_due(), std::nullopt);
}

TEST(TrayTooltipScheduleTest, TheLatestTooltipWhoseTimeHasComeApplies) {
  TrayTooltipSchedule schedule;
  EXPECT_EQ(schedule.take_current(kNoon), std::nullopt);
  schedule.replace({{kNoon + 36h, "1 day left"}, {kNoon + 12h, "2 days left"}, {kNoon + 60h, "ends today"}});
  EXPECT_EQ(schedule.take_current(kNoon), std::nullopt);
  EXPECT_EQ(schedule.next_change(), kNoon + 12h);
  EXPECT_EQ(schedule.take_current(kNoon + 12h), "2 days left");
  EXPECT_EQ(schedule.take_current(kNoon + 13h), std::nullopt);
  // Asleep over two midnights: the figure of today, not of the day missed.
  EXPECT_EQ(schedule.take_current(kNoon + 61h), "ends today");
  EXPECT_EQ(schedule.next_change(), std::nullopt);
}

// A loop whose posted tasks run when the test drains them, from any thread.
class QueueLoop : public zelvo::shell::EventLoop {
 public:
  void request_exit(int) override {}
  void post(std::function<void()> task) override {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    posted_.notify_all();
  }
  // Runs what was posted within `wait`; false when nothing came.
  bool run_posted(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!posted_.wait_for(lock, wait, [this] { return !tasks_.empty(); })) return false;
    auto tasks = std::move(tasks_);
    lock.unlock();
    for (auto& task : tasks) task();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

TEST(WallClockAlarmTest, RingsOnTheMainLoopOnceTheTimeHasComeAndNotAfterBeingReset) {
  QueueLoop loop;
  WallClockAlarm alarm(loop);
  int rung = 0;
  alarm.set(Clock::now() + 50ms, [&] { ++rung; });
  ASSERT_TRUE(loop.run_posted(10s));
  EXPECT_EQ(rung, 1);

  // Re-set before it rings: only the new task runs. Cleared: nothing runs.
  alarm.set(Clock::now() + 1h, [&] { rung += 100; });
  alarm.set(Clock::now() - 1s, [&] { rung += 10; });
  ASSERT_TRUE(loop.run_posted(10s));
  EXPECT_EQ(rung, 11);
  alarm.set(Clock::now() + 30ms, [&] { rung += 100; });
  alarm.clear();
  loop.run_posted(200ms);
  EXPECT_EQ(rung, 11);
}

TEST(WallClockAlarmTest, ATaskPostedBeforeTheAlarmEndsDoesNotRunAfterIt) {
  QueueLoop loop;
  int rung = 0;
  {
    WallClockAlarm alarm(loop);
    alarm.set(Clock::now() - 1s, [&] { ++rung; });
    std::this_thread::sleep_for(100ms);  // let the thread post
  }
  loop.run_posted(100ms);
  EXPECT_EQ(rung, 0);
}

}  // namespace
