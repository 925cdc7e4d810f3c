#!/usr/bin/env bash
# Installs what is missing, builds the programs (not the tests), creates the local database when
# there is none and starts OstrelQZ on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh programs
data_home="${XDG_DATA_HOME:-$HOME/.local/share}/Dral/OstrelQZ"
if [ -x build/tools/ostrel-createdb ] && [ ! -f "$data_home/ostrel.fdb" ]; then
  mkdir -p "$data_home"
  build/tools/ostrel-createdb "$data_home/ostrel.fdb"
fi
if [ ! -x build/app/OstrelQZ ]; then
  echo "build/app/OstrelQZ was not built; see the build output above." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "OstrelQZ is built and its database is in $data_home, but there is no display to show" >&2
  echo "its window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run it on a desktop session, or without a screen: QT_QPA_PLATFORM=offscreen scripts/run.sh" >&2
  exit 1
fi
exec build/app/OstrelQZ "$@"
