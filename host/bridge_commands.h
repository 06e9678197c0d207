// Every command the page can call through the bridge, in one table: the host's own commands and the
// platform operations the capability grants (a platform operation is granted exactly when it has a
// row here). To add a command: one row in host/bridge_commands.cpp, its name in page/src/bridge.ts.
#pragma once

#include "host/desktop_commands.h"
#include "host/host_commands.h"
#include "host/page_handover_commands.h"
#include "host/service_origin_commands.h"
#include "host/service_proxy_commands.h"
#include "host/vpn_client_commands.h"
#include "hosting/command_table.h"
#include "hosting/platform_operations.h"

namespace zelvo::host {

// What the rows' handlers run. Each must outlive the table.
struct BridgeCommandParts {
  HostCommands& host;
  DesktopCommands& desktop;
  VpnClientCommands& vpn_clients;
  PageHandoverCommands& page_handover;
  ServiceOriginCommands& service_origins;
  hosting::PlatformOperations& platform;
  // The connection setting; null where the platform keeps no data files: its rows are then missing.
  ServiceProxyCommands* service_proxy = nullptr;
};

hosting::CommandTable bridge_command_table(const BridgeCommandParts& parts);

}  // namespace zelvo::host
