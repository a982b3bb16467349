#!/usr/bin/env bash
# Builds the scene-loader fuzzer with clang (libFuzzer + ASan/UBSan) and runs it for a while.
#   tools/fuzz/run.sh [SECONDS]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
out=build/fuzz
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DKARTLINE_BUILD_TESTS=OFF -DKARTLINE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" >/dev/null
cmake --build "$out" --target kartline_platform -j4
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -Isrc tools/fuzz/scene_loader_fuzz.cpp \
  "$out/src/platform/libkartline_platform.a" $(pkg-config --libs fmt) -lpthread -o "$out/scene_loader_fuzz"
mkdir -p "$out/corpus"
cp tools/fuzz/corpus/*.json "$out/corpus/"
cp content/scenes/*.json "$out/corpus/"
"$out/scene_loader_fuzz" -max_total_time="$seconds" -max_len=65536 "$out/corpus"
