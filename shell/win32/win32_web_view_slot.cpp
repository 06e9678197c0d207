/*
 * Puts a WebView2View behind the WebViewSlot interface, so callers hold the view without depending
 * on its type. start_web_view passes the window, declaration, hooks and first-load callback on to
 * WebView2View::start, then moves the view into a slot that owns it and forwards calls to it
 * unchanged.
 */
#include "shell/win32/win32_web_view_slot.h"

#include "shell/win32/webview2_view.h"

namespace zelvo::win32 {
namespace {

class WebView2Slot final : public WebViewSlot {
 public:
  explicit WebView2Slot(std::unique_ptr<WebView2View> view) : view_(std::move(view)) {}
  void resize_to(const RECT& client) override { view_->resize_to(client); }
  void set_visible(bool visible) override { view_->set_visible(visible); }
  void move_focus() override { view_->move_focus(); }
  void parent_moved() override { view_->parent_moved(); }
  bool unload() override { return view_->unload(); }

 private:
  std::unique_ptr<WebView2View> view_;
};

}  // namespace

shell::BridgeTransport web_view_bridge_transport() { return webview2_bridge_transport(); }

Result<std::unique_ptr<WebViewSlot>> start_web_view(HWND parent, const shell::WindowDeclaration& declaration,
                                                    shell::WebViewHooks hooks, WebView2Loader loader,
                                                    std::function<void(Result<void>)> on_first_load) {
  auto view = WebView2View::start(parent, declaration, std::move(hooks), loader, std::move(on_first_load));
  // The slot's methods use their view without checking it, so a null one must end here.
  if (!view) return failure("the WebView2 view could not be started");
  return std::unique_ptr<WebViewSlot>(std::make_unique<WebView2Slot>(std::move(view)));
}

}  // namespace zelvo::win32
