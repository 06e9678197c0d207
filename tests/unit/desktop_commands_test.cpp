/*
 * Drives the tray, clipboard and notification commands through the harness's whole command table
 * and checks what reaches the desktop. A call goes from the fixture's run to the table row and on
 * to DesktopStandIn, which stores the request in vectors instead of showing it. The tests then
 * compare those vectors, the command's answer and the shared TrayState. gtest builds a new fixture
 * for each test, so recordings and labels carry over between calls within a test but not between
 * tests.
 */
#include "host/desktop_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "command_table_harness.h"
#include "fake_shell.h"
#include "host/tray_state.h"
#include "hosting/utf8.h"

namespace {

using nlohmann::json;
using zelvo::Result;
using zelvo::hosting::CommandResult;
namespace shell = zelvo::shell;

// A desktop recording the clipboard, the tray's updates and the notifications it was asked for.
class DesktopStandIn : public shell::DesktopShell {
 public:
  std::vector<std::string> clipboard;
  // While one of these holds a text, the matching call fails with that text and records nothing;
  // empty means success.
  std::optional<std::string> clipboard_failure, notify_failure;
  struct TrayUpdate {
    std::string tooltip;
    std::vector<shell::TrayMenuItem> items;
  };
  std::vector<TrayUpdate> tray_updates;
  struct Notification {
    std::string title, body;
    // Kept so that a test can play the user's click later, after checking that showing the
    // notification did nothing to the window.
    std::function<void()> on_click;
  };
  std::vector<Notification> notifications;
  bool tray_host = true;
  zelvo::testing::FakeWindow window;

  Result<void> init() override { return zelvo::success(); }
  shell::BridgeTransport bridge_transport() const override { return {"null", "null"}; }
  Result<void> create_main_window(const shell::WindowDeclaration&, shell::WebViewHooks) override {
    return zelvo::success();
  }
  void on_main_window_close(std::function<bool()>) override {}
  Result<void> add_tray(shell::TrayDeclaration) override { return zelvo::success(); }
  int run(std::function<Result<void>()>) override { return 0; }
  Result<void> run_outcome() const override { return zelvo::success(); }
  void request_exit(int) override {}
  void post(std::function<void()> task) override { task(); }
  shell::Window* find_window(const std::string& label) override { return label == "main" ? &window : nullptr; }
  void show_error(const std::string&) override {}

  void update_tray(std::string tooltip, std::vector<shell::TrayMenuItem> items) override {
    tray_updates.push_back({std::move(tooltip), std::move(items)});
  }
  bool tray_host_present() override { return tray_host; }
  Result<void> copy_text(const std::string& text) override {
    if (clipboard_failure) return zelvo::failure(*clipboard_failure);
    clipboard.push_back(text);
    return zelvo::success();
  }
  Result<void> notify(const std::string& title, const std::string& body, std::function<void()> on_click) override {
    if (notify_failure) return zelvo::failure(*notify_failure);
    notifications.push_back({title, body, std::move(on_click)});
    return zelvo::success();
  }
};

using Items = std::vector<std::pair<std::string, std::string>>;
Items items_of(const std::vector<shell::TrayMenuItem>& items) {
  Items out;
  for (const auto& item : items) out.emplace_back(item.id, item.text);
  return out;
}

class DesktopCommandsTest : public ::testing::Test {
 protected:
  // The answer, or the argument refusal given before anything ran.
  CommandResult run(const std::string& name, const json& args = nullptr) { return commands_.run(name, args); }

  // Declared before the harness, which needs it alive for its whole life: members are destroyed in
  // reverse order, so the desktop goes last.
  DesktopStandIn desktop_;
  zelvo::testing::CommandTableHarness commands_{desktop_};
  zelvo::host::TrayState& tray_ = commands_.tray;
};

const Items kSpecifiedMenu{{"show", "Открыть Zelvo VPN"}, {"quit", "Закрыть Zelvo VPN"}};

TEST_F(DesktopCommandsTest, TrayStartsWithTheProductNameAndTheTwoItemsUntilThePageSpeaks) {
  EXPECT_EQ(tray_.tooltip(), "Zelvo VPN");
  EXPECT_EQ(items_of(tray_.menu_items()), kSpecifiedMenu);
  EXPECT_TRUE(tray_.link().empty());
}

// The cases form a sequence on one tray state, so their order matters: the third sets English
// labels, and the fourth, which gives none, still expects "Open Zelvo VPN". The link does not
// carry over like that: the fourth omits it and expects it empty, though the third had set one.
TEST_F(DesktopCommandsTest, TrayStateSetsTooltipAndACopyItemWhileThereIsALink) {
  struct Case {
    json args;
    std::string tooltip;
    Items items;
    std::string link;
  };
  const Case cases[] = {
      {{{"tooltip", "Zelvo VPN — активна, осталось 12 дней"}, {"link", "https://sub.example/u/1"}},
       "Zelvo VPN — активна, осталось 12 дней",
       {{"copy_link", "Копировать ссылку подписки"}, {"show", "Открыть Zelvo VPN"}, {"quit", "Закрыть Zelvo VPN"}},
       "https://sub.example/u/1"},
      // No link (signed out, or none fetched yet): the copy item goes.
      {{{"tooltip", "Zelvo VPN — истекла"}, {"link", nullptr}}, "Zelvo VPN — истекла", kSpecifiedMenu, ""},
      // English labels; a line break in a tooltip becomes a space; an empty label keeps the old text.
      {{{"tooltip", "Zelvo VPN\n— active"},
        {"link", "https://sub.example/u/2"},
        {"show_label", "Open Zelvo VPN"},
        {"copy_label", "Copy subscription link"},
        {"quit_label", ""}},
       "Zelvo VPN — active",
       {{"copy_link", "Copy subscription link"}, {"show", "Open Zelvo VPN"}, {"quit", "Закрыть Zelvo VPN"}},
       "https://sub.example/u/2"},
      // An empty tooltip falls back to the product name; labels given before stay.
      {{{"tooltip", ""}}, "Zelvo VPN", {{"show", "Open Zelvo VPN"}, {"quit", "Закрыть Zelvo VPN"}}, ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const CommandResult answer = run("set_tray_state", cases[i].args);
    ASSERT_TRUE(answer.ok()) << "case " << i << ": " << answer.error();
    EXPECT_EQ(*answer, json(nullptr));
    // Exactly one desktop update per command: after the case with index 2 the count must be 3.
    // Stopping here keeps back() from reading an earlier case's update.
    ASSERT_EQ(desktop_.tray_updates.size(), i + 1);
    EXPECT_EQ(desktop_.tray_updates.back().tooltip, cases[i].tooltip) << "case " << i;
    EXPECT_EQ(items_of(desktop_.tray_updates.back().items), cases[i].items) << "case " << i;
    EXPECT_EQ(tray_.link(), cases[i].link) << "case " << i;
  }
}

TEST_F(DesktopCommandsTest, TrayTextsTooLongAreCutAtACharacterAndTheRestOfTheUpdateApplies) {
  const std::string ellipsis = "…";
  struct Case {
    std::string name, text;
  };
  // Two-byte letters, four-byte emoji and plain letters, each crossing the 512-byte limit mid-character.
  const Case cases[] = {
      {"Cyrillic", "Zelvo VPN — " +
                       [] {
                         // Two bytes each, so 300 letters make 600 bytes, plus 14 for the prefix:
                         // 614 in all. With 3 bytes set aside for the ellipsis, 509 remain, and
                         // 509 - 14 = 495 is odd, so a plain byte cut would split a letter.
                         std::string state;
                         for (int i = 0; i < 300; ++i) state += "ж";
                         return state;
                       }()},
      {"emoji", "Zelvo VPN — x" +
                    [] {
                      std::string state;
                      // Four bytes each: 800 plus the 15-byte prefix is 815. Beside an ellipsis
                      // 509 - 15 = 494 bytes are left, which is 123 whole emoji and 2 bytes of the
                      // next.
                      for (int i = 0; i < 200; ++i) state += "😀";
                      return state;
                    }()},
      {"ASCII", std::string(600, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandResult answer =
        run("set_tray_state", {{"tooltip", c.text}, {"link", "https://sub.example/u/1"}, {"quit_label", c.text}});
    ASSERT_TRUE(answer.ok()) << answer.error();
    const std::string& tooltip = desktop_.tray_updates.back().tooltip;
    EXPECT_LE(tooltip.size(), 512u);
    // The ellipsis takes 3 bytes and the widest UTF-8 character 4, hence 7: sizes from 506 to 512
    // pass. Without this lower bound, a cut that dropped far too much text would go unnoticed.
    EXPECT_GT(tooltip.size(), 512u - 7);  // no more cut than one character and the ellipsis need
    EXPECT_TRUE(zelvo::hosting::is_valid_utf8(tooltip));
    ASSERT_TRUE(tooltip.ends_with(ellipsis));
    // What stands before the ellipsis must be an unchanged start of the input. The subtraction
    // cannot wrap, since the assertion above has shown that the ellipsis is there.
    EXPECT_TRUE(c.text.starts_with(tooltip.substr(0, tooltip.size() - ellipsis.size())));
    const Items items = items_of(desktop_.tray_updates.back().items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].first, "copy_link");
    // The quit label was given the same text as the tooltip, so equality shows that both are cut
    // by the same rule.
    EXPECT_EQ(items[2].second, tooltip);
  }
}

// The overlong texts sit one byte over their limits: 8193 for the link, 65537 for the clipboard
// text, 2049 for the notification body.
TEST_F(DesktopCommandsTest, RefusesWrongTypesAndOverlongTextsWithoutTouchingTheDesktop) {
  struct Case {
    const char* name;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {"set_tray_state", {{"tooltip", 5}}, "invalid args `tooltip` for command `set_tray_state`: "},
      {"set_tray_state",
       {{"tooltip", "t"}, {"link", std::string(8 * 1024 + 1, 'x')}},
       "invalid args `link` for command `set_tray_state`: longer than 8192 bytes"},
      {"copy_text", json::object(), "invalid args `text` for command `copy_text`: "},
      {"copy_text",
       {{"text", std::string(64 * 1024 + 1, 'x')}},
       "invalid args `text` for command `copy_text`: longer than 65536 bytes"},
      {"show_notification", {{"title", "t"}}, "invalid args `body` for command `show_notification`: "},
      {"show_notification",
       {{"title", "t"}, {"body", std::string(2049, 'x')}},
       "invalid args `body` for command `show_notification`: longer than 2048 bytes"},
  };
  for (const Case& c : cases) {
    const CommandResult answer = run(c.name, c.args);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.kind(), zelvo::ErrorKind::invalid_arguments) << answer.error();
    // Compares just the beginning, as long as the expected text. Entries that end in a colon and a
    // space leave the rest of the message, which describes the type error, open.
    EXPECT_EQ(answer.error().substr(0, c.error.size()), c.error) << answer.error();
  }
  // Checked after the loop, so one stray request from any case fails the test. The refused link
  // came with a valid tooltip, so this also shows that one bad argument stops the whole update.
  EXPECT_TRUE(desktop_.tray_updates.empty());
  EXPECT_TRUE(desktop_.clipboard.empty());
  EXPECT_TRUE(desktop_.notifications.empty());
}

TEST_F(DesktopCommandsTest, CopyTextReachesTheClipboardOrSaysWhyNot) {
  ASSERT_TRUE(run("copy_text", {{"text", "https://sub.example/u/1 ✓"}}).ok());
  EXPECT_EQ(desktop_.clipboard, std::vector<std::string>{"https://sub.example/u/1 ✓"});
  desktop_.clipboard_failure = "OpenClipboard failed: Access is denied.";
  const CommandResult refused = run("copy_text", {{"text", "x"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "copy failed: OpenClipboard failed: Access is denied.");
}

TEST_F(DesktopCommandsTest, NotificationIsShownAndItsClickBringsTheWindowForward) {
  ASSERT_TRUE(run("show_notification", {{"title", "Zelvo VPN\n"}, {"body", "Подписка закончится через 3 дня"}}).ok());
  ASSERT_EQ(desktop_.notifications.size(), 1u);
  // The trailing line break becomes a space and is not trimmed.
  EXPECT_EQ(desktop_.notifications[0].title, "Zelvo VPN ");
  EXPECT_EQ(desktop_.notifications[0].body, "Подписка закончится через 3 дня");
  EXPECT_TRUE(desktop_.window.calls.empty());
  desktop_.notifications[0].on_click();
  EXPECT_EQ(desktop_.window.calls, (std::vector<std::string>{"unminimize", "show", "present"}));

  desktop_.notify_failure = "Notify failed: The name is not activatable";
  const CommandResult refused = run("show_notification", {{"title", "t"}, {"body", "b"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "notification failed: Notify failed: The name is not activatable");
}

// One harness serves both rounds, so the second answer would be wrong if the command kept the
// first instead of asking the desktop again.
TEST_F(DesktopCommandsTest, TrayAvailabilityFollowsTheDesktop) {
  for (bool present : {true, false}) {
    desktop_.tray_host = present;
    const CommandResult answer = run("get_tray_available");
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, json(present));
  }
}

}  // namespace
