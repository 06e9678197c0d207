// How this computer introduces itself when it asks for a sign-in code: the build's own platform and
// a name the user can tell apart in the bot's device list («Linux Launcher · thinkpad»).
import { invokeCmd } from "./bridge";

export interface DeviceRegistration {
  platform: string;
  deviceName: string;
}

const LAUNCHER_NAMES: Record<string, string> = {
  WINDOWS: "Windows Launcher",
  LINUX: "Linux Launcher",
};

// The product's own platform when the host cannot say (an older host, the page outside one).
const DEFAULT_PLATFORM = "WINDOWS";

let registration: Promise<DeviceRegistration> | null = null;

export function deviceNameFor(platform: string, computer: string): string {
  const launcher = LAUNCHER_NAMES[platform] ?? LAUNCHER_NAMES[DEFAULT_PLATFORM];
  // Control characters and runs of spaces say nothing in a one-line list.
  const name = computer
    .replace(/[\u0000-\u001f\u007f]/g, " ")
    .replace(/\s+/g, " ")
    .trim();
  return name ? launcher + " · " + name : launcher;
}

async function askHost(): Promise<DeviceRegistration> {
  let platform = DEFAULT_PLATFORM;
  let computer = "";
  try {
    const answer = await invokeCmd("get_platform");
    if (typeof answer === "string" && answer in LAUNCHER_NAMES) platform = answer;
  } catch {
    // the default platform
  }
  try {
    const answer = await invokeCmd("get_computer_name");
    if (typeof answer === "string") computer = answer;
  } catch {
    // no computer name: the launcher's name alone
  }
  return { platform, deviceName: deviceNameFor(platform, computer) };
}

// Asked of the host once per page load.
export function deviceRegistration(): Promise<DeviceRegistration> {
  if (!registration) registration = askHost();
  return registration;
}
