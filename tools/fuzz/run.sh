#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer + ASan/UBSan) and runs them side by side, the time
# shared between them: the scene loader (content documents) and the save-file decoder.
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
# Line tables are enough for the crash reports and compile much faster than full debug info.
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -DKARTLINE_BUILD_TESTS=OFF -DKARTLINE_BUILD_BENCH=OFF -DKARTLINE_BUILD_FUZZERS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" >/dev/null
# Only the fuzzers and the engine sources they use (tools/fuzz/CMakeLists.txt), not the whole game.
cmake --build "$out" --target scene_loader_fuzz save_file_fuzz -j4

mkdir -p "$out/corpus" "$out/save_corpus"
cp tools/fuzz/corpus/*.json "$out/corpus/"
cp content/scenes/*.json "$out/corpus/"
cp tools/fuzz/save_corpus/* "$out/save_corpus/"
# Both at once, each on its own core where there are two; a crash of either fails the run.
"$out/scene_loader_fuzz" -max_total_time="$content_seconds" -max_len=65536 "$out/corpus" &
content_pid=$!
save_status=0
"$out/save_file_fuzz" -max_total_time="$save_seconds" -max_len=8192 "$out/save_corpus" || save_status=$?
content_status=0
wait "$content_pid" || content_status=$?
(( content_status == 0 && save_status == 0 ))
