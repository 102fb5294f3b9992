// Feeds arbitrary bytes as a source file through the whole conversion and
// checks what must hold for any input: either a failure with a known message
// and nothing left behind, or a WAVE file whose header agrees with its length
// and with what the converter said it would write.

#include "Container.h"
#include "ContainerConvert.h"
#include "ConvertSample.h"
#include "Instrument.h"
#include "PathText.h"
#include "SampleInfo.h"
#include "Sfz.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Aborts instead of returning, so libFuzzer reports the current input as a crash; the message
// names the invariant that broke.
[[noreturn]] void Violation(const char* what) {
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
}

// Every invariant goes through here; a false `ok` never returns.
void Check(bool ok, const char* what) {
    if (!ok)
        Violation(what);
}

// A folder of this process's own (several fuzzers or replays may run at
// once), removed when the process ends normally.
const fs::path& WorkDir() {
    // Never destroyed, so that the exit handler below can still use it.
    static const fs::path* const dir = [] {
        // On Linux /dev/shm is a memory-backed tmpfs, which takes the many small writes; elsewhere
        // the system temporary folder is used.
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::random_device random;
        // create_directory returns false when the name already exists, so the loop draws another
        // random number until it creates a folder no other process holds.
        fs::path d;
        do
            d = base / ("orvik-fuzz-" + std::to_string(random()));
        while (!fs::create_directory(d));
        return new fs::path(d);
    }();
    // Registers the removal once, on the first call, after `dir` is set; `dir` is a static, so the
    // lambda uses it without a capture. Exit handlers do not run after abort, so a run that breaks
    // an invariant leaves its folder in place.
    static const bool cleanup = [] {
        return std::atexit([] {
                   std::error_code ec;
                   // The error_code overload keeps a failed removal at exit from throwing.
                   fs::remove_all(*dir, ec);
               }) == 0;
    }();
    (void)cleanup;
    return *dir;
}

// Reads four bytes little-endian, as RIFF stores them; the caller must keep at + 3 inside `b`. For
// example, the bytes 24 00 00 00 give 36.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
           (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// A failure passes only if it is not Ok, has a message, and that message is not the generic
// "Unknown error", so each status the converter returns needs its own text.
bool KnownMessage(ConvertStatus status) {
    return status != ConvertStatus::Ok && !StatusMessage(status).empty() &&
           StatusMessage(status) != "Unknown error";
}

// Walks the RIFF chunks of a written file and checks them against `info`.
void CheckWave(const std::vector<std::uint8_t>& w, const SampleInfo& info) {
    Check(w.size() >= 44, "output shorter than a WAVE header");
    Check(std::string(w.begin(), w.begin() + 4) == "RIFF", "RIFF id");
    // The RIFF size leaves out the 8 bytes of the id and the size field, so a 44-byte file with no
    // data must say 36.
    Check(Le32(w, 4) == w.size() - 8, "RIFF size agrees with the file size");
    Check(std::string(w.begin() + 8, w.begin() + 16) == "WAVEfmt ", "WAVE and fmt ids");
    // A fmt chunk of 16 bytes with format tag 1 is plain integer PCM, which puts the data id at
    // offset 36.
    Check(Le32(w, 16) == 16 && Le16(w, 20) == 1, "PCM fmt chunk");
    const unsigned channels = Le16(w, 22);
    Check(channels == 1 || channels == 2, "one or two channels");
    Check(channels == info.channels, "channels as probed");
    Check(Le32(w, 24) == info.rate && info.rate != 0, "sample rate as probed, never 0");
    // 16-bit samples take 2 bytes per channel: stereo gives a block align of 4, and at 44100 Hz a
    // byte rate of 176400.
    Check(Le16(w, 32) == 2 * channels, "block align");
    Check(Le32(w, 28) == info.rate * 2 * channels, "byte rate");
    Check(Le16(w, 34) == 16, "16 bits");
    Check(std::string(w.begin() + 36, w.begin() + 40) == "data", "data chunk first");
    // Widened to 64 bits so that 44 + dataSize below cannot wrap for a size near 2^32.
    const std::uint64_t dataSize = Le32(w, 40);
    Check(dataSize == info.outputBytes, "data size as probed");
    Check(44 + dataSize <= w.size(), "data chunk inside the file");
    // Whatever follows the data must be whole chunks.
    std::size_t at = 44 + dataSize + (w.size() > 44 + dataSize ? (dataSize & 1) : 0);
    // The walk starts after the data plus its pad byte, but the pad counts only when the data
    // length is odd and more bytes follow. For example, 3 data bytes in a 56-byte file start the
    // walk at 48, where an 8-byte header with size 0 ends it.
    while (at < w.size()) {
        Check(at + 8 <= w.size(), "chunk header inside the file");
        const std::uint64_t size = Le32(w, at + 4);
        // Chunk bodies are padded to even length, so a size of 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
        Check(at <= w.size(), "chunk inside the file");
    }
}

// A container's instruments: every key plays one of the instrument's own
// samples, each named as its WAVE file is, and the SFZ text has one line end.
void CheckInstruments(Container& container) {
    // Instrument numbers start at 1; a number for which ReadInstrument returns nothing is skipped
    // rather than failed.
    const std::uint32_t count = InstrumentCount(container);
    for (std::uint32_t n = 1; n <= count; ++n) {
        const std::optional<Instrument> instrument = ReadInstrument(container, n);
        if (!instrument)
            continue;
        for (const KeyMapping& key : instrument->keys)
            Check(!key.sample || *key.sample < instrument->samples.size(),
                  "a key plays a sample of its instrument");
        for (const InstrumentSample& sample : instrument->samples) {
            const ContainerSample slot = container.Sample(sample.number);
            Check(slot.kind == ContainerSample::Kind::Audio,
                  "an instrument plays a slot without audio");
            // With an empty folder, SampleTarget gives the bare file name, which is what the
            // instrument must carry in `file`.
            const fs::path file = SampleTarget({}, slot, container.Count());
            Check(PathToUtf8(file) == sample.file, "an instrument names its sample's WAVE file");
        }
        const std::string text = SfzText(*instrument, "in.it");
        Check(text.find('\r') == std::string::npos, "LF line ends only");
        // Plays() must agree with whether the SFZ text holds any region at all.
        Check(instrument->Plays() == (text.find("<region>") != std::string::npos),
              "a region for an instrument that plays");
    }
}

// A container's samples: every slot accounted for once, each file written a
// whole WAVE file as its sample was probed, and nothing else in the folder.
void CheckContainer(SampleConverter& converter, const fs::path& source) {
    Container container;
    // Opening the container directly gives the status that each conversion below must reproduce.
    const ConvertStatus opened = Container::Open(source, container);
    const fs::path folder = WorkDir() / "out";
    // Both passes use the same folder, and it is removed at the end of each pass, so the second
    // pass starts from an empty place.
    for (const bool keepLoops : {false, true}) {
        const ContainerResult result =
            ConvertContainer(converter, source, folder, {.keepLoops = keepLoops});
        Check(result.status == opened, "container opens as it did before");
        if (result.status != ConvertStatus::Ok) {
            Check(KnownMessage(result.status), "container failure without a known message");
            Check(!fs::exists(folder), "a failed container left a folder");
            continue;
        }
        for (const auto& failure : result.failures)
            Check(KnownMessage(failure.status), "sample failure without a known message");
        // Written, empty, adlib and failed slots must together cover every slot once; claimed
        // slots beyond Count() are counted in `missing` instead.
        Check(result.written + result.empty + result.adlib + result.failures.size() ==
                  container.Count(),
              "every slot counted once");
        Check(result.missing == container.Claimed() - container.Count(), "missing slots counted");
        std::size_t files = 0;
        for (std::uint32_t n = 1; n <= container.Count(); ++n) {
            const ContainerSample sample = container.Sample(n);
            const fs::path target = SampleTarget(folder, sample, container.Count());
            // A slot without a file is not checked here; the count check after the loop ties the
            // files found to `written`.
            if (!fs::exists(target))
                continue;
            Check(sample.kind == ContainerSample::Kind::Audio, "a file for a slot without audio");
            std::ifstream f(target, std::ios::binary);
            const std::vector<std::uint8_t> wave{std::istreambuf_iterator<char>(f),
                                                 std::istreambuf_iterator<char>()};
            CheckWave(wave, sample.info);
            ++files;
        }
        Check(files == result.written, "one file per sample written");
        std::size_t entries = 0;
        std::error_code ec;
        // With the error_code overload, a missing folder yields no entries instead of throwing.
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder, ec))
            ++entries;
        Check(entries == files, "nothing but the samples' files in the folder");
        Check(fs::exists(source), "container removed without being asked");
        fs::remove_all(folder, ec);
    }
    // Instruments are read from the container opened before the conversions, and only when it
    // opened.
    if (opened == ConvertStatus::Ok)
        CheckInstruments(container);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so one converter is reused for every input of the process rather than built per
    // call.
    static SampleConverter converter;
    const fs::path source = WorkDir() / "in.its";
    const fs::path target = WorkDir() / "in.wav";
    {
        // The inner scope closes the stream, so the bytes are flushed before anything reads the
        // file.
        std::ofstream f(source, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    // Only inputs the detector takes as containers go down the container path; every input still
    // goes through the single-sample path below.
    if (DetectContainer(std::span(data, size), size))
        CheckContainer(converter, source);

    SampleInfo probed;
    // The probe runs once, before converting; its status and info are what both conversions are
    // held to.
    const ConvertStatus probe = SampleConverter::Probe(source, probed);
    // Once as plain PCM, once with the loop and name chunks behind the data.
    for (const bool keepLoops : {false, true}) {
        const ConvertStatus status = converter.Convert(source, target, {.keepLoops = keepLoops});

        if (status != ConvertStatus::Ok) {
            Check(KnownMessage(status), "failure without a known message");
            Check(!fs::exists(target), "failure left a target behind");
            // A successful probe does not fix the failure status; only a failed probe must be
            // matched exactly.
            if (probe != ConvertStatus::Ok)
                Check(status == probe, "conversion fails as the probe said");
        } else {
            Check(probe == ConvertStatus::Ok, "conversion succeeded where the probe failed");
            std::ifstream f(target, std::ios::binary);
            const std::vector<std::uint8_t> wave{std::istreambuf_iterator<char>(f),
                                                 std::istreambuf_iterator<char>()};
            CheckWave(wave, probed);
            // With loops kept, chunks may follow the data, so the exact size holds only for plain
            // output.
            if (!keepLoops)
                Check(wave.size() == 44 + probed.outputBytes, "plain output is header and data");
        }
        Check(fs::exists(source), "source removed without being asked");
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(WorkDir()))
            ++entries;
        // The work folder holds only the source, plus the target on success. The container path
        // has already removed "out", so any other entry is a leftover.
        Check(entries == (status == ConvertStatus::Ok ? 2u : 1u),
              "a temporary file was left behind");

        std::error_code ec;
        // Removing the target means the next pass and the next input start with only the source in
        // the folder.
        fs::remove(target, ec);
    }
    // libFuzzer expects 0 here; failures are reported through abort instead.
    return 0;
}
