// Time marks for the side-by-side benchmark (bench/compare.sh), shared by the launcher's test builds
// and the bare reference window (bench/reference_window.cpp) so both are observed by the same code.
// Compiled into test builds only; a release build has none of it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zelvo::shell::gtk {

// Both print "zelvo-mark <monotonic µs> <JSON>" lines on standard error.
// {"name":"mapped"} when `window` is first mapped.
void install_bench_window_mark(GtkWidget* window);
// {"name":"booted"} two frames after the page's boot script has run (its status line is written by
// then), and {"name":"bridge","value":{"small":ms,"large":ms,"bareSmall":ms}} once, `bridge_delay_ms`
// after boot: the mean round trip of a bridge call with empty arguments and with a 1 MB string argument
// (the bridge takes messages up to 1 MiB), and of an empty call to the bare handler "zelvoBareBridge"
// registered here (it reads the message and answers a constant). The page calls window.zelvo.invoke
// when the bridge is there, else the bare handler.
void install_bench_page_marks(WebKitUserContentManager* content, int bridge_delay_ms);

}  // namespace zelvo::shell::gtk
