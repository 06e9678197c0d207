// The bare reference of the side-by-side benchmark (bench/compare.sh): one GTK window with one
// WebKitGTK view and nothing of the launcher's host. It makes its view the way the launcher does
// (persistent profile, software rendering), serves the same built page from memory under the same
// custom scheme and policy, has the bare bridge handler of the marks, hides on close and prints the same marks.
//
//   reference_window PAGE_FOLDER PROFILE_FOLDER
// PAGE_FOLDER holds the built index.html, logo.png and csp.txt of a launcher build.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "shell/gtk/gtk_bench_marks.h"

namespace {

struct Page {
  std::map<std::string, std::pair<std::string, std::string>> files;  // path -> (content type, bytes)
  std::string policy;
};

// Ends the program with status 2 when the file cannot be opened, so main goes on only with all
// three files opened.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "reference_window: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const Page& page = *static_cast<const Page*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  const auto found = page.files.find(path);
  if (found == page.files.end()) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto& [type, bytes] = found->second;
  // The bytes are not copied: the stream reads straight from the map's string, possibly after this
  // function has returned, so that string must neither move nor change.
  GBytes* body = g_bytes_new_static(bytes.data(), bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  // The stream keeps its own reference to the bytes, as the response does to the stream, so the
  // local ones are dropped at once.
  g_bytes_unref(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  if (type == "text/html") soup_message_headers_append(headers, "Content-Security-Policy", page.policy.c_str());
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reference_window PAGE_FOLDER PROFILE_FOLDER\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  const std::string folder = argv[1];
  const std::string profile = argv[2];
  // Static because WebKit keeps its bare address as the handler's data, and answers still being
  // read point into its strings.
  static Page page;
  page.files["/index.html"] = {"text/html", read_file(folder + "/index.html")};
  page.files["/logo.png"] = {"image/png", read_file(folder + "/logo.png")};
  page.policy = read_file(folder + "/csp.txt");

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", (profile + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "zelvo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "zelvo");
  webkit_web_context_register_uri_scheme(context, "zelvo", &serve, &page, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The context and the content manager can be set only while the view is constructed, hence
  // g_object_new with properties.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, nullptr));
  g_object_unref(settings);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Zelvo VPN reference");
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 680);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), view);
  // The handler hides the window and stops the default destroy, so closing it leaves the view and
  // the main loop running.
  g_signal_connect(window, "delete-event", G_CALLBACK(&gtk_widget_hide_on_delete), nullptr);
  const char* delay = std::getenv("ZELVO_BENCH_MARKS");
  zelvo::shell::gtk::install_bench_window_mark(window);
  // An unset or empty variable gives 6000, and "1500" gives 1500.
  zelvo::shell::gtk::install_bench_page_marks(content, delay && *delay ? std::atoi(delay) : 6000);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "zelvo://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
