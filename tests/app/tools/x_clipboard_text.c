/* Prints the text the CLIPBOARD selection's owner gives for UTF8_STRING (exit 1 when nobody owns it). */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <time.h>

/* Asks the clipboard's owner to convert its contents to UTF-8 text, waits up to about five seconds
   for the SelectionNotify event and copies the resulting window property to standard output. The
   unmapped window exists to receive that property. */
int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open display\n");
    return 2;
  }
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom target = XInternAtom(display, "X_CLIPBOARD_TEXT", False);
  if (XGetSelectionOwner(display, clipboard) == None) return 1;
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(display, clipboard, utf8, target, window, CurrentTime);
  const time_t give_up = time(NULL) + 5;
  while (time(NULL) < give_up) {
    /* XNextEvent blocks without a time limit, so it is called once an event is waiting; otherwise
       a silent owner would defeat the deadline. */
    if (!XPending(display)) {
      struct timespec pause = {0, 20 * 1000 * 1000};
      nanosleep(&pause, NULL);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != SelectionNotify) continue;
    /* The owner answered but cannot give this format. */
    if (event.xselection.property == None) return 1;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    XGetWindowProperty(display, window, target, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                       &data);
    if (data) {
      fwrite(data, 1, count, stdout);
      XFree(data);
    }
    return 0;
  }
  return 1;
}
