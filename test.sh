#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/bootstrap
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default
build/default/kartline validate content/
