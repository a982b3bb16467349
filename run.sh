#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it. Arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")"
scripts/bootstrap
cmake --preset default >/dev/null
cmake --build --preset default --target kartline
exec build/default/kartline "$@"
