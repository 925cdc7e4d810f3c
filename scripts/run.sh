#!/usr/bin/env bash
# Installs what is missing, builds, creates the local database when there is none and starts
# OstrelQZ on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
data_home="${XDG_DATA_HOME:-$HOME/.local/share}/Dral/OstrelQZ"
if [ -x build/tools/ostrel-createdb ] && [ ! -f "$data_home/ostrel.fdb" ]; then
  mkdir -p "$data_home"
  build/tools/ostrel-createdb "$data_home/ostrel.fdb"
fi
if [ -x build/main/OstrelQZ ]; then
  exec build/main/OstrelQZ "$@"
fi
echo "OstrelQZ is built; its main window is not part of this build yet."
