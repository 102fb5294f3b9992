#pragma once

#include "LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The canonical 44-byte header of a PCM WAVE file: RIFF, fmt and the start of
// the data chunk, followed directly by the samples.
struct WaveHeader {
    FourCC riffId = MakeFourCC("RIFF"); // 0x00
    LeU32 riffSize;                     // 0x04 file size - 8
    FourCC waveId = MakeFourCC("WAVE"); // 0x08
    FourCC fmtId = MakeFourCC("fmt ");  // 0x0C
    LeU32 fmtSize;                      // 0x10 16
    LeU16 formatTag;                    // 0x14 1 = PCM
    LeU16 channels;                     // 0x16 1 or 2
    LeU32 sampleRate;                   // 0x18 frames per second
    LeU32 byteRate;                     // 0x1C sampleRate * blockAlign
    LeU16 blockAlign;                   // 0x20 bytes per frame
    LeU16 bitsPerSample;                // 0x22 16
    FourCC dataId = MakeFourCC("data"); // 0x24
    LeU32 dataSize;                     // 0x28 bytes of samples that follow
};

static_assert(sizeof(WaveHeader) == 44);
static_assert(alignof(WaveHeader) == 1);
static_assert(std::is_trivially_copyable_v<WaveHeader>);
static_assert(offsetof(WaveHeader, sampleRate) == 24);
static_assert(offsetof(WaveHeader, dataSize) == 40);
