/*
 * Builds the table that ties each command name to the arguments it declares and the handler that
 * runs it. A handler reads its arguments from the call, passes them to one of the objects in
 * BridgeCommandParts, or answers from a constant, and hands the result to the call's reply. Most
 * handlers answer before they return; the update download and the local proxy search pass the
 * reply on, so their answer can come later. The table's handlers keep references and pointers to
 * those objects, not copies, so the objects must outlive the table.
 */
#include "host/bridge_commands.h"

#include <string>
#include <utility>

#include "hosting/app_identity.h"

namespace zelvo::host {

using hosting::ArgumentType;
using hosting::CommandCall;
using hosting::CommandReply;
using hosting::CommandResult;
using hosting::CommandRow;
using hosting::kRequired;
using nlohmann::json;

namespace {

// A handler that answers at once with what `answer` gives for the call.
template <class Answer>
hosting::CommandHandler now(Answer answer) {
  // The answer is computed and the reply made inside the handler call itself, so work that takes
  // long holds up the caller; such a command takes the reply directly instead of using now(). The
  // explicit CommandResult lets each answer return its own type, such as bool, std::string or
  // json. The lambda is not mutable, so `answer` must be callable as const. If it throws, the
  // reply is not made here and the exception goes to the handler's caller.
  return
      [answer = std::move(answer)](const CommandCall& call, CommandReply reply) { reply(CommandResult(answer(call))); };
}

// A read-only query of the window named by `label`, else of the caller's.
CommandRow window_query(std::string_view name, hosting::PlatformOperations& platform,
                        hosting::PlatformOperations::WindowQuery query) {
  // The label is declared without kRequired, so a call may leave it out: a call from window "main"
  // with no label asks about "main", while one with label "x" asks about "x", whichever window
  // sent it. `query` is captured by copy because the parameter is gone once the row has been
  // built; `platform` is captured by reference and has to stay alive.
  return {name, {{"label", ArgumentType::text}}, now([&platform, query](const CommandCall& call) {
            return platform.query_window(call.optional_text("label").value_or(call.window()), query);
          })};
}

// The nested braces make a JSON object, not an array, because each inner pair starts with a
// string: 800 by 600 becomes {"width":800,"height":600}.
json size_json(shell::Size size) { return {{"width", size.width}, {"height", size.height}}; }
// Coordinates keep their sign, so a window left of the origin can give {"x":-8,"y":0} if the
// position holds such values.
json position_json(shell::Position position) { return {{"x", position.x}, {"y", position.y}}; }

}  // namespace

// `parts` itself is read only while the table is built and may go away afterwards; what it refers
// to may not. Names, argument names and types are the contract with the caller, so renaming one
// here breaks the calls that use the old name.
hosting::CommandTable bridge_command_table(const BridgeCommandParts& parts) {
  // These local references exist so the lambdas below can capture the objects themselves.
  // Capturing `parts` by reference instead would leave the handlers with a dangling reference once
  // this function has returned.
  HostCommands& host = parts.host;
  DesktopCommands& desktop = parts.desktop;
  VpnClientCommands& vpn = parts.vpn_clients;
  PageHandoverCommands& handover = parts.page_handover;
  ServiceOriginCommands& origins = parts.service_origins;
  hosting::PlatformOperations& platform = parts.platform;
  // A row is the name, the argument list and the handler. An argument gives its name and type,
  // then whether it is required, then a limit; the last two may be left out. An optional argument
  // with a limit therefore has to spell out !kRequired, as "link" does below, to reach the limit's
  // place.
  std::vector<CommandRow> rows{
      // Settings.
      {"get_minimize_to_tray", {}, now([&host](const CommandCall&) { return host.minimize_to_tray(); })},
      {"set_minimize_to_tray", {{"enabled", ArgumentType::boolean, kRequired}}, now([&host](const CommandCall& call) {
         // The setter's own result, if it has one, is not passed on.
         host.set_minimize_to_tray(call.flag("enabled"));
         // now() needs a value to build the CommandResult from, so the command answers with JSON
         // null; a lambda returning nothing would not compile.
         return json(nullptr);
       })},
      {"get_autostart", {}, now([&host](const CommandCall&) { return host.autostart(); })},
      {"set_autostart", {{"enabled", ArgumentType::boolean, kRequired}}, now([&host](const CommandCall& call) {
         // Unlike the tray setting above, the host's return value becomes the answer, so the
         // caller sees what set_autostart reports.
         return host.set_autostart(call.flag("enabled"));
       })},
      {"get_platform", {}, now([](const CommandCall&) { return HostCommands::platform(); })},
      {"get_computer_name", {}, now([&host](const CommandCall&) { return host.computer_name(); })},

      // The update.
      {"download_and_run_update",
       {{"url", ArgumentType::text, kRequired},
        {"product", ArgumentType::text},
        {"platform", ArgumentType::text},
        {"channel", ArgumentType::text},
        {"version", ArgumentType::text},
        {"size", ArgumentType::whole_number},
        {"sha256", ArgumentType::text},
        {"signature", ArgumentType::text}},
       [&host](const CommandCall& call, CommandReply reply) {
         // Only the URL is required. Each part of the release claim stays an optional, so a
         // missing value is still distinct from an empty one when the host receives the claim. The
         // designated initialisers must keep the order in which the struct declares its fields.
         // The reply is moved into the host, which then has the job of answering; this handler
         // makes no reply itself.
         host.download_and_run_update(call.text("url"),
                                      {.product = call.optional_text("product"),
                                       .platform = call.optional_text("platform"),
                                       .channel = call.optional_text("channel"),
                                       .version = call.optional_text("version"),
                                       .size = call.optional_number("size"),
                                       .sha256 = call.optional_text("sha256"),
                                       .signature = call.optional_text("signature")},
                                      std::move(reply));
       }},
      {"get_update_progress", {}, now([&host](const CommandCall&) { return host.update_progress(); })},

      // The desktop around the window.
      {"copy_text",
       {{"text", ArgumentType::text, kRequired, kMaxCopyTextBytes}},
       now([&desktop](const CommandCall& call) { return desktop.copy_text(call.text("text")); })},
      {"set_tray_state",
       {{"tooltip", ArgumentType::text, kRequired},
        {"link", ArgumentType::text, !kRequired, kMaxTrayLinkBytes},
        {"show_label", ArgumentType::text},
        {"copy_label", ArgumentType::text},
        {"quit_label", ArgumentType::text}},
       now([&desktop](const CommandCall& call) {
         // The values are matched by position: tooltip, link, then the show, copy and quit labels.
         // The three labels have the same type, so swapping two of them would still compile and
         // put the wrong text in the menu. A label that was left out arrives as an empty optional.
         return desktop.set_tray_state({call.text("tooltip"), call.text("link"), call.optional_text("show_label"),
                                        call.optional_text("copy_label"), call.optional_text("quit_label")});
       })},
      {"get_tray_available", {}, now([&desktop](const CommandCall&) { return desktop.tray_available(); })},
      {"show_notification",
       {{"title", ArgumentType::text, kRequired, kMaxNotificationTitleBytes},
        {"body", ArgumentType::text, kRequired, kMaxNotificationBodyBytes}},
       now([&desktop](const CommandCall& call) {
         // Title and body are both text, so their order matters here and the compiler would not
         // notice a swap.
         return desktop.show_notification(call.text("title"), call.text("body"));
       })},

      // The service's signed origin list.
      {"get_service_origins", {}, now([&origins](const CommandCall&) { return origins.kept_answer(); })},
      {"accept_service_origins",
       {{"statement", ArgumentType::text, kRequired}, {"signature", ArgumentType::text, kRequired}},
       [&origins](const CommandCall& call, CommandReply reply) {
         // The result goes to the reply as accept_answer returns it, without the conversion now()
         // makes. The reply is still made before the handler returns.
         reply(origins.accept_answer(call.text("statement"), call.text("signature")));
       }},

      // The connection view.
      {"get_vpn_clients", {}, now([&vpn](const CommandCall&) { return vpn.installed_clients(); })},
      {"get_subscription_qr", {{"text", ArgumentType::text, kRequired}}, now([&vpn](const CommandCall& call) {
         return vpn.subscription_qr(call.text("text"));
       })},

      // What the host keeps on while the page is not loaded.
      {"set_reminders",
       {{"reminders", ArgumentType::list, kRequired, kMaxHandedReminders}},
       now([&handover](const CommandCall& call) { return handover.set_reminders(call.list("reminders")); })},
      {"take_shown_reminders", {}, now([&handover](const CommandCall&) { return handover.take_shown_reminders(); })},
      {"set_tray_tooltips_ahead",
       {{"tooltips", ArgumentType::list, kRequired, kMaxLaterTooltips}},
       now([&handover](const CommandCall& call) { return handover.set_tray_tooltips_ahead(call.list("tooltips")); })},
      {"set_tray_unloading",
       {{"enabled", ArgumentType::boolean, kRequired}, {"delay_minutes", ArgumentType::whole_number}},
       now([&handover](const CommandCall& call) {
         // No default is filled in here: a missing delay reaches set_tray_unloading as an empty
         // optional, and its meaning is decided there.
         return handover.set_tray_unloading(call.flag("enabled"), call.optional_number("delay_minutes"));
       })},

      // The capability: the platform operations granted to the window "main" on our own origin.
      // Application: identity.
      {"plugin:app|name", {}, now([](const CommandCall&) { return std::string(hosting::kProductName); })},
      {"plugin:app|version", {}, now([](const CommandCall&) { return std::string(hosting::kVersion); })},
      {"plugin:app|identifier", {}, now([](const CommandCall&) { return std::string(hosting::kIdentifier); })},
      // The host has exactly one window and never opens another.
      {"plugin:app|supports_multiple_windows", {}, now([](const CommandCall&) { return false; })},
      // Link opener: no local files or folders are opened.
      {"plugin:opener|open_url",
       {{"url", ArgumentType::text, kRequired}, {"with", ArgumentType::text}},
       now([&platform](const CommandCall& call) {
         // "with" stays optional all the way, so a call without it differs from one that gives an
         // empty text.
         return platform.open_url(call.text("url"), call.optional_text("with"));
       })},
      {"plugin:opener|reveal_item_in_dir",
       {{"path", ArgumentType::text, kRequired}},
       now([&platform](const CommandCall& call) { return platform.reveal_item(call.text("path")); })},
      // Window: read-only queries, plus toggling maximize as a title-bar double click does. The
      // capabilities the window was declared with (maximizable, minimizable, closable, enabled, not
      // always on top) cannot be changed through the bridge, so they are answered from the declaration.
      {"plugin:window|get_all_windows", {}, now([&platform](const CommandCall&) { return platform.all_windows(); })},
      window_query("plugin:window|inner_position", platform,
                   [](const shell::Window& w) { return position_json(w.inner_position()); }),
      window_query("plugin:window|outer_position", platform,
                   [](const shell::Window& w) { return position_json(w.outer_position()); }),
      window_query("plugin:window|inner_size", platform,
                   [](const shell::Window& w) { return size_json(w.inner_size()); }),
      window_query("plugin:window|outer_size", platform,
                   [](const shell::Window& w) { return size_json(w.outer_size()); }),
      window_query("plugin:window|scale_factor", platform,
                   [](const shell::Window& w) { return json(w.scale_factor()); }),
      window_query("plugin:window|theme", platform, [](const shell::Window& w) { return json(w.theme()); }),
      window_query("plugin:window|title", platform, [](const shell::Window& w) { return json(w.title()); }),
      window_query("plugin:window|is_maximized", platform,
                   [](const shell::Window& w) { return json(w.is_maximized()); }),
      window_query("plugin:window|is_minimized", platform,
                   [](const shell::Window& w) { return json(w.is_minimized()); }),
      window_query("plugin:window|is_fullscreen", platform,
                   [](const shell::Window& w) { return json(w.is_fullscreen()); }),
      window_query("plugin:window|is_focused", platform, [](const shell::Window& w) { return json(w.is_focused()); }),
      window_query("plugin:window|is_visible", platform, [](const shell::Window& w) { return json(w.is_visible()); }),
      window_query("plugin:window|is_decorated", platform,
                   [](const shell::Window& w) { return json(w.is_decorated()); }),
      window_query("plugin:window|is_resizable", platform,
                   [](const shell::Window& w) { return json(w.is_resizable()); }),
      window_query("plugin:window|is_maximizable", platform, [](const shell::Window&) { return json(true); }),
      window_query("plugin:window|is_minimizable", platform, [](const shell::Window&) { return json(true); }),
      window_query("plugin:window|is_closable", platform, [](const shell::Window&) { return json(true); }),
      window_query("plugin:window|is_enabled", platform, [](const shell::Window&) { return json(true); }),
      window_query("plugin:window|is_always_on_top", platform, [](const shell::Window&) { return json(false); }),
      {"plugin:window|internal_toggle_maximize",
       {{"label", ArgumentType::text}},
       now([&platform](const CommandCall& call) {
         // Picks the window as window_query does, but cannot use it: a query is given a const
         // Window, and toggling changes the window.
         return platform.toggle_maximize(call.optional_text("label").value_or(call.window()));
       })},
  };
  // The connection to the service: the user's proxy and the search for a local one.
  if (ServiceProxyCommands* proxy = parts.service_proxy) {
    // service_proxy may be null, and then none of these three commands is in the table at all. The
    // pointer is captured by value because `proxy` is a local of this block; capturing it by
    // reference would dangle as soon as the block ends.
    rows.push_back({"get_service_proxy", {}, now([proxy](const CommandCall&) { return proxy->current_answer(); })});
    // "proxy" is optional, so a call without it is accepted and reaches choose() as an empty
    // optional, distinct from an empty text.
    rows.push_back(
        {"set_service_proxy", {{"proxy", ArgumentType::text}}, [proxy](const CommandCall& call, CommandReply reply) {
           reply(proxy->choose(call.optional_text("proxy")));
         }});
    // The search takes over the reply and may answer after this handler has returned. The handler
    // uses nothing from the call, so nothing of it has to be kept until then.
    rows.push_back(
        {"find_local_proxy", {}, [proxy](const CommandCall&, CommandReply reply) { proxy->find(std::move(reply)); }});
  }
  // Rows have to be added before this point, since the vector is moved into the table and is not
  // used again.
  return hosting::CommandTable(std::move(rows));
}

}  // namespace zelvo::host
