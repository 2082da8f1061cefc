#!/usr/bin/env bash
# Installs the Debian packages the game, its tools and its tests need, and fetches the icon set
# the game draws its pictures with. Safe to run again: it installs only what is missing and says
# what that is.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  nlohmann-json3-dev libcli11-dev libspdlog-dev libfmt-dev
  librecast-dev libcpp-httplib-dev libsodium-dev libsqlite3-dev
  libpqxx-dev libpq-dev libhiredis-dev postgresql redis-server haproxy openssl runit
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
  libboost1.81-dev libicu-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev fonts-dejavu-core
  libsdl2-mixer-dev libvorbis-dev
  # The game's sound effects and music (GPL-2+ ogg files), read where the packages put them.
  wesnoth-1.16-data wesnoth-1.16-music
  xvfb xauth
  xdotool
  openbox
  chromium
  python3 curl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
apt_updated=0
apt_install() {
  if [ "$apt_updated" -eq 0 ]; then $SUDO apt-get update -q; apt_updated=1; fi
  $SUDO apt-get install -y -q --no-install-recommends "$@"
}

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package is already installed"
else
  echo "setup: installing ${missing[*]}"
  apt_install "${missing[@]}"
fi

# The game's pictures: the game-icons.net set (CC BY 3.0) from the npm registry, unpacked into
# .cache/icons (outside git). Data only; nothing from it runs. Without it the game draws plain
# shapes, so a failed download is a warning, not a stop.
icons_version=1.2.4
icons_dir="$(cd "$(dirname "$0")/.." && pwd)/.cache/icons"
if [ -f "$icons_dir/package/icons.json" ] && grep -q "\"version\": \"$icons_version\"" "$icons_dir/package/package.json" 2>/dev/null; then
  echo "setup: the icon set $icons_version is already in .cache/icons"
else
  if ! command -v npm > /dev/null 2>&1; then
    echo "setup: installing npm (to fetch the icon set)"
    apt_install npm || true
  fi
  fetched=0
  if command -v npm > /dev/null 2>&1; then
    tmp=$(mktemp -d)
    if (cd "$tmp" && npm pack --silent "@iconify-json/game-icons@$icons_version" > /dev/null) &&
       tar -xzf "$tmp/iconify-json-game-icons-$icons_version.tgz" -C "$tmp" &&
       [ -f "$tmp/package/icons.json" ]; then
      mkdir -p "$icons_dir"
      rm -rf "$icons_dir/package"
      mv "$tmp/package" "$icons_dir/package"
      fetched=1
      echo "setup: fetched the icon set @iconify-json/game-icons@$icons_version into .cache/icons"
    fi
    rm -rf "$tmp"
  fi
  if [ "$fetched" -eq 0 ]; then
    echo "setup: warning: could not fetch the icon set @iconify-json/game-icons@$icons_version; the game draws plain shapes instead" >&2
  fi
fi
