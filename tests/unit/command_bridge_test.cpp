/*
 * Sends JSON messages through a CommandBridge and checks what comes back: an answer, a refusal
 * with its exact text, or silence with a note on standard error. The fixture joins the bridge to
 * the command table over fake desktop services, with a clock the tests move by hand and an updater
 * that finishes when told to. Each message gets a recorder that counts its answers, and all
 * recorders of a test write to one log that shows their order. The last two tests go past the
 * bridge to the host commands.
 */
#include "hosting/command_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_table_harness.h"
#include "fake_shell.h"
#include "host/host_commands.h"
#include "host/update/update_runner.h"
#include "hosting/app_identity.h"
#include "zelvo_build_settings.h"

namespace {

using nlohmann::json;
using zelvo::hosting::BridgeCaller;
using zelvo::hosting::CommandBridge;

// The key every accepted message has to carry. The tests vary it by length, content and JSON type,
// so the comparison has to be exact.
constexpr const char kKey[] = "0123456789abcdef0123456789abcdef";
// The page of this build's web view.
const BridgeCaller kMainPage{"main", zelvo::hosting::kAppOrigin};

// Records the answer, and appends "<label>:<answer>" to a shared log to show the order of answers.
class RecordingResponder {
 public:
  RecordingResponder(std::string label, std::vector<std::string>& log) : label_(std::move(label)), log_(log) {}
  // Parsing throws on a malformed answer, which fails the test. One of resolved and rejected is
  // filled per answer, and the count shows a second answer that would otherwise just overwrite the
  // first.
  void receive(const std::string& answer_json) {
    ++answers;
    answer = json::parse(answer_json);
    if (answer["ok"] == true) {
      resolved = answer["value"];
      // Values are logged as JSON, so a string keeps its quotes there, while a refusal is logged
      // as plain text.
      log_.push_back(label_ + ":" + resolved->dump());
    } else {
      rejected = answer["error"].get<std::string>();
      log_.push_back(label_ + ":" + *rejected);
    }
  }
  int answers = 0;
  json answer;  // the whole answer, id included
  std::optional<json> resolved;
  std::optional<std::string> rejected;

 private:
  std::string label_;
  std::vector<std::string>& log_;
};

// The transport's reply for one call: hands the answer text to the recorder it shares.
class RecordingReply : public zelvo::shell::BridgeReply {
 public:
  // The reply holds its own reference to the recorder. Once the bridge destroys the reply, the
  // test's reference is the only one left, and the use_count checks rely on that.
  explicit RecordingReply(std::shared_ptr<RecordingResponder> recorder) : recorder_(std::move(recorder)) {}
  void send(std::string answer_json) override { recorder_->receive(answer_json); }

 private:
  std::shared_ptr<RecordingResponder> recorder_;
};

// Holds the update open until the test lets it fail.
class PendingUpdateRunner : public zelvo::host::UpdateRunner {
 public:
  // Stores the callback and returns without calling it, which leaves the command unanswered until
  // fail runs.
  void start(std::string url, zelvo::host::update::ReleaseClaim claim,
             std::function<void(zelvo::Result<void>)> done) override {
    started_url = std::move(url);
    started_claim = std::move(claim);
    answer = std::move(done);
  }
  zelvo::host::UpdateProgress progress() const override { return current; }
  // Needs an earlier start, since calling an empty std::function throws. The callback is kept
  // afterwards, so a test can report a failure twice.
  void fail(std::string error) { answer(zelvo::failure(std::move(error))); }
  std::string started_url;
  zelvo::host::update::ReleaseClaim started_claim;
  std::function<void(zelvo::Result<void>)> answer;
  zelvo::host::UpdateProgress current;
};

// Members are built in the order they are declared: the desktop and the updater come before the
// table that uses them, and the table before the bridge. The references are short names for fakes
// owned by the harness and the desktop. Every test gets a new fixture, so ids, log and clock start
// afresh.
class CommandBridgeTest : public ::testing::Test {
 protected:
  // Delivers a message exactly as given, with no key or id added, and returns the recorder.
  // Whatever the bridge answers at once is already in it.
  std::shared_ptr<RecordingResponder> send(const json& message, const BridgeCaller& caller = kMainPage,
                                           std::string label = "call") {
    auto responder = std::make_shared<RecordingResponder>(std::move(label), log_);
    bridge_.handle(message.dump(), caller, std::make_unique<RecordingReply>(responder));
    return responder;
  }
  std::shared_ptr<RecordingResponder> call(const std::string& cmd, std::optional<json> args = std::nullopt,
                                           const BridgeCaller& caller = kMainPage) {
    // Ids count from 1 within a test and go up with each use of this helper; messages passed to
    // send directly use none.
    json message{{"id", ++last_id_}, {"key", kKey}, {"cmd", cmd}};
    // Without arguments the "args" key is left out altogether, which is a different message from
    // one with an empty object or null.
    if (args) message["args"] = *args;
    return send(message, caller, cmd);
  }

  zelvo::testing::FakeDesktop desktop_;
  PendingUpdateRunner updater_;
  zelvo::testing::CommandTableHarness commands_{desktop_, &updater_};
  zelvo::testing::FakeWindow& window_ = desktop_.window;
  zelvo::testing::FakeUrlOpener& opener_ = commands_.opener;
  zelvo::testing::FakeAutostart& autostart_ = commands_.autostart;
  std::shared_ptr<std::atomic<bool>>& flag_ = commands_.minimize_to_tray;
  // Stands still unless a test moves it. The bridge reads it through the lambda at each look at
  // the clock, so a change takes effect with the next message.
  zelvo::hosting::CommandBridge::Clock::time_point now_{};
  CommandBridge bridge_{kKey, commands_.table, [this] { return now_; }};
  std::vector<std::string> log_;
  int last_id_ = 0;
};

TEST_F(CommandBridgeTest, CallsWithoutTheRunKeyAreDroppedUnansweredWithANoteNamingNeitherKey) {
  // As long as the real key, so a check of length alone would let it through.
  const std::string wrong_key = "fedcba9876543210fedcba9876543210";
  // The other cases are a missing key, the first 16 characters, one character too many, null, a
  // number, and an array that holds the right key but is no object.
  const json messages[] = {
      {{"cmd", "get_autostart"}},
      {{"key", wrong_key}, {"cmd", "get_autostart"}},
      {{"key", std::string(kKey).substr(0, 16)}, {"cmd", "get_autostart"}},
      {{"key", std::string(kKey) + "0"}, {"cmd", "get_autostart"}},
      {{"key", nullptr}, {"cmd", "get_autostart"}},
      {{"key", 12345}, {"cmd", "get_autostart"}},
      json::array({kKey, "get_autostart"}),
  };
  for (const json& message : messages) {
    SCOPED_TRACE(message.dump());
    now_ += std::chrono::seconds(2);  // past the pause between notes
    ::testing::internal::CaptureStderr();
    auto responder = send(message);
    const std::string note = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(responder->answers, 0);
    // With no answer coming, the reply has to be released as well, or each dropped call would
    // leave one behind.
    EXPECT_EQ(responder.use_count(), 1) << "the bridge kept the responder";
    // The program's own diagnostics share one prefix on standard error.
    EXPECT_EQ(note.rfind("zelvo-vpn: ", 0), 0u) << note;
    EXPECT_NE(note.find("key"), std::string::npos);
    // Standard error may end up in a log, so neither the real key nor the one that was tried may
    // appear there.
    EXPECT_EQ(note.find(kKey), std::string::npos);
    EXPECT_EQ(note.find(wrong_key), std::string::npos);
  }

  ::testing::internal::CaptureStderr();
  auto responder = std::make_shared<RecordingResponder>("not json", log_);
  // Text cut off before the key's value shows no valid key, so it is dropped like the others and
  // gets no refusal.
  bridge_.handle("{\"key\":", kMainPage, std::make_unique<RecordingReply>(responder));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(responder->answers, 0);
}

TEST_F(CommandBridgeTest, EveryAnswerNamesItsCallsIdWhateverItsOrder) {
  const auto first = call("get_minimize_to_tray");
  const auto second = call("nope");
  EXPECT_EQ(first->answer, (json{{"id", 1}, {"ok", true}, {"value", true}}));
  EXPECT_EQ(second->answer,
            (json{{"id", 2}, {"ok", false}, {"code", "not_found"}, {"error", "Command nope not found"}}));
  // A host command held open answers after calls that arrived later.
  const auto update = call("download_and_run_update", json{{"url", "https://x/s.exe"}});
  // The update took id 3 and is still open, so this call with id 4 is answered first. The failure
  // below then has to reach the update's own reply, with its id.
  const auto later = call("get_autostart");
  EXPECT_EQ(later->answer["id"], 4);
  updater_.fail("boom");
  EXPECT_EQ(update->answer["id"], 3);
}

TEST_F(CommandBridgeTest, RefusesWithTheExactTexts) {
  struct Case {
    std::string cmd;
    std::optional<json> args;
    BridgeCaller caller;
    std::string rejection;
  };
  // Each of these callers has one half right, the origin or the window name, so the rows that use
  // them show that both are required.
  const BridgeCaller other_window{"settings", zelvo::hosting::kAppOrigin};
  const BridgeCaller other_origin{"main", "https://evil.example"};
  // The rows follow the reasons for a refusal. A plugin name without a row and any call from a
  // caller not covered get the ACL text, host commands included. An unknown plain name is "not
  // found", even if it differs by letter case or a trailing space. Arguments are then checked for
  // presence and exact JSON type: 1 does not pass for true, nor 1.5 or -1 for an unsigned size.
  const Case cases[] = {
      // Platform operations outside the capability.
      {"plugin:window|hide", json::object(), kMainPage, "Command plugin:window|hide not allowed by ACL"},
      {"plugin:window|set_title", json{{"value", "x"}}, kMainPage,
       "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:webview|set_zoom", json{{"value", 2}}, kMainPage, "Command plugin:webview|set_zoom not allowed by ACL"},
      {"plugin:opener|open_path", json{{"path", "/etc"}}, kMainPage,
       "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:nothing|at_all", std::nullopt, kMainPage, "Command plugin:nothing|at_all not allowed by ACL"},
      // Granted operations and host commands, but from a caller the capability does not cover.
      {"plugin:app|version", std::nullopt, other_window, "Command plugin:app|version not allowed by ACL"},
      {"plugin:app|version", std::nullopt, other_origin, "Command plugin:app|version not allowed by ACL"},
      {"get_autostart", std::nullopt, other_origin, "Command get_autostart not allowed by ACL"},
      // Unknown names, matched exactly.
      {"nope", std::nullopt, kMainPage, "Command nope not found"},
      {"Get_Autostart", std::nullopt, kMainPage, "Command Get_Autostart not found"},
      {"get_autostart ", std::nullopt, kMainPage, "Command get_autostart  not found"},
      // Argument errors: missing key, wrong JSON type.
      {"set_autostart", std::nullopt, kMainPage,
       "invalid args `enabled` for command `set_autostart`: command set_autostart missing required key enabled"},
      {"set_autostart", json{{"Enabled", true}}, kMainPage,
       "invalid args `enabled` for command `set_autostart`: command set_autostart missing required key enabled"},
      {"set_autostart", json{{"enabled", "yes"}}, kMainPage,
       "invalid args `enabled` for command `set_autostart`: invalid type: string \"yes\", expected a boolean"},
      {"set_minimize_to_tray", json{{"enabled", 1}}, kMainPage,
       "invalid args `enabled` for command `set_minimize_to_tray`: invalid type: integer `1`, expected a boolean"},
      {"set_minimize_to_tray", json{{"enabled", nullptr}}, kMainPage,
       "invalid args `enabled` for command `set_minimize_to_tray`: invalid type: null, expected a boolean"},
      {"set_minimize_to_tray", json{{"enabled", json::array()}}, kMainPage,
       "invalid args `enabled` for command `set_minimize_to_tray`: invalid type: sequence, expected a boolean"},
      {"download_and_run_update", json::object(), kMainPage,
       "invalid args `url` for command `download_and_run_update`: command download_and_run_update missing required "
       "key url"},
      {"download_and_run_update", json{{"url", 5}}, kMainPage,
       "invalid args `url` for command `download_and_run_update`: invalid type: integer `5`, expected a string"},
      {"download_and_run_update", json{{"url", "https://x/setup.exe"}, {"signature", false}}, kMainPage,
       "invalid args `signature` for command `download_and_run_update`: invalid type: boolean `false`, expected a "
       "string"},
      {"download_and_run_update", json{{"url", "https://x/setup.exe"}, {"size", "12"}}, kMainPage,
       "invalid args `size` for command `download_and_run_update`: invalid type: string \"12\", expected u64"},
      {"download_and_run_update", json{{"url", "https://x/setup.exe"}, {"size", -1}}, kMainPage,
       "invalid args `size` for command `download_and_run_update`: invalid type: integer `-1`, expected u64"},
      {"download_and_run_update", json{{"url", "https://x/setup.exe"}, {"size", 1.5}}, kMainPage,
       "invalid args `size` for command `download_and_run_update`: invalid type: floating point `1.5`, expected u64"},
      {"download_and_run_update", json{{"url", "https://x/setup.exe"}, {"version", 5}}, kMainPage,
       "invalid args `version` for command `download_and_run_update`: invalid type: integer `5`, expected a string"},
      {"plugin:opener|open_url", json::object(), kMainPage,
       "invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url missing required key "
       "url"},
      {"plugin:opener|open_url", json{{"url", json{{"href", "https://x"}}}}, kMainPage,
       "invalid args `url` for command `plugin:opener|open_url`: invalid type: map, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd + " " + (c.args ? c.args->dump() : "(no args)"));
    auto responder = call(c.cmd, c.args, c.caller);
    ASSERT_EQ(responder->answers, 1);
    // The optional equals the text only if it holds a value, so a call that succeeded fails here
    // too.
    EXPECT_EQ(responder->rejected, c.rejection);
  }
  // None of the refused calls may have reached its handler's effect: no window call, opened
  // address, autostart entry or started update.
  EXPECT_TRUE(window_.calls.empty()) << "a refused call changed the window";
  EXPECT_TRUE(opener_.opened.empty());
  EXPECT_FALSE(autostart_.entry.has_value());
  EXPECT_TRUE(updater_.started_url.empty());
}

TEST_F(CommandBridgeTest, AnswersGrantedCallsAndIgnoresUnexpectedKeys) {
  struct Case {
    std::string cmd;
    std::optional<json> args;
    json result;
  };
  // Keys a command does not take are skipped without a look at their type: "enabled" may be the
  // string "no" for get_minimize_to_tray, while set_minimize_to_tray insists on a boolean.
  const Case cases[] = {
      {"get_minimize_to_tray", std::nullopt, true},
      {"get_minimize_to_tray", json{{"unrelated", 1}, {"enabled", "no"}}, true},
      {"get_autostart", json::object(), false},
      {"plugin:app|version", std::nullopt, "5.0.0"},
      {"plugin:app|name", json{{"extra", true}}, "Zelvo VPN"},
      {"plugin:window|inner_size", std::nullopt, json{{"width", 900}, {"height", 680}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    auto responder = call(c.cmd, c.args);
    ASSERT_EQ(responder->answers, 1);
    EXPECT_EQ(responder->resolved, c.result);
  }
}

TEST_F(CommandBridgeTest, SettingsCommandsChangeTheFlagAndTheAutostartEntry) {
  // A command with nothing to return resolves to JSON null. That differs from an empty optional,
  // so the comparison also proves that the call was answered.
  EXPECT_EQ(call("set_minimize_to_tray", json{{"enabled", false}, {"other", 1}})->resolved, json(nullptr));
  EXPECT_FALSE(flag_->load());
  EXPECT_EQ(call("get_minimize_to_tray")->resolved, json(false));

  EXPECT_EQ(call("set_autostart", json{{"enabled", true}})->resolved, json(nullptr));
  // The path holds a space and has to arrive at the autostart service unchanged and unquoted.
  EXPECT_EQ(autostart_.entry, "/opt/Zelvo VPN/zelvo-vpn");
  EXPECT_EQ(call("get_autostart")->resolved, json(true));
  EXPECT_EQ(call("set_autostart", json{{"enabled", false}})->resolved, json(nullptr));
  EXPECT_EQ(call("get_autostart")->resolved, json(false));

  // An error from the service below reaches the page word for word.
  autostart_.failure = "autostart folder create failed: Permission denied";
  EXPECT_EQ(call("set_autostart", json{{"enabled", true}})->rejected,
            "autostart folder create failed: Permission denied");
}

TEST_F(CommandBridgeTest, OtherCallsAreAnsweredWhileTheUpdateIsOutstanding) {
  auto update = call("download_and_run_update", json{{"url", "https://dl.example/setup.exe"},
                                                     {"version", "5.1.0"},
                                                     {"size", 2048},
                                                     {"sha256", std::string(64, 'a')},
                                                     {"signature", "c2ln"},
                                                     {"channel", "beta"}});
  EXPECT_EQ(updater_.started_url, "https://dl.example/setup.exe");
  EXPECT_EQ(updater_.started_claim.version, "5.1.0");
  EXPECT_EQ(updater_.started_claim.size, 2048u);
  EXPECT_EQ(updater_.started_claim.sha256, std::string(64, 'a'));
  EXPECT_EQ(updater_.started_claim.signature, "c2ln");
  // Claim fields missing from the arguments stay unset instead of becoming empty strings, so
  // missing and empty can be told apart.
  EXPECT_EQ(updater_.started_claim.product, std::nullopt);
  EXPECT_EQ(updater_.started_claim.platform, std::nullopt);
  EXPECT_EQ(updater_.started_claim.channel, "beta");
  auto flag = call("get_minimize_to_tray");
  auto version = call("plugin:app|version");
  auto unknown = call("nope");
  // Three later calls were answered in the order they came, refusal included, and the open update
  // has no entry among them.
  EXPECT_EQ(log_, (std::vector<std::string>{"get_minimize_to_tray:true", "plugin:app|version:\"5.0.0\"",
                                            "nope:Command nope not found"}));
  EXPECT_EQ(update->answers, 0);
  // The last field is the package path. While it is empty the answer has no "package" key at all,
  // as the expected JSON below shows; the next state sets it and the key appears.
  updater_.current = {zelvo::host::UpdateProgress::Phase::Downloading, 1024, 2048, true, ""};
  EXPECT_EQ(call("get_update_progress")->resolved,
            (json{{"phase", "downloading"}, {"received", 1024}, {"total", 2048}, {"verified", true}}));
  // A package no application could open is named, for the page to show in its folder.
  updater_.current = {zelvo::host::UpdateProgress::Phase::Idle, 2048, 2048, true,
                      "/run/user/1000/zelvo-vpn-update.deb"};
  EXPECT_EQ(call("get_update_progress")->resolved, (json{{"phase", "idle"},
                                                         {"received", 2048},
                                                         {"total", 2048},
                                                         {"verified", true},
                                                         {"package", "/run/user/1000/zelvo-vpn-update.deb"}}));
  EXPECT_EQ(call("get_platform")->resolved, json(zelvo::build::kReleasePlatform));

  updater_.fail("download HTTP 404");
  EXPECT_EQ(update->rejected, "download HTTP 404");
  // A second failure report for the same call is not a second answer.
  updater_.fail("late");
  EXPECT_EQ(update->answers, 1);
  EXPECT_EQ(call("get_autostart")->resolved, json(false));
}

// What JavaScript strings may hold and strict JSON may not: the call is refused, not left hanging.
TEST_F(CommandBridgeTest, ACallWithTheKeyThatCannotBeReadIsRefusedWithWhy) {
  // The messages are written out as text, because the JSON library would refuse to dump invalid
  // UTF-8 and could not produce a lone surrogate escape.
  const std::string key = std::string("\"key\":\"") + kKey + "\"";
  const struct {
    std::string text;
    // A part of the expected reason; the fixed beginning of the refusal is checked separately.
    std::string why;
  } cases[] = {
      {"{\"id\":7," + key + ",\"cmd\":\"get_autostart\",\"args\":{\"x\":\"\\ud800\"}}", "not valid Unicode"},
      {"{\"id\":7," + key + ",\"cmd\":\"get_autostart\",\"args\":{\"x\":\"a\\udc00b\\ud83d\"}}", "not valid Unicode"},
      {"{\"id\":7," + key + ",\"cmd\":\"get_autostart\",\"args\":{\"x\":\"\xff\"}}", "not valid Unicode"},
      {"{\"id\":7," + key + ",\"cmd\":\"get_autostart\",\"args\":" + std::string(100, '[') + std::string(100, ']') +
           "}",
       "deeper than 64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto responder = std::make_shared<RecordingResponder>("unreadable", log_);
    bridge_.handle(c.text, kMainPage, std::make_unique<RecordingReply>(responder));
    ASSERT_EQ(responder->answers, 1);
    // The id is recovered although the message as a whole cannot be read; without it the page
    // could not match the refusal to its call.
    EXPECT_EQ(responder->answer["id"], 7);
    ASSERT_TRUE(responder->rejected);
    EXPECT_TRUE(responder->rejected->starts_with("the call could not be read: ")) << *responder->rejected;
    EXPECT_NE(responder->rejected->find(c.why), std::string::npos) << *responder->rejected;
  }
  // A valid surrogate pair is an ordinary character.
  auto paired = std::make_shared<RecordingResponder>("paired", log_);
  // D83D and DE00 together encode U+1F600. The command ignores its arguments, so the answer is the
  // plain autostart state, false.
  bridge_.handle("{\"id\":8," + key + ",\"cmd\":\"get_autostart\",\"args\":{\"x\":\"\\ud83d\\ude00\"}}", kMainPage,
                 std::make_unique<RecordingReply>(paired));
  EXPECT_EQ(paired->resolved, json(false));
}

TEST_F(CommandBridgeTest, OversizedAndDeepMessagesAreDroppedAndLongValuesQuotedByTheirBeginning) {
  // Sends raw text that must get no answer and returns the note written about it. The checks
  // inside are EXPECT, because a fatal assertion cannot be used in a function that returns a
  // value.
  const auto drop = [&](const std::string& text) {
    ::testing::internal::CaptureStderr();
    auto responder = std::make_shared<RecordingResponder>("dropped", log_);
    bridge_.handle(text, kMainPage, std::make_unique<RecordingReply>(responder));
    const std::string note = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(responder->answers, 0);
    EXPECT_EQ(responder.use_count(), 1) << "the bridge kept the responder";
    return note;
  };
  // Over the cap even with the right key: nothing of it is read.
  const std::string huge = "{\"key\":\"" + std::string(kKey) + "\",\"cmd\":\"get_autostart\",\"pad\":\"" +
                           std::string(1024 * 1024, 'a') + "\"}";
  EXPECT_NE(drop(huge).find("larger than 1 MiB"), std::string::npos);
  // Without this step the next note would fall within the same second and be held back, leaving
  // nothing to search.
  now_ += std::chrono::seconds(2);
  // Deep without the key: dropped, not parsed into a deep tree.
  EXPECT_NE(drop(std::string(100000, '[')).find("deeper than 64"), std::string::npos);

  // 100,000 characters are well under the 1 MiB limit, so these calls are read and refused rather
  // than dropped. They cover four refusals that quote input: an unknown command, an unknown
  // plugin, a wrong type and an address that may not be opened.
  const std::string long_text(100000, 'x');
  for (const auto& responder :
       {call(long_text), call("plugin:" + long_text), call("set_autostart", json{{"enabled", long_text}}),
        call("plugin:opener|open_url", json{{"url", "ftp://" + long_text}})}) {
    ASSERT_TRUE(responder->rejected);
    // The limit covers the whole refusal, fixed wording included, and the ellipsis has to follow
    // directly on the quoted beginning.
    EXPECT_LT(responder->rejected->size(), 400u) << responder->rejected->substr(0, 80);
    EXPECT_NE(responder->rejected->find("xxx…"), std::string::npos) << responder->rejected->substr(0, 80);
  }
}

TEST_F(CommandBridgeTest, NotesOnDroppedCallsComeAtMostOnceASecondAndCountTheRest) {
  ::testing::internal::CaptureStderr();
  // The clock stands still throughout, so the first message writes a note and the other 499 are
  // just counted.
  for (int i = 0; i < 500; ++i) send(json{{"key", "wrong"}, {"cmd", "get_autostart"}});
  std::string notes = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 1) << notes;

  // Exactly one second is enough for the next note, which then reports the 499 held back before
  // it.
  now_ += std::chrono::seconds(1);
  ::testing::internal::CaptureStderr();
  send(json{{"key", "wrong"}, {"cmd", "get_autostart"}});
  notes = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(notes.find("and 499 more"), std::string::npos) << notes;
}

TEST(HostCommandsTest, TheComputerNameIsAnsweredAsOneShortValidText) {
  struct Case {
    const char* what;
    std::string computer;
    std::string answer;
  };
  const std::string long_name(80, 'k');
  // Each invalid byte becomes U+FFFD, so FF FE gives two. The long name is cut from 80 characters
  // to 61 and gets an ellipsis of three bytes, 61 + 3 = 64 bytes in all. An unknown name stays
  // empty.
  const Case cases[] = {
      {"a plain host name", "thinkpad", "thinkpad"},
      {"a Windows computer name", "DESKTOP-42", "DESKTOP-42"},
      {"none known", "", ""},
      {"bytes that are no UTF-8", "pc\xff\xfe", "pc\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"longer than a list line", long_name, std::string(61, 'k') + "\xE2\x80\xA6"},
  };
  for (const Case& c : cases) {
    zelvo::testing::FakeAutostart autostart;
    // The tray flag and the updater are null because computer_name needs neither; the name comes
    // from the function passed to HostCommands.
    zelvo::host::SystemSettings settings(nullptr, autostart, [] { return zelvo::Result<std::string>("/p"); });
    zelvo::host::HostCommands commands(settings, nullptr, [&c] { return c.computer; });
    EXPECT_EQ(commands.computer_name(), c.answer) << c.what;
  }
}

TEST(HostCommandsTest, UpdateWithoutAnUpdaterAnswersAClearError) {
  zelvo::testing::FakeDesktop desktop;
  // No updater is passed here, unlike in the fixture. The command still has its row and has to
  // answer with the fixed text instead of hanging or reporting an unknown command.
  zelvo::testing::CommandTableHarness commands(desktop);
  const zelvo::hosting::CommandResult answer =
      commands.run("download_and_run_update", json{{"url", "https://x/s.exe"}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), zelvo::host::kUpdateUnavailableText);
}

}  // namespace
