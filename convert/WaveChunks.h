#pragma once

#include "SampleInfo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The chunks that follow the data chunk when loops and names are kept: a
// `smpl` chunk with the unity note and the loops, then, for a named sample,
// a LIST/INFO chunk with the name in `INAM`. Each chunk is padded to an even
// size. Built in place, without allocating.
class WaveTrailer {
public:
    // MIDI note at which a sample plays at its own rate: middle C, the note
    // whose rate the C5/C2 speed gives.
    static constexpr std::uint32_t kUnityNote = 60;

    explicit WaveTrailer(const SampleInfo& info);

    std::span<const std::uint8_t> Bytes() const { return {m_bytes.data(), m_size}; }

private:
    void Put32(std::uint32_t value);
    void PutId(const char (&id)[5]);

    // smpl with two loops (92) and LIST with a name of 27 characters of up to
    // 3 bytes each, its zero and a pad byte (106).
    std::array<std::uint8_t, 200> m_bytes{};
    std::size_t m_size = 0;
};
