// Preference store write and read cost, and the save store's write and load times.
// Writes go to a real database in a temporary data directory (WAL, synchronous=NORMAL).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchDataDir.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/prefs/Prefs.h"
#include "uif/UIFSaveController.h"
#include "uif/UIFSetting.h"

namespace {

using bench::DataDir;

// Sorts the caller's samples in place, so their time order is lost. A percentile is the sample at
// index q * size, rounded down: three samples give 0.99 * 3 = 2.97, index 2, the largest. The min
// keeps the index within the vector for a q close to 1. With no samples no counters are set,
// because back() on an empty vector is undefined.
void ReportPercentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) {
        return micros[std::min(micros.size() - 1, static_cast<size_t>(q * micros.size()))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["p999_us"] = at(0.999);
    state.counters["max_us"] = micros.back();
}

void BM_PrefsSetInt(benchmark::State& state) {
    DataDir dir;
    // Prefs is static state shared by the benchmarks of this process, so whatever store is open is
    // closed before one is opened for this run.
    kl::Prefs::Close();
    kl::Prefs::Open();
    std::vector<std::string> keys;
    for (int i = 0; i < 64; ++i) keys.push_back("_Prod_Ad_Watch_Count_cart_" + std::to_string(i));
    std::vector<double> micros;
    // Room for 1048576 samples, far above the 20000 iterations set below, so push_back never has
    // to move the vector in the middle of a run.
    micros.reserve(1 << 20);
    int value = 0;
    for (auto _ : state) {
        // The percentiles rest on this clock pair around the one call. The time per iteration that
        // the library reports also holds the clock reads and the push_back.
        const auto begin = std::chrono::steady_clock::now();
        // The 64 keys are taken in turn: iteration 64 is back at key 0 and replaces its 0 with 64.
        kl::Prefs::SetInt(keys[value % keys.size()], value);  // a new value each time: a real write
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
        ++value;
    }
    kl::Prefs::Close();
    ReportPercentiles(state, micros);
}
// The count is fixed so that the tail means something: of 20000 samples about 20 lie beyond p999.
BENCHMARK(BM_PrefsSetInt)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_PrefsSetString(benchmark::State& state) {
    DataDir dir;
    kl::Prefs::Close();
    kl::Prefs::Open();
    std::vector<double> micros;
    int value = 0;
    for (auto _ : state) {
        // The text is built before the clock starts, so only the store call is sampled. The
        // counter makes each text differ from the last: the first ends in 0]}, the second in 1]}.
        const std::string text = R"({"percents":[0.25,0.5,)" + std::to_string(value++) + "]}";
        const auto begin = std::chrono::steady_clock::now();
        kl::Prefs::SetString("_FirstUnlock_ID_cart_json", text);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
    }
    kl::Prefs::Close();
    ReportPercentiles(state, micros);
}
BENCHMARK(BM_PrefsSetString)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_PrefsGetInt(benchmark::State& state) {
    DataDir dir;
    kl::Prefs::Close();
    kl::Prefs::Open();
    // The 500 other keys make the read a lookup in a filled store rather than in one with a single
    // entry.
    for (int i = 0; i < 500; ++i) kl::Prefs::SetInt("_PROD_KEY_item" + std::to_string(i), i);
    kl::Prefs::SetInt("_COIN_", 1234);
    for (auto _ : state) benchmark::DoNotOptimize(kl::Prefs::GetInt("_COIN_", 0));
    kl::Prefs::Close();
}
BENCHMARK(BM_PrefsGetInt)->Unit(benchmark::kNanosecond);

void BM_PrefsGetString(benchmark::State& state) {
    DataDir dir;
    kl::Prefs::Close();
    kl::Prefs::Open();
    kl::Prefs::SetString("_FirstUnlock_ID_cart_json", R"({"percents":[0.25,0.5,1]})");
    for (auto _ : state) benchmark::DoNotOptimize(kl::Prefs::GetString("_FirstUnlock_ID_cart_json"));
    kl::Prefs::Close();
}
BENCHMARK(BM_PrefsGetString)->Unit(benchmark::kNanosecond);

// The save store with 20 element records; each write and each load derives the key once.
struct SaveStoreSetup {
    // Members are destroyed in reverse order, so the engine goes first and the directory last.
    DataDir dir;
    kl::Engine engine;
    SaveStoreSetup() {
        std::string error;
        kl::UIFSetting::Configure("Bench6", "BenchSalt14chr", error);
        // The controller is used through static calls, so data loaded before this setup is dropped
        // before the 20 records go in.
        kl::UIFSaveController::DiscardLoadedData();
        kl::UIFSaveController::SaveData();
        for (int i = 0; i < 20; ++i) {
            auto record = std::make_shared<kl::UIFStateInfoInternal>();
            record->uniqueKey = "shop_tile_" + std::to_string(i);
            record->nameInfo = {{"label", "Item " + std::to_string(i)}};
            kl::UIFSaveController::OnModifyInternalData(record->uniqueKey, record);
        }
    }
    // This body runs before the members are destroyed, so the loaded data is dropped while the
    // engine and the directory still exist.
    ~SaveStoreSetup() {
        kl::UIFSaveController::DiscardLoadedData();
        kl::UIFSetting::ResetConfiguration();
    }
};

void BM_SaveStoreWrite(benchmark::State& state) {
    SaveStoreSetup setup;
    for (auto _ : state) benchmark::DoNotOptimize(kl::UIFSaveController::WriteDataToDevice());
}
BENCHMARK(BM_SaveStoreWrite)->Unit(benchmark::kMicrosecond);

void BM_SaveStoreLoad(benchmark::State& state) {
    SaveStoreSetup setup;
    // One write ahead of the loop gives the loads the 20 records to read, and its cost stays out
    // of the measurement.
    kl::UIFSaveController::WriteDataToDevice();
    for (auto _ : state) benchmark::DoNotOptimize(kl::UIFSaveController::LoadDataFromDevice());
}
BENCHMARK(BM_SaveStoreLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
