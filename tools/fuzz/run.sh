#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer + ASan/UBSan) and runs them one after the other, the
# time shared between them: the scene loader (content documents) and the save-file decoder.
#   tools/fuzz/run.sh [SECONDS]   (default 60, in all)
# KARTLINE_FUZZ_BUILD names the build folder (default build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
content_seconds=$(( (seconds + 1) / 2 ))
save_seconds=$(( seconds - content_seconds ))
# libFuzzer takes 0 for "no limit"
(( content_seconds >= 1 )) || content_seconds=1
(( save_seconds >= 1 )) || save_seconds=1
out="${KARTLINE_FUZZ_BUILD:-build/fuzz}"
# Line tables are enough for the crash reports and compile much faster than full debug info; this
# tree is never edited in, so it takes bigger unity batches than the presets.
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -DKARTLINE_BUILD_TESTS=OFF -DKARTLINE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" >/dev/null
cmake --build "$out" --target kartline_platform -j4
flags=(-std=c++20 -O1 -g1 -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer -Isrc)
# The same linker as the tree's, when there is one.
if grep -q '^KARTLINE_HAVE_LLD:INTERNAL=1$' "$out/CMakeCache.txt"; then
  flags+=(-fuse-ld=lld)
fi
platform="$out/src/platform/libkartline_platform.a"
# The platform library is built in unity batches, so a fuzzer pulls in the batches around what it
# calls and needs those libraries too.
libs="$(pkg-config --libs fmt libcrypto bullet sqlite3 libcurl box2d) -ltinygltf -lpthread"

clang++ "${flags[@]}" -DKARTLINE_FUZZ_CONTENT="\"$PWD/tools/fuzz/content\"" tools/fuzz/scene_loader_fuzz.cpp \
  "$platform" $libs -o "$out/scene_loader_fuzz"
# The save store's decoder lives beside the game code; its few sources are built in directly.
clang++ "${flags[@]}" tools/fuzz/save_file_fuzz.cpp src/uif/Crypto.cpp src/uif/ULog.cpp src/uif/UIFSaveData.cpp \
  "$platform" $libs -o "$out/save_file_fuzz"

mkdir -p "$out/corpus" "$out/save_corpus"
cp tools/fuzz/corpus/*.json "$out/corpus/"
cp content/scenes/*.json "$out/corpus/"
cp tools/fuzz/save_corpus/* "$out/save_corpus/"
"$out/scene_loader_fuzz" -max_total_time="$content_seconds" -max_len=65536 "$out/corpus"
"$out/save_file_fuzz" -max_total_time="$save_seconds" -max_len=8192 "$out/save_corpus"
