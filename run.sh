#!/usr/bin/env bash
# Installs what is missing, builds the release build (the server, the script engine's bridge, the
# console script runner quorvane.command and the desktop client quorvane.calvenor beside the server,
# and the package installer) and starts the server. On the first run it writes the default configuration (readable by its owner only; the
# socket protocol on 8090, HTTP on 8091, the built-in archive) and sets up the system database, an
# embedded Firebird database in the server's data folder, with the system apps that app runs use.
#
# ./run.sh desktop [switches of the desktop] opens the desktop quorvane.calvenor on this display,
# logged in to this user's server as root: the server is started first when it does not serve yet,
# and the desktop logs in by a launcher token file readable by its owner only (made from the
# set-up's password file, never from a command line), which goes when the desktop ends. Closing the
# desktop leaves a server started here serving; Ctrl-C ends both.
set -euo pipefail
cd "$(dirname "$0")"
MODE=server
if [ "${1:-}" = desktop ]; then
  MODE=desktop
  shift
fi
./scripts/install-deps
BUILD=${QUORVANE_RUN_BUILD:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
SERVER="$BUILD/server/quorvane.server"
if [ ! -x "$SERVER" ]; then
  echo "The server program is not part of this build yet. Built:"
  find "$BUILD" -maxdepth 3 -type f \( -name 'quorvane.*' -o -name 'bench.*' -o -name '*.a' -o -name '*.so' \) \
    -not -path '*/CMakeFiles/*' -not -name '*.cmake' | sort | sed 's/^/  /'
  exit 0
fi

# With arguments (an instance, a maintenance switch) the program alone decides what happens; the
# desktop's arguments are its own.
if [ $# -eq 0 ] || [ "$MODE" = desktop ]; then
  CONFIG_DIR="${XDG_CONFIG_HOME:-$HOME/.config}/Quorvane"
  CONFIG="$CONFIG_DIR/server.qvc"
  DATA_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/Quorvane/quorvane.server"
  if [ ! -e "$CONFIG" ]; then
    mkdir -p "$CONFIG_DIR" "$DATA_DIR/archive"
    (
      umask 077
      # The program writes its own configuration (socket port 8090, HTTP on 8091, the built-in
      # archive and the embedded system database in the data folder).
      "$SERVER" -configure -name Quorvane -port 8090 -httpport 8091 -dbkind firebird \
        -dbhost localhost -dbname YRSYSTEM -dbuser SYSDBA -archive "$DATA_DIR/archive" </dev/null
    )
    chmod 600 "$CONFIG"
    echo "Wrote the default configuration $CONFIG"
  fi
  # Only the default database is set up here; a configuration naming another one is the
  # administrator's to set up with -initdatabase.
  if grep -qx 'DataStorageName=YRSYSTEM' "$CONFIG" && grep -qx 'DataStorageHost=localhost' "$CONFIG" &&
    [ ! -s "$DATA_DIR/YRSYSTEM.fdb" ]; then
    # A new database knows nothing of the files an earlier one kept in the archive.
    ARCHIVE=$(sed -n 's/^FileStorageHost=//p' "$CONFIG" | head -n 1)
    if [ -n "$ARCHIVE" ] && [ -n "$(ls -A "$ARCHIVE" 2>/dev/null)" ]; then
      echo "Warning: the system database $DATA_DIR/YRSYSTEM.fdb is missing, but the archive $ARCHIVE"
      echo "holds files of an earlier database; the new database will not know them. Setting up a new one."
    fi
    # A set-up that failed leaves no half-made database behind, so the next run tries again.
    "$SERVER" -initdatabase || { rm -f "$DATA_DIR/YRSYSTEM.fdb"; exit 1; }
  fi
fi
# With arguments the service host's console run is the program's alone.
[ $# -eq 0 ] || [ "$MODE" = desktop ] || exec "$SERVER" -debug "$@"

# The service host's console run: serves until Ctrl-C, SIGTERM or SIGHUP (passed on to it). Once it
# takes connections, the last lines say whether app runs are available.
COMMAND="$(dirname "$SERVER")/quorvane.command"
PORT=$(sed -n 's/^Port=//p' "$CONFIG" | head -n 1)
PORT=${PORT:-8090}
HTTP_PORT=$(sed -n 's/^HttpPort=//p' "$CONFIG" | head -n 1)
serving() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }

SERVER_PID=
DESKTOP_PID=
TOKEN=
# Ctrl-C, SIGTERM or SIGHUP end the server started here and the desktop; the token file goes.
trap 'kill -TERM ${DESKTOP_PID:+"$DESKTOP_PID"} ${SERVER_PID:+"$SERVER_PID"} 2>/dev/null || true' INT TERM HUP
trap '[ -z "$TOKEN" ] || rm -f "$TOKEN"' EXIT

start_server() {
  "$SERVER" -debug &
  SERVER_PID=$!
  for _ in $(seq 1 600); do
    kill -0 "$SERVER_PID" 2>/dev/null || break
    if serving; then
      sleep 0.5
      if [ -x "$COMMAND" ]; then
        echo "App runs are available: $COMMAND runs apps for the server (\"/app/<name>\", the scheduler)"
        echo "and from the command line; its log is $COMMAND.log."
        echo "Install the example app with: scripts/install-app examples/first-app"
      else
        echo "App runs are not available: the runner quorvane.command is not beside $SERVER."
      fi
      echo "Serving on port $PORT (socket protocol) and ${HTTP_PORT:-none} (HTTP); for other ports set Port= and"
      echo "HttpPort= in $CONFIG and start again."
      PANEL="$(dirname "$SERVER")/quorvane.serverapp"
      [ ! -x "$PANEL" ] || echo "The server control panel (for this user's servers as services): $PANEL -show"
      break
    fi
    sleep 0.2
  done
}

# Waits for the server started here; its exit code.
wait_server() {
  local status=0
  while :; do
    wait "$SERVER_PID" && status=0 || status=$?
    kill -0 "$SERVER_PID" 2>/dev/null || break
  done
  return "$status"
}

if [ "$MODE" = server ]; then
  start_server
  STATUS=0
  wait_server || STATUS=$?
  exit "$STATUS"
fi

# The desktop, logged in as root.
PROGRAM_DIR="$(dirname "$SERVER")"
DESKTOP="$PROGRAM_DIR/quorvane.calvenor"
if [ ! -x "$DESKTOP" ] || [ ! -x "$PROGRAM_DIR/quorvane.launchertoken" ]; then
  echo "The desktop quorvane.calvenor is not part of this build."
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "The desktop needs a display (or a virtual one: xvfb-run -a ./run.sh desktop)."
  exit 1
fi
if serving; then
  echo "The server serves on port $PORT already; the desktop logs in to it."
else
  start_server
  serving || { echo "The server did not start."; exit 1; }
fi
ARGS=(-host "localhost:$PORT" -user root)
PASSWORD_FILE="$CONFIG_DIR/server.root-password"
if [ -r "$PASSWORD_FILE" ]; then
  # The file names this script as the desktop's launcher: the desktop takes the login from it
  # only while this script runs. It holds a login token that the server issues for root, never the
  # password, and that token ends after 12 hours anyway.
  TOKEN=$(umask 077 && mktemp "${XDG_RUNTIME_DIR:-$CONFIG_DIR}/quorvane-desktop.XXXXXX")
  "$PROGRAM_DIR/quorvane.launchertoken" -host "localhost:$PORT" -user root -launcher $$ "$TOKEN" <"$PASSWORD_FILE"
  ARGS+=(-logintokenfile "$TOKEN")
else
  echo "No password file $PASSWORD_FILE: the desktop asks for root's password."
fi
echo "The desktop logs to $DESKTOP.log; its settings are in ${XDG_CONFIG_HOME:-$HOME/.config}/Quorvane/."
"$DESKTOP" "${ARGS[@]}" "$@" &
DESKTOP_PID=$!
STATUS=0
while :; do
  wait "$DESKTOP_PID" && STATUS=0 || STATUS=$?
  kill -0 "$DESKTOP_PID" 2>/dev/null || break
done
DESKTOP_PID=
[ -z "$TOKEN" ] || rm -f "$TOKEN"
TOKEN=
[ -n "$SERVER_PID" ] || exit "$STATUS"
echo "The desktop has closed; the server keeps serving until Ctrl-C."
STATUS=0
wait_server || STATUS=$?
exit "$STATUS"
