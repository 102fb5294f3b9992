// The decoders' speed, run by hand: ./decoders_bench
//
// Widening 8-bit data and copying (or sign-flipping) 16-bit data should run
// near memory speed (memcpy of the same output is the yardstick); compressed
// blocks are decoded from real samples of the developer corpus. Throughput
// is counted in output bytes. The Convert* cases add the file reads and
// writes of a whole conversion in the system's temporary folder.

#include "ConvertSample.h"
#include "ItCompression.h"
#include "PcmDecoder.h"
#include "SampleInfo.h"
#include "Widen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One step of the converter's plain path: 512 KiB of input.
constexpr std::size_t kStep = 512 * 1024;

// The fixed seed gives every run and every benchmark the same bytes; only the low 8 bits of each
// draw are kept.
Bytes Noise(std::size_t n) {
    Bytes b(n);
    std::minstd_rand random(7);
    for (auto& v : b)
        v = static_cast<std::uint8_t>(random());
    return b;
}

// 1 MiB is copied, the size of the output that one 512 KiB step widens to, so its rate is the
// yardstick for BM_Widen8To16. DoNotOptimize and ClobberMemory keep the compiler from dropping the
// stores.
void BM_Memcpy(benchmark::State& state) {
    const Bytes in = Noise(2 * kStep);
    Bytes out(2 * kStep);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_Memcpy);

void BM_Widen8To16(benchmark::State& state) {
    const Bytes in = Noise(kStep);
    Bytes out(2 * kStep);
    for (auto _ : state) {
        Widen8To16(in.data(), in.size(), out.data(), 0x80);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Output bytes are counted, so each pass over 512 KiB of input counts as 1 MiB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_Widen8To16);

void BM_FlipHighBytes16(benchmark::State& state) {
    // The one buffer is both input and output of every pass.
    Bytes data = Noise(2 * kStep);
    for (auto _ : state) {
        FlipHighBytes(data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_FlipHighBytes16);

// Split stereo 16-bit data interleaved, and 16-bit delta data.
void BM_PcmDecoder16(benchmark::State& state) {
    SampleInfo info;
    info.bits = 16;
    info.encoding = state.range(0) ? SampleEncoding::Delta : SampleEncoding::Pcm;
    // Range 0 is plain data written to every other 16-bit slot, as one channel of interleaved
    // stereo; range 1 is delta data written to consecutive slots.
    const std::size_t stride = state.range(0) ? 2 : 4;
    const Bytes in = Noise(kStep);
    // There are kStep / 2 frames at the stride: 1 MiB of room for stride 4, 512 KiB for stride 2.
    Bytes out(kStep * stride / 2);
    PcmDecoder decoder(info);
    for (auto _ : state) {
        decoder.Decode(in.data(), kStep / 2, out.data(), stride);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Only the kStep bytes the decoder writes are counted, not the other channel's slots that
    // stride 4 skips.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStep));
    state.SetLabel(state.range(0) ? "delta, mono" : "plain, one stereo channel");
}
BENCHMARK(BM_PcmDecoder16)->Arg(0)->Arg(1);

// A file that cannot be opened gives an empty vector, which LoadBlocks turns into a Blocks without
// blocks.
Bytes ReadAll(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The blocks of a compressed corpus sample, as spans of its bytes.
struct Blocks {
    Bytes file;
    unsigned bits = 8;
    std::uint64_t frames = 0;
    // The spans point into `file`'s buffer and stay valid only as long as that buffer does.
    std::vector<std::span<const std::uint8_t>> blocks;
};

// After the 80-byte header, each block is a 2-byte little-endian length followed by that many
// bytes: 0x34 0x12 announces 4660 bytes. Reading stops when fewer than 2 bytes remain or when a
// length runs past the end. A short file or a failed header read gives no blocks.
Blocks LoadBlocks(const char* name) {
    Blocks b;
    b.file = ReadAll(fs::path(ORVIK_CORPUS_DIR) / name);
    SampleInfo info;
    if (b.file.size() < 80 || ReadSampleInfo(b.file, b.file.size(), info) != ConvertStatus::Ok)
        return b;
    b.bits = info.bits;
    b.frames = info.frames;
    std::size_t at = 80;
    while (at + 2 <= b.file.size()) {
        const std::size_t n = b.file[at] | (b.file[at + 1] << 8);
        at += 2;
        if (at + n > b.file.size())
            break;
        b.blocks.emplace_back(b.file.data() + at, n);
        at += n;
    }
    return b;
}

void BM_ItBlocks(benchmark::State& state, const char* name) {
    const Blocks b = LoadBlocks(name);
    if (b.blocks.empty()) {
        state.SkipWithError("corpus sample missing");
        return;
    }
    // Each block gets min(left, per) frames. With 250 frames and a per of 100, the blocks get 100,
    // 100 and 50, and any later block gets 0. All blocks decode into the same buffer of 2 bytes
    // per frame.
    const std::size_t per = ItBlockFrames(b.bits);
    Bytes out(2 * per);
    // The total over all passes is summed here, not taken as iterations times a size, because a
    // pass's output depends on the sample.
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        std::uint64_t left = b.frames;
        for (const auto& block : b.blocks) {
            const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(left, per));
            DecodeItBlock(block, b.bits, false, frames, out.data(), 2);
            left -= frames;
            bytes += 2 * frames;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK_CAPTURE(BM_ItBlocks, 8bit, "pingus_pingus-7__s03.its");
BENCHMARK_CAPTURE(BM_ItBlocks, 16bit, "pingus_gd-cancn__s10.its");

// Whole conversions: file in, WAVE file out, in the temporary folder.
void BM_Convert(benchmark::State& state, const Bytes& source) {
    const fs::path dir = fs::temp_directory_path() / "orvik-decoders-bench";
    fs::create_directories(dir);
    {
        std::ofstream f(dir / "in.its", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(source.data()),
                static_cast<std::streamsize>(source.size()));
    }
    SampleConverter converter;
    SampleInfo info;
    // Probe runs once, outside the timed loop, only to get outputBytes for the rate.
    SampleConverter::Probe(dir / "in.its", info);
    for (auto _ : state) {
        // With overwrite set, each pass replaces the out.wav of the previous one.
        if (converter.Convert(dir / "in.its", dir / "out.wav", {.overwrite = true}) !=
            ConvertStatus::Ok) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * info.outputBytes));
    // The folder is removed even after a failed conversion ends the loop.
    fs::remove_all(dir);
}

Bytes ItsOf(std::uint8_t flags, std::size_t dataBytes) {
    Bytes b = Noise(80 + dataBytes);
    // The header is zeroed first, so every field not set below is 0.
    std::fill(b.begin(), b.begin() + 80, 0);
    std::memcpy(b.data(), "IMPS", 4);
    b[18] = flags;
    b[46] = 0x01;
    // The rate is little-endian at offset 60, and bytes 62 and 63 stay 0.
    b[60] = 0x44, b[61] = 0xAC; // 44100
    return b;
}

// 32 << 20 is 32 MiB of data. These buffers are built during static initialisation, before main
// runs.
const Bytes kPlain8 = ItsOf(0x01, 32 << 20);
const Bytes kPlain16 = ItsOf(0x03, 32 << 20);
const Bytes kCorpus16 = ReadAll(fs::path(ORVIK_CORPUS_DIR) / "pingus_gd-cancn__s10.its");
// Real time is measured because these cases include file reads and writes.
BENCHMARK_CAPTURE(BM_Convert, plain8bit_32MiB, kPlain8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, plain16bit_32MiB, kPlain16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, compressed16bit_corpus, kCorpus16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

// Defines main, which reads the library's command-line flags and runs every registered benchmark.
BENCHMARK_MAIN();
