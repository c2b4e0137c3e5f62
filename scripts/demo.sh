#!/usr/bin/env bash
# `make demo`: the reference service with its broker on a free port, a fresh KELO_HOME, and the client pointed
# at them. With a display the client opens signed out, the demo account's name filled in. Without one it runs
# under Xvfb, signs in through the login window and photographs its windows into build/demo/.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
home="$build/demo-home"
state="$build/demo-state"
out="$build/demo"
rm -rf "$home" "$state" "$out"
mkdir -p "$home/config" "$state" "$out"

fifo=$(mktemp -u)
mkfifo "$fifo"
"$build/devserver/kelo-devserver" --state "$state" --client-deploy "$home/kelo-deploy.ini" >"$fifo" 2>"$build/demo-devserver.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r first <"$fifo"
echo "$first"
cat "$fifo" >>"$build/demo-devserver.log" &

# the demo account, as if it had signed in before (no password: that is typed)
cat >"$home/config/kelo.ini" <<INI
[Main]
CurrentUser=User_0
MaxUser=30
[User_0]
userName=13800000001
isRememberPwd=0
isAutoLogin=0
INI
chmod 600 "$home/config/kelo.ini"

export KELO_HOME="$root/$home"
client=("$build/app/kelo" --deploy "$home/kelo-deploy.ini")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: starting the client (account 13800000001, password kelo123)"
  "${client[@]}"
else
  echo "demo: no display; running the client under Xvfb and writing screenshots to $out/"
  # hold the configuration reply back a little, so the sign-in animation can be photographed
  base=${first#*http://}; base=${base%%/*}
  curl -s -X POST "http://$base/__admin/fault" -H 'Content-Type: application/json' \
    -d '{"path":"/NPcClient/getConfig","delayMs":2500,"times":1}' >/dev/null
  # a teacher of the demo class writes into its team chat through the broker while the walk goes on
  teacher() {
    curl -s -X POST "http://$base/__admin/im/send" -H 'Content-Type: application/json' -d "$1" >/dev/null
  }
  (
    sleep 12
    for round in 1 2 3 4 5 6 7 8; do
      teacher '{"from":"tea101_1","teamId":"t101","content":"同学们好[微笑]，今晚 8 点直播答疑，讲义见 https://qinghe.example/ppt"}'
      teacher "{\"from\":\"tea101_1\",\"teamId\":\"t101\",\"type\":1,\"attach\":{\"url\":\"http://$base/pic/cover/1.png\",\"name\":\"板书\",\"ext\":\".png\"}}"
      teacher '{"from":"tea101_2","teamId":"t101","type":6,"attach":{"name":"第三章讲义","ext":".pdf","size":2516582}}'
      teacher '{"from":"tea101_1","teamId":"t101","type":2,"attach":{"dur":7000}}'
      teacher '{"from":"tea101_2","teamId":"t101","type":100,"content":"[贴图]","attach":{"type":3,"data":{"catalog":"qinghe","chartlet":"got_it"}}}'
      teacher '{"from":"tea101_1","teamId":"t101","content":"<b>作业</b>今晚提交 [点赞]"}'
      sleep 4
    done
  ) &
  writer=$!
  # a private sound server: a tone on a null speaker, and a virtual microphone over its monitor, so that the
  # walk can record and send a voice message (left out when pulseaudio is not installed)
  sound=
  if command -v pulseaudio >/dev/null; then
    pulse=$(mktemp -d)
    cat >"$pulse/kelo.pa" <<PA
load-module module-native-protocol-unix socket=$pulse/native auth-anonymous=1
load-module module-null-sink sink_name=kelo_speaker
load-module module-sine sink=kelo_speaker frequency=440
load-module module-virtual-source source_name=kelo_mic master=kelo_speaker.monitor
set-default-sink kelo_speaker
set-default-source kelo_mic
PA
    echo "autospawn = no" >"$pulse/client.conf"
    HOME=$pulse XDG_RUNTIME_DIR=$pulse XDG_CONFIG_HOME=$pulse PULSE_RUNTIME_PATH=$pulse PULSE_STATE_PATH=$pulse \
      DBUS_SESSION_BUS_ADDRESS= pulseaudio -n -F "$pulse/kelo.pa" --daemonize=no --exit-idle-time=-1 \
      --use-pid-file=no --disable-shm=yes --log-level=error &
    sound=$!
    export PULSE_SERVER="unix:$pulse/native" PULSE_CLIENTCONFIG="$pulse/client.conf"
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.2; done
  fi
  xvfb-run -a -s "-screen 0 1600x1000x24" "${client[@]}" --demo-walk "$out"
  kill "$writer" 2>/dev/null || true
  if [ -n "$sound" ]; then kill "$sound" 2>/dev/null || true; wait "$sound" 2>/dev/null || true; rm -rf "$pulse"; fi
  ls "$out"
fi
