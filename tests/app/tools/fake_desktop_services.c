/* Stand-ins for the desktop's services on a private session bus:
 *   --tray-host       a StatusNotifierWatcher with a host registered (a panel that shows tray icons);
 *   --notifications   a notification server that prints each Notify call as one line
 *                     "notify <id>\t<app>\t<summary>\t<body>" and, on the input line "click <id>",
 *                     emits ActionInvoked(<id>, "default") as a click on that notification does;
 *   --body-markup     that server reads bodies as markup (it lists "body-markup" among its capabilities).
 * Prints "ready" once its names are owned. Ends when its input closes. */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Answers two D-Bus interfaces with fixed replies on the session bus, and lets a test drive it
   over standard input and output. main connects, calls serve for each interface asked for, then
   runs the main loop, from which the method, name and input callbacks are called. They share the
   connection, the notification counter and the two name counts that decide when the ready line
   appears. Each printed line is flushed at once, because a reader on a pipe would otherwise wait
   for a full buffer. */
static const char kWatcherXml[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

/* GDBus checks incoming arguments against these signatures before it calls the handler, so
   on_notifications_call can unpack Notify without checking types itself. The two must change
   together. */
static const char kNotificationsXml[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
    "</interface></node>";

static GDBusConnection* bus;
static guint32 last_id;
/* serve raises the first count and on_name the second; they meet when the last requested name is
   owned. */
static int names_wanted, names_owned;

static void on_watcher_call(GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
                            const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                            gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)parameters, (void)data, (void)method;
  /* NULL sends an empty reply, which fits both methods since neither declares an out argument. The
     caller gets its answer instead of waiting for a timeout. */
  g_dbus_method_invocation_return_value(invocation, NULL);
}

static GVariant* on_watcher_property(GDBusConnection* connection, const gchar* sender, const gchar* path,
                                     const gchar* interface, const gchar* property, GError** error, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)error, (void)data;
  if (strcmp(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (strcmp(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  /* What remains is RegisteredStatusNotifierItems, which stays an empty list because registrations
     are not recorded. */
  return g_variant_new_strv(NULL, 0);
}

static gboolean body_markup = FALSE;

static void on_notifications_call(GDBusConnection* connection, const gchar* sender, const gchar* path,
                                  const gchar* interface, const gchar* method, GVariant* parameters,
                                  GDBusMethodInvocation* invocation, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)data;
  if (strcmp(method, "Notify") == 0) {
    const gchar *app, *icon, *summary, *body;
    guint32 replaces;
    /* The "&s" strings point into parameters and are not freed here. The NULLs skip the actions,
       the hints and the timeout. */
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, NULL, NULL, NULL);
    /* Counting up before use makes the first id 1; zero is no valid id in the notification
       protocol. A call that replaces an earlier notification gets a new id too. */
    const guint32 id = ++last_id;
    printf("notify %u\t%s\t%s\t%s\n", id, app, summary, body);
    fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (strcmp(method, "GetCapabilities") == 0) {
    /* The list ends at its first NULL, so without the option the reply is just "actions" and
       "body". */
    const gchar* caps[] = {"actions", "body", body_markup ? "body-markup" : NULL, NULL};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (strcmp(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_value(invocation, NULL);
  }
}

static void on_name(GDBusConnection* connection, const gchar* name, gpointer data) {
  (void)connection, (void)name, (void)data;
  /* Names are granted from the main loop, after main has made all its serve calls, so the wanted
     count is already final here. */
  if (++names_owned == names_wanted) {
    printf("ready\n");
    fflush(stdout);
  }
}

static void on_name_lost(GDBusConnection* connection, const gchar* name, gpointer data) {
  (void)connection, (void)data;
  fprintf(stderr, "could not own %s\n", name);
  /* A name already taken or lost later ends the program, so a test does not go on against another
     service. */
  exit(1);
}

static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)condition, (void)data;
  gchar* line = NULL;
  /* End of input and read errors both end the program here, so closing the pipe is enough to stop
     it. */
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) exit(0);
  unsigned id = 0;
  if (sscanf(line, "click %u", &id) == 1) {
    g_dbus_connection_emit_signal(bus, NULL, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  "ActionInvoked", g_variant_new("(us)", id, "default"), NULL);
    /* The signal is sent out before "clicked" is printed, so a test that reads that line knows it
       has left this process. */
    g_dbus_connection_flush_sync(bus, NULL, NULL);
    printf("clicked %u\n", id);
    fflush(stdout);
  }
  g_free(line);
  return TRUE;
}

static void serve(const char* xml, const char* path, const char* name, GDBusInterfaceMethodCallFunc call,
                  GDBusInterfaceGetPropertyFunc get) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, NULL);
  const GDBusInterfaceVTable table = {call, get, NULL, {0}};
  /* The object is registered before the name is requested, so a client that sees the name appear
     finds the object there. GDBus copies the table, which may therefore live on the stack. */
  g_dbus_connection_register_object(bus, path, node->interfaces[0], &table, NULL, NULL, NULL);
  names_wanted++;
  g_bus_own_name_on_connection(bus, name, G_BUS_NAME_OWNER_FLAGS_NONE, on_name, on_name_lost, NULL, NULL);
}

int main(int argc, char** argv) {
  /* A pass of its own, so that --body-markup counts wherever it stands among the arguments. */
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], "--body-markup") == 0) body_markup = TRUE;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  if (!bus) {
    fprintf(stderr, "no session bus\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--tray-host") == 0)
      serve(kWatcherXml, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", on_watcher_call,
            on_watcher_property);
    else if (strcmp(argv[i], "--notifications") == 0)
      serve(kNotificationsXml, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", on_notifications_call,
            NULL);
  }
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP, on_input, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
