#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; only those missing.
set -euo pipefail
packages=(
  qt6-base-dev libqt6opengl6-dev qt6-tools-dev qt6-svg-dev qt6-multimedia-dev qt6-l10n-tools libxkbcommon-dev libxcb1-dev libxcb-render0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good fonts-noto-cjk xvfb xauth mosquitto mosquitto-clients
  libmosquitto-dev libspdlog-dev libcpp-httplib-dev libjsoncpp-dev libboost-regex-dev libcurl4-openssl-dev
  libqrencode-dev qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus-daemon dbus-x11 libssl-dev hyperfine g++ cmake
  ninja-build pkg-config clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev curl ca-certificates
  nodejs npm qt6-translations-l10n
  gstreamer1.0-libav gstreamer1.0-plugins-ugly gstreamer1.0-pulseaudio pulseaudio pulseaudio-utils libgstreamer1.0-dev
  desktop-file-utils appstream lintian dpkg-dev tinyproxy microsocks python3-pyatspi at-spi2-core python3-icalendar
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    # a command already on PATH (node and npm from another source) counts as present
    case "$p" in nodejs) command -v node >/dev/null && continue ;; npm) command -v npm >/dev/null && continue ;; esac
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
