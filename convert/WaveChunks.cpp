#include "WaveChunks.h"

#include "Cp437.h"

namespace {

constexpr std::uint32_t kLoopForward = 0;
constexpr std::uint32_t kLoopAlternating = 1;

} // namespace

void WaveTrailer::Put32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        m_bytes[m_size++] = static_cast<std::uint8_t>(value >> (8 * i));
}

void WaveTrailer::PutId(const char (&id)[5]) {
    for (int i = 0; i < 4; ++i)
        m_bytes[m_size++] = static_cast<std::uint8_t>(id[i]);
}

WaveTrailer::WaveTrailer(const SampleInfo& info) {
    // Trackers' convention: with two loop records the first is the sustain
    // loop and the second the normal one; a sustain loop alone gets an empty
    // second record so that it is not taken for a normal loop.
    std::array<SampleLoop, 2> loops{};
    std::uint32_t loopCount = 0;
    if (info.sustainLoop) {
        loops[0] = *info.sustainLoop;
        loops[1] = info.loop.value_or(SampleLoop{});
        loopCount = 2;
    } else if (info.loop) {
        loops[0] = *info.loop;
        loopCount = 1;
    }

    PutId("smpl");
    Put32(36 + 24 * loopCount);
    Put32(0);                          // manufacturer
    Put32(0);                          // product
    Put32(1'000'000'000u / info.rate); // sample period, nanoseconds per frame
    Put32(kUnityNote);                 // MIDI unity note
    Put32(0);                          // pitch fraction
    Put32(0);                          // SMPTE format
    Put32(0);                          // SMPTE offset
    Put32(loopCount);                  // loop records
    Put32(0);                          // sampler data bytes
    for (std::uint32_t i = 0; i < loopCount; ++i) {
        const SampleLoop& loop = loops[i];
        Put32(0); // cue point id
        Put32(loop.pingPong ? kLoopAlternating : kLoopForward);
        Put32(loop.begin);                       // first frame
        Put32(loop.end != 0 ? loop.end - 1 : 0); // last frame played
        Put32(0);                                // fraction
        Put32(0);                                // play count: forever
    }

    if (info.nameLength == 0)
        return;
    std::array<std::uint8_t, 28 * kUtf8BytesPerCp437> text;
    const std::size_t textSize =
        Cp437ToUtf8(std::span(info.name.data(), info.nameLength), text.data());
    // The text's terminating zero counts in the size; a pad byte does not.
    const std::uint32_t nameSize = static_cast<std::uint32_t>(textSize + 1);
    const std::uint32_t padded = nameSize + (nameSize & 1);
    PutId("LIST");
    Put32(4 + 8 + padded);
    PutId("INFO");
    PutId("INAM");
    Put32(nameSize);
    for (std::size_t i = 0; i < textSize; ++i)
        m_bytes[m_size++] = text[i];
    m_size += padded - textSize; // the zero and the pad stay 0
}
