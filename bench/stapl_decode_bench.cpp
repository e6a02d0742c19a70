// Decompressing the largest compressed array of each corpus file that has one, in MB/s of
// decoded data (the text read is given beside it).
//   build/<preset>/bench_drivers/tapsmith-stapl-decode-bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_arrays.hpp"
#include "stapl/compressed_array.hpp"

namespace {

using tapsmith::bench::array_text;
using tapsmith::bench::read_file;

void decode(benchmark::State& state, const char* file_name, const char* head) {
    const std::string file = read_file(std::string(TAPSMITH_CORPUS_DIR "/jam/") + file_name);
    const std::string_view text = array_text(file, head);
    std::vector<std::uint8_t> out;
    std::string error;
    if (text.empty() || !tapsmith::stapl::decode_compressed(text, false, 64u << 20, out, error)) {
        state.SkipWithError(("cannot decode the array: " + error).c_str());
        return;
    }
    for (auto _ : state) {
        tapsmith::stapl::decode_compressed(text, false, 64u << 20, out, error);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(out.size()));
    state.counters["text_MB/s"] = benchmark::Counter(
        static_cast<double>(text.size()) / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["decoded_bytes"] = static_cast<double>(out.size());
}

BENCHMARK_CAPTURE(decode, hl2b5up_15cesof_A42, "softerhardware__Hermes-Lite2__hl2b5up_15cesof.jam", "BOOLEAN A42[")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, hl2b5up_15cejic_A118, "softerhardware__Hermes-Lite2__hl2b5up_15cejic.jam", "BOOLEAN A118[")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, SF2_MSS_sys_DATASTREAM, "CalPlug__Microsemi_SmartFusion2_TrainingProjects__SF2_MSS_sys.stp",
                  "BOOLEAN DATASTREAM[")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
