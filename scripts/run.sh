#!/usr/bin/env bash
# Builds the whole Tavimo UC installation (the programs, skins, sounds and faces in build/bin/),
# starts the local test communication server with the demo company, the test file server and an
# FTP server for offline files beside it, and starts the client pointed at them (under Xvfb when
# there is no display).
#
#   scripts/run.sh                   sign in by hand: account demo, password 123456, company 8001
#   scripts/run.sh --auto-login      the demo account is saved and signs in by itself
#   scripts/run.sh --as lisi         a second client, signed in as the demo colleague lisi (李四),
#                                    against the servers a first scripts/run.sh started; it has its
#                                    own program folder build/demo-lisi/ (a whole installation:
#                                    the programs, skins, faces, sounds, settings and FTP settings)
#   scripts/run.sh --no-build        starts from the installation already built in build/bin/
#   scripts/run.sh --check-ports     only says whether the demo's ports are free
# The colleague 李四 (10000002) answers every chat line sent to him while nobody signs in as him.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
PORT=${TAVIMO_SERVER_PORT:-9900}
CONTROL=${TAVIMO_CONTROL_PORT:-9901}
FILE_HOST=127.0.0.2
FILE_PORT=9902
RELAY_PORT=9903
# The web-conferencing service of the demo company's video meetings (its 视频参数 name this port).
MEETING_PORT=9905
BIN="$BUILD_DIR/bin"
COMPANY_FILE="tools/demo-company.json"

AS=""
AUTO_LOGIN=0
NO_BUILD=0
MODE=run
while [ $# -gt 0 ]; do
  case "$1" in
    --auto-login) AUTO_LOGIN=1 ;;
    --as)
      [ $# -ge 2 ] || { echo "run.sh: --as needs a demo account (e.g. --as lisi)" >&2; exit 2; }
      AS=$2
      shift
      ;;
    --as=*) AS=${1#--as=} ;;
    --check-ports) MODE=check-ports ;;
    --check-installation) MODE=check-installation ;;
    --no-build) NO_BUILD=1 ;;
    -h | --help)
      sed -n '2,15p' "$0"
      exit 0
      ;;
    *)
      echo "run.sh: unknown option $1 (see scripts/run.sh --help)" >&2
      exit 2
      ;;
  esac
  shift
done

# The FTP store of offline files as the demo company names it: host port user password.
ftp_settings() {
  /usr/bin/python3 -c '
import json, sys
s = json.load(open(sys.argv[1]))["settings"]["offlineFiles"]
print(s["host"], s["port"], s["user"], s["password"])' "$COMPANY_FILE"
}

# Every port the demo's servers listen on, as "proto host port what"; prints the taken ones and
# fails when any is taken.
check_ports() {
  local ftp_host ftp_port _
  read -r ftp_host ftp_port _ _ < <(ftp_settings)
  /usr/bin/python3 - "$@" <<EOF
import socket, sys
ports = [
    ("tcp", "127.0.0.1", $PORT, "communication server"),
    ("tcp", "127.0.0.1", $CONTROL, "communication server control"),
    ("udp", "$FILE_HOST", $FILE_PORT, "file server"),
    ("tcp", "$FILE_HOST", $RELAY_PORT, "file relay"),
    ("tcp", "127.0.0.1", $MEETING_PORT, "web-conferencing service"),
    ("tcp", "$ftp_host", $ftp_port, "FTP store of offline files"),
]
taken = []
for proto, host, port, what in ports:
    kind = socket.SOCK_STREAM if proto == "tcp" else socket.SOCK_DGRAM
    s = socket.socket(socket.AF_INET, kind)
    try:
        if proto == "tcp":
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((host, port))
    except OSError as e:
        taken.append(f"  {proto.upper()} {host}:{port} ({what}): {e.strerror}")
    finally:
        s.close()
if taken:
    print("run.sh: these ports of the demo are taken, so no part of the demo was started:")
    print("\n".join(taken))
    print("run.sh: stop what uses them (another scripts/run.sh?), or start a second client with"
          " scripts/run.sh --as lisi")
    sys.exit(1)
EOF
}

# The installation README.md describes: fails, naming what is missing.
check_installation() {
  local missing=()
  for item in tavimouc update addin tavimo-testserver tavimo-fileserver tavimo-transfer tavimo-demo-setup; do
    [ -x "$BIN/$item" ] || missing+=("$item")
  done
  for folder in skins face Addins; do
    [ -d "$BIN/$folder" ] || missing+=("$folder/")
  done
  [ -f "$BIN/face/0.gif" ] || missing+=("face/0.gif")
  if [ ${#missing[@]} -gt 0 ]; then
    echo "run.sh: the installation in $BIN lacks: ${missing[*]}" >&2
    return 1
  fi
}

# The password of a demo account, from the demo company file; fails, listing the accounts,
# for a name that is not there.
account_password() {
  /usr/bin/python3 -c '
import json, sys
accounts = [a for c in json.load(open(sys.argv[1]))["companies"] for a in c["accounts"]]
for a in accounts:
    if a["account"] == sys.argv[2]:
        print(a["password"])
        sys.exit(0)
print("run.sh: no demo account " + sys.argv[2] + "; the demo colleagues are: "
      + " ".join(a["account"] for a in accounts), file=sys.stderr)
sys.exit(1)' "$COMPANY_FILE" "$1"
}

server_running() {
  (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null
}

# Runs the client (under Xvfb without a display) and returns how it ended. Its ordinary way out
# (退出, closing its window) ends it with exit code 1, which is success here; it ends with 4 when
# the update program ended it to replace its files (the update program starts it again).
start_client() {
  local status=0
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x800x24" "$@" || status=$?
  else
    "$@" || status=$?
  fi
  case "$status" in
    1) return 0 ;;
    *) return "$status" ;;
  esac
}

case "$MODE" in
  check-ports)
    check_ports
    echo "run.sh: the demo's ports are free"
    exit 0
    ;;
  check-installation)
    check_installation
    echo "run.sh: the installation in $BIN is complete"
    exit 0
    ;;
esac

# A first run finds its ports free before anything is built or started; a second client finds
# its account among the demo colleagues and the first run's server answering.
if [ -z "$AS" ]; then
  check_ports
else
  if [ "$AS" = demo ]; then
    echo "run.sh: the first client signs in as demo; --as needs another demo colleague" >&2
    exit 2
  fi
  ACCOUNT_PASSWORD=$(account_password "$AS") || exit 2
  if ! server_running; then
    echo "run.sh: no demo server answers on port $PORT; start the first client with scripts/run.sh" \
      "in another terminal, then scripts/run.sh --as $AS" >&2
    exit 1
  fi
fi

if [ "$NO_BUILD" = 0 ]; then
  bash scripts/install-deps.sh
  source scripts/ccache-env.sh
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CCACHE_ARGS[@]}"
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target tavimo_installation
fi
check_installation

read -r FTP_HOST FTP_PORT FTP_USER FTP_PASSWORD < <(ftp_settings)

if [ -n "$AS" ]; then
  # A second client: another demo colleague in a whole installation of its own (the programs,
  # update and addin among them, skins, faces and sounds), without the first client's account
  # folder, settings, log and temp/ (its lock file and the files it received). Its main window
  # stands left of the first client's (which opens at the screen's right edge).
  HOME_DIR="$BUILD_DIR/demo-$AS"
  mkdir -p "$HOME_DIR"
  for item in "$BIN"/*; do
    case "$(basename "$item")" in
      demo | config | Config | backup | temp | *.log) continue ;;
    esac
    cp -r --remove-destination "$item" "$HOME_DIR/"
  done
  TAVIMO_FTP_PASSWORD="$FTP_PASSWORD" "$BIN/tavimo-demo-setup" --home "$HOME_DIR" --gate "127.0.0.1:$PORT" \
    --account "$AS" --password "$ACCOUNT_PASSWORD" --company 8001 --auto-login \
    --ftp "$FTP_HOST:$FTP_PORT" --ftp-user "$FTP_USER" --window-left 620
  echo "run.sh: second client signed in as $AS, program folder $HOME_DIR"
  HOME_DIR="$(cd "$HOME_DIR" && pwd)"
  status=0
  TAVIMO_HOME="$HOME_DIR" start_client "$HOME_DIR/tavimouc" || status=$?
  exit "$status"
fi

# The ports may have been taken while building.
check_ports
# The control port takes line commands, e.g. a chat line from 李四 to the demo user:
#   echo 'chat 10000002 10000001 你好' | nc -q1 127.0.0.1 9901
# and fill the inbox (收件箱, opened by the unread counter): a customer's reply, a server notice:
#   echo 'sms 10000001 13810000002 收到，谢谢' | nc -q1 127.0.0.1 9901
#   echo 'notice 10000001 238 系统维护通知' | nc -q1 127.0.0.1 9901
# SMS to 王五 (13810000003) fail, so that the send-result window shows both lists.
# It also plays the web-conferencing service of video meetings ("在线会议") on $MEETING_PORT.
# Beside it, the company's web pages (the addresses of OA, 意见反馈 and 立即进入 of a video
# meeting) and the update source (build/bin/demo-update/ as /update/files.ini); to try an update:
#   echo 'minbuild 100' | nc -q1 127.0.0.1 9901     (then sign in again: "请升级" starts it)
#   echo 'minbuild 0' | nc -q1 127.0.0.1 9901       (afterwards, so that the client may sign in)
"$BIN/tavimo-testserver" --port "$PORT" --control "$CONTROL" --company "$BIN/demo-company.json" \
  --sms-fail 13810000003:3 --meeting-service "$MEETING_PORT" --update-source "$BIN/demo-update" &
SERVER=$!
# The file server of the demo company ("fileServers" 127.0.0.2:9902, its "fileKey").
"$BIN/tavimo-fileserver" --listen "$FILE_HOST" --port "$FILE_PORT" --relay-port "$RELAY_PORT" &
FILESERVER=$!
# The FTP store of offline files (python3-pyftpdlib), as the demo company's "offlineFiles" names it.
FTP_ROOT=${TAVIMO_FTP_ROOT:-"$BUILD_DIR/demo-ftp"}
TAVIMO_FTP_PASSWORD="$FTP_PASSWORD" /usr/bin/python3 tests/support/ftp_server.py \
  --host "$FTP_HOST" --port "$FTP_PORT" --root "$FTP_ROOT" --user "$FTP_USER" &
FTPSERVER=$!
trap 'kill $SERVER $FILESERVER $FTPSERVER 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  server_running && break
  sleep 0.1
done

LOGIN=(--account demo --company 8001)
if [ "$AUTO_LOGIN" = 1 ]; then
  LOGIN+=(--password "$(account_password demo)" --auto-login)
fi
TAVIMO_FTP_PASSWORD="$FTP_PASSWORD" "$BIN/tavimo-demo-setup" --gate "127.0.0.1:$PORT" "${LOGIN[@]}" \
  --ftp "$FTP_HOST:$FTP_PORT" --ftp-user "$FTP_USER"
echo "run.sh: a second client: scripts/run.sh --as lisi (in another terminal)"
status=0
start_client "$BIN/tavimouc" || status=$?
if [ "$status" = 4 ]; then
  # The update program ended the client and starts it again: the servers stay for it.
  echo "run.sh: the update program ended the client to update it; the demo's servers keep running" \
    "until Ctrl+C"
  wait "$SERVER" || true
  status=0
fi
exit "$status"
