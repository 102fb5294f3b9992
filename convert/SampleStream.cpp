#include "SampleStream.h"

#include "Adpcm4Decoder.h"
#include "FileIo.h"
#include "ItCompression.h"
#include "PcmDecoder.h"
#include "Widen.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

namespace {

// Reads exactly `size` bytes at `offset`: Ok, ErrorOpeningInput when the
// read fails, SourceChanged when the file ends before (it was measured when
// opened, so it has shrunk since).
ConvertStatus ReadAt(File& in, std::uint64_t offset, std::uint8_t* data, std::size_t size) {
    if (!in.Seek(offset))
        return ConvertStatus::ErrorOpeningInput;
    const auto got = in.Read(data, size);
    if (!got)
        return ConvertStatus::ErrorOpeningInput;
    return *got == size ? ConvertStatus::Ok : ConvertStatus::SourceChanged;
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
        const auto count = static_cast<std::uint32_t>(window[i] | window[i + 1] << 8);
        at += 2 + count;
        if (count != 0)
            covered += std::min<std::uint64_t>(blockFrames, frames - covered);
    }
    return ChainEnd{std::min(at, fileSize), covered};
}

ConvertStatus WritePlainMono(File& in, const SampleInfo& info, std::span<std::uint8_t> buffer,
                             SampleSink& out, std::size_t ahead) {
    // 8-bit data doubles in size, so the buffer holds one step of input and
    // twice that of output side by side.
    const std::size_t stepBytes = buffer.size() / 3 & ~std::size_t{1};
    static_assert(kReadAheadBytes <= kStreamBufferBytes / 3);
    std::uint8_t* const output = buffer.data() + stepBytes;
    std::uint64_t at = info.dataOffset;
    std::uint64_t left = info.dataBytes;
    while (left > 0) {
        std::uint8_t* input = buffer.data();
        std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, stepBytes));
        // What was read with the header is taken from there: as much as the
        // first step can, an even count so that 16-bit values stay whole.
        const std::uint64_t there = at < ahead ? ahead - at : 0;
        const bool wasRead = there >= left || there >= 2;
        if (wasRead) {
            input += at;
            step = static_cast<std::size_t>(left <= there ? left : there & ~std::uint64_t{1});
        } else if (const auto status = ReadAt(in, at, input, step); status != ConvertStatus::Ok) {
            // A source that shrank since it was measured gives a short read:
            // the WAVE file would not match its header, so nothing is kept.
            return status;
        }
        at += step;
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
                                SampleSink& out) {
    std::array<PcmDecoder, 2> decoders{PcmDecoder(info), PcmDecoder(info)};
    const std::size_t valueBytes = decoders[0].ValueBytes();
    const std::size_t stride = 2 * info.channels;
    // Input of one channel and output of all channels for stepFrames frames.
    const std::size_t stepFrames = buffer.size() / (valueBytes + stride);
    std::uint8_t* const input = buffer.data();
    std::uint8_t* const output = buffer.data() + stepFrames * valueBytes;
    const std::array<std::uint64_t, 2> offsets{info.dataOffset, info.secondChannelOffset};
    // Values each channel has in the file: a file cut short may hold fewer
    // of the right channel, which then ends in silence.
    const std::array<std::uint64_t, 2> values{
        info.frames, info.channels == 2 ? info.dataBytes / valueBytes - info.frames : 0};
    for (std::uint64_t done = 0; done < info.frames;) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(info.frames - done, stepFrames));
        for (unsigned c = 0; c < info.channels; ++c) {
            const auto have = static_cast<std::size_t>(
                std::min<std::uint64_t>(step, values[c] > done ? values[c] - done : 0));
            if (const auto status =
                    ReadAt(in, offsets[c] + done * valueBytes, input, have * valueBytes);
                status != ConvertStatus::Ok)
                return status;
            decoders[c].Decode(input, have, output + 2 * c, stride);
            for (std::size_t f = have; f < step; ++f)
                output[f * stride + 2 * c] = output[f * stride + 2 * c + 1] = 0;
        }
        if (!out.Write(output, step * stride))
            return ConvertStatus::ErrorWritingOutput;
        done += step;
    }
    return ConvertStatus::Ok;
}

ConvertStatus WriteAdpcm4(File& in, const SampleInfo& info, std::span<std::uint8_t> buffer,
                          SampleSink& out) {
    if (info.frames == 0)
        return ConvertStatus::Ok;
    std::array<std::uint8_t, Adpcm4Decoder::kTableBytes> table;
    if (const auto status = ReadAt(in, info.dataOffset, table.data(), table.size());
        status != ConvertStatus::Ok)
        return status;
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
        if (!got)
            return ConvertStatus::ErrorOpeningInput;
        if (*got != bytes)
            return ConvertStatus::SourceChanged;
        decoder.Decode(input, step, output);
        if (!out.Write(output, 2 * step))
            return ConvertStatus::ErrorWritingOutput;
        done += step;
    }
    return ConvertStatus::Ok;
}

// One channel's chain of compressed blocks, read ahead through a window so
// that short and empty blocks cost no read of their own.
class BlockChain {
public:
    static constexpr std::size_t kMaxBlockBytes = 0xFFFF;

    BlockChain(File& in, std::uint64_t start, std::uint64_t end, std::span<std::uint8_t> window)
        : m_in(in), m_at(start), m_end(end), m_window(window) {
        assert(window.size() >= 2 + kMaxBlockBytes);
    }

    // The next non-empty block, cut to the end of the chain; an empty span
    // when no block is left; nothing when a read fails.
    std::optional<std::span<const std::uint8_t>> Next() {
        while (m_at + 2 <= m_end) {
            if (!Hold(m_at, 2))
                return std::nullopt;
            const std::uint8_t* count = At(m_at);
            const std::size_t declared = count[0] | (count[1] << 8);
            const std::uint64_t start = m_at + 2;
            m_at = start + declared;
            if (declared == 0)
                continue;
            const auto size =
                static_cast<std::size_t>(std::min<std::uint64_t>(declared, m_end - start));
            if (!Hold(start, size))
                return std::nullopt;
            return std::span<const std::uint8_t>(At(start), size);
        }
        return std::span<const std::uint8_t>();
    }

private:
    // Makes the window hold [from, from + size), which lies before m_end.
    bool Hold(std::uint64_t from, std::size_t size) {
        if (from >= m_windowStart && from + size <= m_windowStart + m_windowSize)
            return true;
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(m_window.size(), m_end - from));
        if (ReadAt(m_in, from, m_window.data(), want) != ConvertStatus::Ok)
            return false;
        m_windowStart = from;
        m_windowSize = want;
        return true;
    }
    const std::uint8_t* At(std::uint64_t offset) const {
        return m_window.data() + (offset - m_windowStart);
    }

    File& m_in;
    std::uint64_t m_at;
    std::uint64_t m_end;
    std::span<std::uint8_t> m_window;
    std::uint64_t m_windowStart = 0;
    std::size_t m_windowSize = 0;
};

// Compressed data: one chain per channel, so both channels' blocks for the
// same frames are decoded side by side into one interleaved stretch.
ConvertStatus WriteCompressed(File& in, const SampleInfo& info, std::span<std::uint8_t> buffer,
                              SampleSink& out) {
    const std::size_t blockFrames = ItBlockFrames(info.bits);
    const std::size_t stride = 2 * info.channels;
    constexpr std::size_t kWindow = 2 * (2 + BlockChain::kMaxBlockBytes);
    assert(buffer.size() >= 2 * kWindow + blockFrames * stride);
    std::uint8_t* const output = buffer.data() + 2 * kWindow;
    const bool it215 = info.encoding == SampleEncoding::It215;
    const std::uint64_t end = info.dataOffset + info.dataBytes;
    std::array<BlockChain, 2> chains{
        BlockChain(in, info.dataOffset, info.secondChannelOffset, buffer.subspan(0, kWindow)),
        BlockChain(in, info.secondChannelOffset, end, buffer.subspan(kWindow, kWindow))};

    for (std::uint64_t done = 0; done < info.frames;) {
        const std::size_t frames =
            static_cast<std::size_t>(std::min<std::uint64_t>(info.frames - done, blockFrames));
        for (unsigned c = 0; c < info.channels; ++c) {
            const auto block = chains[c].Next();
            if (!block)
                return ConvertStatus::SourceChanged;
            // No block left: the whole stretch is silent.
            DecodeItBlock(*block, info.bits, it215, frames, output + 2 * c, stride);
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
    if (!FitsInWave(info))
        return ConvertStatus::SampleTooLarge;
    if (info.outputBytes > DecodeAllowance(fileSize))
        return ConvertStatus::OutOfProportion;
    for (auto* loop : {&info.loop, &info.sustainLoop})
        if (*loop && (*loop)->end > info.frames)
            loop->reset();
    return ConvertStatus::Ok;
}

bool SampleSink::Write(const std::uint8_t* data, std::size_t size) {
    if (m_prefix.empty()) {
        if (!m_file.Write(data, size))
            return false;
    } else {
        const auto prefix = std::exchange(m_prefix, {});
        if (!m_file.WriteBoth(prefix.data(), prefix.size(), data, size))
            return false;
    }
    m_done += size;
    if (m_progress && *m_progress && !(*m_progress)(m_done, m_total)) {
        m_stopped = true;
        return false;
    }
    return true;
}

bool SampleSink::Finish() {
    return m_prefix.empty() || Write(nullptr, 0);
}

namespace {

ConvertStatus WriteEncoded(File& in, const SampleInfo& info, std::span<std::uint8_t> buffer,
                           SampleSink& out, std::size_t ahead) {
    switch (info.encoding) {
    case SampleEncoding::It214:
    case SampleEncoding::It215:
        return WriteCompressed(in, info, buffer, out);
    case SampleEncoding::Adpcm4:
        return WriteAdpcm4(in, info, buffer, out);
    case SampleEncoding::Pcm:
        if (info.channels == 1 && !info.bigEndian)
            return WritePlainMono(in, info, buffer, out, ahead);
        [[fallthrough]];
    case SampleEncoding::Delta:
    case SampleEncoding::ByteDelta:
        return WriteUncompressed(in, info, buffer, out);
    }
    return ConvertStatus::UnsupportedEncoding;
}

} // namespace

ConvertStatus WriteSampleData(File& in, const SampleInfo& info, std::span<std::uint8_t> buffer,
                              SampleSink& out, std::size_t ahead) {
    assert(buffer.size() >= kStreamBufferBytes && ahead <= kReadAheadBytes);
    const ConvertStatus status = WriteEncoded(in, info, buffer, out, ahead);
    return out.Stopped() ? ConvertStatus::Stopped : status;
}
