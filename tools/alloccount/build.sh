#!/usr/bin/env bash
# Builds the allocation counter: tools/alloccount/build.sh [OUT] (default build/alloccount.so).
# Use: LD_PRELOAD=build/alloccount.so build/default/kartline --headless --frame-times times.csv ...
# Where they come from: add KL_ALLOC_TRACE=trace.txt (and KL_ALLOC_TRACE_FRAMES=200-900), then
# tools/alloccount/trace.py trace.txt --sites.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build/alloccount.so}
mkdir -p "$(dirname "$out")"
cc -O2 -Wall -shared -fPIC -o "$out" tools/alloccount/alloccount.c
echo "$out"
