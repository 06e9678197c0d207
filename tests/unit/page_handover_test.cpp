#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "command_table_harness.h"
#include "host/launcher_log.h"
#include "host/page_handover_commands.h"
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

// A desktop recording notifications and tray updates. Reminders in these cases are past due or a
// day away, so the alarms' threads never post.
class DesktopStandIn : public zelvo::shell::DesktopShell {
 public:
  std::vector<std::string> notified;
  std::vector<std::string> tooltips;
  zelvo::Result<void> init() override { return zelvo::success(); }
  zelvo::shell::BridgeTransport bridge_transport() const override { return {"null", "null"}; }
  zelvo::Result<void> create_main_window(const zelvo::shell::WindowDeclaration&, zelvo::shell::WebViewHooks) override {
    return zelvo::success();
  }
  void on_main_window_close(std::function<bool()>) override {}
  zelvo::Result<void> add_tray(zelvo::shell::TrayDeclaration) override { return zelvo::success(); }
  int run(std::function<zelvo::Result<void>()>) override { return 0; }
  zelvo::Result<void> run_outcome() const override { return zelvo::success(); }
  void request_exit(int) override {}
  void post(std::function<void()>) override { ADD_FAILURE() << "nothing was due"; }
  zelvo::shell::Window* find_window(const std::string&) override { return nullptr; }
  void show_error(const std::string&) override {}
  void update_tray(std::string tooltip, std::vector<zelvo::shell::TrayMenuItem>) override {
    tooltips.push_back(std::move(tooltip));
  }
  zelvo::Result<void> notify(const std::string& title, const std::string& body, std::function<void()>) override {
    notified.push_back(title + "|" + body);
    return zelvo::success();
  }
};

// The commands log what they show; an earlier suite's sink may be gone by now, so these tests log
// into one that lives as long as the program.
class NoLog : public zelvo::shell::LogSink {
 public:
  void append(const std::string&, std::string_view) override {}
};

class PageHandoverCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static NoLog sink;
    zelvo::host::start_log(sink, "unused.log");
  }

  zelvo::hosting::CommandResult run(const std::string& name, const nlohmann::json& args) {
    return commands.run(name, args);
  }
  static long long unix_ms(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  }

  DesktopStandIn desktop;
  zelvo::testing::CommandTableHarness commands{desktop};
  zelvo::host::TrayState& tray = commands.tray;
  std::vector<std::pair<bool, std::optional<std::chrono::minutes>>>& unloading_set = commands.unloading_set;
};

TEST_F(PageHandoverCommandsTest, ADueReminderIsShownOnceAndReportedOnceAcrossHandOvers) {
  const nlohmann::json reminders = {
      {"reminders",
       {{{"id", "ended"}, {"at", unix_ms(Clock::now() - 1min)}, {"title", "Zelvo\nVPN"}, {"text", "ended"}},
        {{"id", "later"}, {"at", unix_ms(Clock::now() + 24h)}, {"title", "Zelvo VPN"}, {"text", "tomorrow"}}}}};
  EXPECT_EQ(run("set_reminders", reminders).value(), (nlohmann::json{{"shown", {"ended"}}}));
  EXPECT_EQ(desktop.notified, std::vector<std::string>{"Zelvo VPN|ended"});
  EXPECT_EQ(run("set_reminders", reminders).value(), (nlohmann::json{{"shown", nlohmann::json::array()}}));
  EXPECT_EQ(run("take_shown_reminders", nullptr).value(), nlohmann::json::array());
  EXPECT_EQ(desktop.notified.size(), 1u);
}

TEST_F(PageHandoverCommandsTest, ATooltipWhoseTimeHasComeReplacesTheTraysAndKeepsTheLink) {
  tray.update("Zelvo VPN — 2 days left", "https://sub.example/1", std::nullopt);
  ASSERT_TRUE(run("set_tray_tooltips_ahead",
                  {{"tooltips",
                    {{{"from", unix_ms(Clock::now() - 1h)}, {"tooltip", "Zelvo VPN — 1 day left"}},
                     {{"from", unix_ms(Clock::now() + 24h)}, {"tooltip", "Zelvo VPN — ends today"}}}}})
                  .ok());
  EXPECT_EQ(desktop.tooltips, std::vector<std::string>{"Zelvo VPN — 1 day left"});
  EXPECT_EQ(tray.link(), "https://sub.example/1");
}

TEST_F(PageHandoverCommandsTest, TheUnloadingSettingReachesTheShell) {
  ASSERT_TRUE(run("set_tray_unloading", {{"enabled", true}, {"delay_minutes", 30}}).ok());
  ASSERT_TRUE(run("set_tray_unloading", {{"enabled", false}}).ok());
  ASSERT_EQ(unloading_set.size(), 2u);
  EXPECT_EQ(unloading_set[0], std::make_pair(true, std::optional(std::chrono::minutes(30))));
  EXPECT_EQ(unloading_set[1], std::make_pair(false, std::optional<std::chrono::minutes>()));
}

TEST_F(PageHandoverCommandsTest, ArgumentsOutsideTheirBoundsAreRefusedBeforeAnythingChanges) {
  const auto reminder = [](nlohmann::json patch) {
    nlohmann::json r = {{"id", "a"}, {"at", 1}, {"title", "t"}, {"text", "x"}};
    r.update(patch);
    return nlohmann::json{{"reminders", {r}}};
  };
  struct Case {
    const char* name;
    nlohmann::json args;
    const char* error_start;
  };
  const Case cases[] = {
      {"set_reminders", nullptr, "invalid args `reminders` for command `set_reminders`: missing field"},
      {"set_reminders", {{"reminders", "x"}}, "invalid args `reminders` for command `set_reminders`: invalid type"},
      {"set_reminders",
       {{"reminders", nlohmann::json::array({nlohmann::json::object()})}},
       "invalid args `id` for command `set_reminders`"},
      {"set_reminders", reminder({{"at", -5}}), "invalid args `at` for command `set_reminders`"},
      {"set_reminders", reminder({{"at", "soon"}}), "invalid args `at` for command `set_reminders`"},
      {"set_reminders", reminder({{"at", 253402300800000ULL}}),
       "invalid args `at` for command `set_reminders`: not a time"},
      {"set_reminders", reminder({{"id", std::string(129, 'i')}}),
       "invalid args `id` for command `set_reminders`: longer"},
      {"set_reminders", reminder({{"text", std::string(2049, 'x')}}),
       "invalid args `text` for command `set_reminders`: longer"},
      {"set_tray_tooltips_ahead", {{"tooltips", {{{"tooltip", "x"}}}}}, "invalid args `from` for command"},
      {"set_tray_unloading", {{"delay_minutes", 5}}, "invalid args `enabled` for command `set_tray_unloading`"},
      {"set_tray_unloading", {{"enabled", true}, {"delay_minutes", 0}}, "invalid args `delay_minutes`"},
      {"set_tray_unloading", {{"enabled", true}, {"delay_minutes", 1441}}, "invalid args `delay_minutes`"},
  };
  for (const Case& c : cases) {
    const zelvo::hosting::CommandResult refused = run(c.name, c.args);
    ASSERT_FALSE(refused.ok()) << c.name << " " << c.args.dump() << " was accepted";
    EXPECT_EQ(refused.kind(), zelvo::ErrorKind::invalid_arguments) << refused.error();
    EXPECT_EQ(refused.error().rfind(c.error_start, 0), 0u) << refused.error();
  }
  nlohmann::json many = nlohmann::json::array();
  for (int i = 0; i < 33; ++i) many.push_back({{"id", std::to_string(i)}, {"at", 1}, {"title", "t"}, {"text", "x"}});
  EXPECT_EQ(run("set_reminders", {{"reminders", many}}).error(),
            "invalid args `reminders` for command `set_reminders`: more than 32 entries");
  EXPECT_TRUE(desktop.notified.empty());
  EXPECT_TRUE(unloading_set.empty());
}

}  // namespace
