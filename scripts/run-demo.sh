#!/usr/bin/env bash
# Builds the launcher against the local demo service and runs both. The demo service owns the
# terminal (type a login code there to confirm it, as the Telegram bot would); the launcher runs
# beside it with its output in build-demo/zelvo-vpn.out.
# Quitting the launcher (tray «Закрыть Zelvo VPN») stops the demo service; stopping the demo service
# (Ctrl+C, "quit" or Ctrl+D) stops the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
port="${ZELVO_DEMO_PORT:-8443}"
case "$port" in
  ''|*[!0-9]*) echo "ZELVO_DEMO_PORT must be a port number" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh
bash scripts/build.sh build-demo \
  -DZELVO_API_BASE="https://127.0.0.1:${port}" \
  -DZELVO_DEMO_TRUST=ON

app_out="$root/build-demo/zelvo-vpn.out"
demo_pid=""
app_pid=""
cleanup() {
  trap - EXIT INT TERM
  for pid in $app_pid $demo_pid; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in $app_pid $demo_pid; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The demo service keeps this terminal as its input (a script has no job control, so it can
# read it although it was started with "&").
node demo/server.js --port "$port" <&0 &
demo_pid=$!

# Start the launcher once the service accepts connections, so its first requests find it.
for _ in $(seq 1 100); do
  if ! kill -0 "$demo_pid" 2>/dev/null; then
    wait "$demo_pid" && code=0 || code=$?
    demo_pid=""
    echo "the demo service did not start (exit code $code)" >&2
    exit 1
  fi
  if (exec 3<>"/dev/tcp/127.0.0.1/${port}") 2>/dev/null; then break; fi
  sleep 0.1
done

"$root/build-demo/zelvo-vpn" >"$app_out" 2>&1 </dev/null &
app_pid=$!

while true; do
  ended=""
  wait -n -p ended "$demo_pid" "$app_pid" && code=0 || code=$?
  if [ "$ended" = "$demo_pid" ]; then
    demo_pid=""
    exit "$code"  # the trap stops the launcher
  fi
  app_pid=""
  if [ "$code" -eq 0 ]; then
    echo "the launcher has quit; stopping the demo service"
    exit 0
  fi
  echo "the launcher ended with exit code $code (its output: $app_out):" >&2
  tail -n 20 "$app_out" >&2 || true
  echo "the demo service keeps running; Ctrl+C stops it" >&2
  wait "$demo_pid" && code=0 || code=$?
  demo_pid=""
  exit "$code"
done
