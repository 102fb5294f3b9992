#include "SampleStream.h"

#include "Adpcm4Decoder.h"
#include "FileIo.h"
#include "ItCompression.h"
#include "PcmDecoder.h"
#include "Widen.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace {

// Reads exactly `size` bytes at `offset`.
bool ReadAt(File& in, std::uint64_t offset, std::uint8_t* data, std::size_t size) {
    if (!in.Seek(offset))
        return false;
    const auto got = in.Read(data, size);
    return got && *got == size;
}

struct ChainEnd {
    std::uint64_t end;    // the byte after the last block taken
    std::uint64_t frames; // frames those blocks code
};

// Follows one channel's blocks from `offset` until they code `frames` frames
// or the file ends. Blocks of 0 bytes code nothing and are passed over.
std::optional<ChainEnd> WalkChannel(File& in, std::uint64_t fileSize, std::uint64_t offset,
                                    std::uint64_t frames, std::size_t blockFrames) {
    // Block counts are read through a small window, since a damaged chain of
    // empty blocks puts one every two bytes.
    std::array<std::uint8_t, 4096> window;
    std::uint64_t windowStart = 0;
    std::size_t windowSize = 0;
    std::uint64_t at = offset;
    std::uint64_t covered = 0;
    while (covered < frames && at + 2 <= fileSize) {
        if (at < windowStart || at + 2 > windowStart + windowSize) {
            if (!in.Seek(at))
                return std::nullopt;
            const auto got = in.Read(window.data(), window.size());
            if (!got || *got < 2)
                return std::nullopt;
            windowStart = at;
            windowSize = *got;
        }
        const std::size_t i = static_cast<std::size_t>(at - windowStart);
        const std::uint32_t count = window[i] | (window[i + 1] << 8);
        at += 2 + count;
        if (count != 0)
            covered += std::min<std::uint64_t>(blockFrames, frames - covered);
    }
    return ChainEnd{std::min(at, fileSize), covered};
}

ConvertStatus WritePlainMono(File& in, const SampleInfo& info, std::span<std::uint8_t> buffer,
                             File& out) {
    // 8-bit data doubles in size, so the buffer holds one step of input and
    // twice that of output side by side.
    const std::size_t stepBytes = buffer.size() / 3 & ~std::size_t{1};
    std::uint8_t* const input = buffer.data();
    std::uint8_t* const output = buffer.data() + stepBytes;
    if (!in.Seek(info.dataOffset))
        return ConvertStatus::ErrorWritingOutput;
    std::uint64_t left = info.dataBytes;
    while (left > 0) {
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, stepBytes));
        // A source that shrank since it was measured gives a short read: the
        // WAVE file would not match its header, so nothing is kept.
        const auto got = in.Read(input, step);
        if (!got || *got != step)
            return ConvertStatus::ErrorWritingOutput;
        bool written;
        if (info.bits == 8) {
            Widen8To16(input, step, output, info.isSigned ? 0x00 : 0x80);
            written = out.Write(output, 2 * step);
        } else {
            if (!info.isSigned)
                FlipHighBytes(input, step);
            written = out.Write(input, step);
        }
        if (!written)
            return ConvertStatus::ErrorWritingOutput;
        left -= step;
    }
    return ConvertStatus::Ok;
}

// Plain data in another byte order, delta data and split stereo: each step
// reads a stretch of every channel and interleaves the decoded values.
ConvertStatus WriteUncompressed(File& in, const SampleInfo& info, std::span<std::uint8_t> buffer,
                                File& out) {
    std::array<PcmDecoder, 2> decoders{PcmDecoder(info), PcmDecoder(info)};
    const std::size_t valueBytes = decoders[0].ValueBytes();
    const std::size_t stride = 2 * info.channels;
    // Input of one channel and output of all channels for stepFrames frames.
    const std::size_t stepFrames = buffer.size() / (valueBytes + stride);
    std::uint8_t* const input = buffer.data();
    std::uint8_t* const output = buffer.data() + stepFrames * valueBytes;
    const std::array<std::uint64_t, 2> offsets{info.dataOffset, info.secondChannelOffset};
    for (std::uint64_t done = 0; done < info.frames;) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(info.frames - done, stepFrames));
        for (unsigned c = 0; c < info.channels; ++c) {
            if (!ReadAt(in, offsets[c] + done * valueBytes, input, step * valueBytes))
                return ConvertStatus::ErrorWritingOutput;
            decoders[c].Decode(input, step, output + 2 * c, stride);
        }
        if (!out.Write(output, step * stride))
            return ConvertStatus::ErrorWritingOutput;
        done += step;
    }
    return ConvertStatus::Ok;
}

ConvertStatus WriteAdpcm4(File& in, const SampleInfo& info, std::span<std::uint8_t> buffer,
                          File& out) {
    if (info.frames == 0)
        return ConvertStatus::Ok;
    std::array<std::uint8_t, Adpcm4Decoder::kTableBytes> table;
    if (!ReadAt(in, info.dataOffset, table.data(), table.size()))
        return ConvertStatus::ErrorWritingOutput;
    Adpcm4Decoder decoder(table);
    // Each input byte gives 4 output bytes; an even step keeps bytes whole.
    const std::size_t stepFrames = buffer.size() / 5 * 2 & ~std::size_t{1};
    std::uint8_t* const input = buffer.data();
    std::uint8_t* const output = buffer.data() + stepFrames / 2;
    for (std::uint64_t done = 0; done < info.frames;) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(info.frames - done, stepFrames));
        const std::size_t bytes = (step + 1) / 2;
        const auto got = in.Read(input, bytes);
        if (!got || *got != bytes)
            return ConvertStatus::ErrorWritingOutput;
        decoder.Decode(input, step, output);
        if (!out.Write(output, 2 * step))
            return ConvertStatus::ErrorWritingOutput;
        done += step;
    }
    return ConvertStatus::Ok;
}

// Compressed data: one read position per channel, so both channels' blocks
// for the same frames are decoded side by side into one interleaved stretch.
ConvertStatus WriteCompressed(File& in, const SampleInfo& info, std::span<std::uint8_t> buffer,
                              File& out) {
    constexpr std::size_t kMaxBlockBytes = 0xFFFF;
    const std::size_t blockFrames = ItBlockFrames(info.bits);
    const std::size_t stride = 2 * info.channels;
    assert(buffer.size() >= kMaxBlockBytes + blockFrames * stride);
    std::uint8_t* const input = buffer.data();
    std::uint8_t* const output = buffer.data() + kMaxBlockBytes;
    const bool it215 = info.encoding == SampleEncoding::It215;
    std::array<std::uint64_t, 2> at{info.dataOffset, info.secondChannelOffset};
    const std::uint64_t end = info.dataOffset + info.dataBytes;

    for (std::uint64_t done = 0; done < info.frames;) {
        const std::size_t frames =
            static_cast<std::size_t>(std::min<std::uint64_t>(info.frames - done, blockFrames));
        for (unsigned c = 0; c < info.channels; ++c) {
            // The next non-empty block of this channel, cut to the file's end.
            std::size_t size = 0;
            while (at[c] + 2 <= end) {
                std::array<std::uint8_t, 2> count;
                if (!ReadAt(in, at[c], count.data(), count.size()))
                    return ConvertStatus::ErrorWritingOutput;
                const std::size_t declared = count[0] | (count[1] << 8);
                const std::uint64_t start = at[c] + 2;
                at[c] = start + declared;
                if (declared == 0)
                    continue;
                size = static_cast<std::size_t>(std::min<std::uint64_t>(declared, end - start));
                if (!ReadAt(in, start, input, size))
                    return ConvertStatus::ErrorWritingOutput;
                break;
            }
            // No block left: the whole stretch is silent.
            DecodeItBlock(std::span(input, size), info.bits, it215, frames, output + 2 * c, stride);
        }
        if (!out.Write(output, frames * stride))
            return ConvertStatus::ErrorWritingOutput;
        done += frames;
    }
    return ConvertStatus::Ok;
}

} // namespace

ConvertStatus LocateCompressedData(File& in, std::uint64_t fileSize, SampleInfo& info) {
    if (!info.IsCompressed())
        return ConvertStatus::Ok;
    const std::size_t blockFrames = ItBlockFrames(info.bits);
    const auto left = WalkChannel(in, fileSize, info.dataOffset, info.frames, blockFrames);
    if (!left)
        return ConvertStatus::ErrorOpeningInput;
    info.frames = left->frames;
    info.secondChannelOffset = left->end;
    std::uint64_t end = left->end;
    if (info.channels == 2) {
        const auto right = WalkChannel(in, fileSize, left->end, info.frames, blockFrames);
        if (!right)
            return ConvertStatus::ErrorOpeningInput;
        end = right->end;
    }
    info.dataBytes = end - info.dataOffset;
    info.outputBytes = info.frames * info.channels * 2;
    for (auto* loop : {&info.loop, &info.sustainLoop})
        if (*loop && (*loop)->end > info.frames)
            loop->reset();
    return ConvertStatus::Ok;
}

ConvertStatus WriteSampleData(File& in, const SampleInfo& info, std::span<std::uint8_t> buffer,
                              File& out) {
    assert(buffer.size() >= kStreamBufferBytes);
    switch (info.encoding) {
    case SampleEncoding::It214:
    case SampleEncoding::It215:
        return WriteCompressed(in, info, buffer, out);
    case SampleEncoding::Adpcm4:
        return WriteAdpcm4(in, info, buffer, out);
    case SampleEncoding::Pcm:
        if (info.channels == 1 && !info.bigEndian)
            return WritePlainMono(in, info, buffer, out);
        [[fallthrough]];
    case SampleEncoding::Delta:
    case SampleEncoding::ByteDelta:
        return WriteUncompressed(in, info, buffer, out);
    }
    return ConvertStatus::UnsupportedEncoding;
}
