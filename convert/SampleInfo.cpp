#include "SampleInfo.h"

#include "ItsHeader.h"
#include "St3Header.h"
#include "WaveHeader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

template <typename Header> Header Decode(std::span<const std::uint8_t> head) {
    Header h;
    std::memcpy(&h, head.data(), sizeof h);
    return h;
}

// The header's data offset when it lies inside the file; otherwise the data
// follows the header, as in files whose writers leave the field at 0.
std::uint64_t DataOffset(std::uint64_t stored, std::uint64_t fileSize) {
    return stored >= kSourceHeaderSize && stored <= fileSize ? stored : kSourceHeaderSize;
}

// A loop the header switches on, if its frames lie inside the sample.
std::optional<SampleLoop> ValidLoop(bool on, std::uint32_t begin, std::uint32_t end, bool pingPong,
                                    std::uint64_t frames) {
    if (!on || begin >= end || end > frames)
        return std::nullopt;
    return SampleLoop{begin, end, pingPong};
}

// The name up to its first zero byte (old files keep junk behind it), without
// trailing blanks.
template <std::size_t N> void TakeName(const std::array<char, N>& stored, SampleInfo& info) {
    static_assert(N <= std::tuple_size_v<decltype(info.name)>);
    std::size_t length = 0;
    while (length < N && stored[length] != '\0')
        ++length;
    while (length > 0 && stored[length - 1] == ' ')
        --length;
    std::memcpy(info.name.data(), stored.data(), length);
    info.nameLength = length;
}

ConvertStatus ReadIts(const ItsHeader& h, std::uint64_t fileSize, SampleInfo& info) {
    const std::uint32_t length = h.length.get();
    // Values that mark something other than sample data: an external sample
    // and an FM instrument, both from one tracker's own format.
    if (h.cvt == 0x80 || (h.cvt == 0x40 && length == 12))
        return ConvertStatus::UnsupportedEncoding;

    info.format = SampleFormat::ImpulseTracker;
    info.bits = (h.flags & ItsHeader::k16Bit) ? 16 : 8;
    info.channels = (h.flags & ItsHeader::kStereo) ? 2 : 1;
    info.isSigned = (h.cvt & ItsHeader::kCvtSigned) != 0;
    // The compressed flag decides first, then an ADPCM mark; otherwise the
    // convert bits combine, delta replacing the signed/unsigned reading and
    // byte delta replacing everything else.
    if (h.flags & ItsHeader::kCompressed) {
        info.encoding =
            (h.cvt & ItsHeader::kCvtDelta) ? SampleEncoding::It215 : SampleEncoding::It214;
        info.isSigned = true;
    } else if (info.bits == 8 && h.cvt == ItsHeader::kCvtAdpcm) {
        if (info.channels != 1)
            return ConvertStatus::UnsupportedEncoding;
        info.encoding = SampleEncoding::Adpcm4;
        info.isSigned = true;
    } else {
        info.bigEndian = info.bits == 16 && (h.cvt & ItsHeader::kCvtBigEndian);
        if (h.cvt & ItsHeader::kCvtDelta) {
            info.encoding = SampleEncoding::Delta;
            info.isSigned = true;
        }
        if (info.bits == 16 && (h.cvt & ItsHeader::kCvtByteDelta)) {
            info.encoding = SampleEncoding::ByteDelta;
            info.isSigned = true;
            info.bigEndian = false;
        }
    }
    info.dataOffset = DataOffset(h.samplePointer.get(), fileSize);
    TakeName(h.name, info);
    return ConvertStatus::Ok;
}

ConvertStatus ReadSt3(const St3Header& h, std::uint64_t fileSize, SampleInfo& info) {
    info.format = SampleFormat::ScreamTracker3;
    info.bits = (h.flags & St3Header::k16Bit) ? 16 : 8;
    info.channels = (h.flags & St3Header::kStereo) ? 2 : 1;
    // A standalone sample has no module header to say otherwise: unsigned.
    info.isSigned = false;
    if (h.pack == St3Header::kPackAdpcm4 && info.bits == 8 && info.channels == 1) {
        info.encoding = SampleEncoding::Adpcm4;
        info.isSigned = true;
    } else if (h.pack != St3Header::kPackNone) {
        return ConvertStatus::UnsupportedEncoding;
    }
    // Paragraphs of 16 bytes; the first byte is the high one of the three.
    const std::uint64_t memSeg =
        (std::uint64_t{h.memSeg[0]} << 16) | h.memSeg[1] | (std::uint64_t{h.memSeg[2]} << 8);
    info.dataOffset = DataOffset(memSeg * 16, fileSize);
    TakeName(h.name, info);
    return ConvertStatus::Ok;
}

// Frames, byte counts and the right channel's place for a sample of `length`
// frames (0: as many as the file holds), clipped to what the file holds.
void LayOut(std::uint32_t length, std::uint64_t fileSize, SampleInfo& info) {
    const std::uint64_t available = fileSize - info.dataOffset;
    const auto clip = [length](std::uint64_t fit) {
        return length != 0 ? std::min<std::uint64_t>(length, fit) : fit;
    };
    const std::uint64_t valueBytes = info.bits / 8;
    info.claimedFrames = length;
    switch (info.encoding) {
    case SampleEncoding::It214:
    case SampleEncoding::It215:
        // Only a walk over the blocks tells how much the file holds; a
        // length beyond that is lowered to it.
        info.frames = length;
        info.dataBytes = available;
        break;
    case SampleEncoding::Adpcm4: {
        constexpr std::uint64_t kTable = 16;
        info.frames = clip(available >= kTable ? 2 * (available - kTable) : 0);
        info.dataBytes = info.frames != 0 ? kTable + (info.frames + 1) / 2 : 0;
        break;
    }
    case SampleEncoding::Pcm:
    case SampleEncoding::Delta:
    case SampleEncoding::ByteDelta:
        if (info.channels == 2 && length != 0) {
            // The right channel starts after `length` values of the left,
            // wherever the file ends; what the file lacks of it is silence.
            const std::uint64_t values = available / valueBytes;
            info.frames = std::min<std::uint64_t>(length, values);
            const std::uint64_t rightValues =
                values > length ? std::min<std::uint64_t>(length, values - length) : 0;
            info.dataBytes = (info.frames + rightValues) * valueBytes;
            info.secondChannelOffset = info.dataOffset + std::uint64_t{length} * valueBytes;
        } else {
            info.frames = clip(available / (valueBytes * info.channels));
            info.dataBytes = info.frames * valueBytes * info.channels;
            info.secondChannelOffset = info.dataOffset + info.frames * valueBytes;
        }
        break;
    }
    info.outputBytes = info.frames * info.channels * 2;
    // Without a length, plain 16-bit mono data is copied whole, an odd last
    // byte included.
    if (length == 0 && info.encoding == SampleEncoding::Pcm && info.bits == 16 &&
        info.channels == 1 && !info.bigEndian) {
        info.dataBytes = available;
        info.outputBytes = available;
    }
}

} // namespace

bool FitsInWave(const SampleInfo& info) {
    // The RIFF size field counts everything after its own 8 bytes.
    constexpr std::uint64_t kRiffOverhead = sizeof(WaveHeader) - 8;
    return info.outputBytes + kRiffOverhead <= std::numeric_limits<std::uint32_t>::max();
}

std::string_view EncodingName(SampleEncoding encoding) {
    switch (encoding) {
    case SampleEncoding::Pcm:
        return "PCM";
    case SampleEncoding::Delta:
        return "delta PCM";
    case SampleEncoding::ByteDelta:
        return "byte-delta PCM";
    case SampleEncoding::Adpcm4:
        return "4-bit ADPCM";
    case SampleEncoding::It214:
        return "IT 2.14 compressed";
    case SampleEncoding::It215:
        return "IT 2.15 compressed";
    }
    return "unknown";
}

ConvertStatus ReadSampleInfo(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                             SampleInfo& info) {
    if (head.size() < kSourceHeaderSize || fileSize < kSourceHeaderSize)
        return ConvertStatus::InvalidFormat;

    info = SampleInfo{};
    std::uint32_t rate = 0;
    std::uint32_t length = 0;
    std::uint32_t loopBegin = 0, loopEnd = 0, sustainBegin = 0, sustainEnd = 0;
    bool loopOn = false, sustainOn = false, loopPingPong = false, sustainPingPong = false;
    // Impulse Tracker first: a file holding both magics is an .its.
    if (const auto its = Decode<ItsHeader>(head); MagicIs(its.magic, "IMPS")) {
        if (const auto status = ReadIts(its, fileSize, info); status != ConvertStatus::Ok)
            return status;
        rate = its.c5Speed.get();
        length = its.length.get();
        loopOn = its.flags & ItsHeader::kLoop;
        loopPingPong = its.flags & ItsHeader::kPingPongLoop;
        loopBegin = its.loopBegin.get();
        loopEnd = its.loopEnd.get();
        sustainOn = its.flags & ItsHeader::kSustainLoop;
        sustainPingPong = its.flags & ItsHeader::kPingPongSustain;
        sustainBegin = its.sustainLoopBegin.get();
        sustainEnd = its.sustainLoopEnd.get();
    } else if (const auto st3 = Decode<St3Header>(head);
               MagicIs(st3.magic, "SCRS") ||
               (MagicIs(st3.magic, "SCRI") && st3.type == St3Header::kTypeSample)) {
        // Some writers put "SCRI", the AdLib magic, on sample files too; the
        // type byte tells them apart.
        if (const auto status = ReadSt3(st3, fileSize, info); status != ConvertStatus::Ok)
            return status;
        rate = st3.c2Speed.get();
        length = st3.length.get();
        loopOn = st3.flags & St3Header::kLoop;
        loopBegin = st3.loopBegin.get();
        loopEnd = st3.loopEnd.get();
    } else {
        return ConvertStatus::InvalidFormat;
    }

    // The C5/C2 speed is frames per second for 8- and 16-bit data alike.
    info.rate = rate != 0 ? rate : kDefaultRate;
    if (std::uint64_t{info.rate} * info.BlockAlign() > std::numeric_limits<std::uint32_t>::max())
        return ConvertStatus::UnsupportedRate;

    // Blocks do not say how many frames they hold (the last one may hold
    // fewer than a full block), so compressed data needs its length.
    if (info.IsCompressed() && length == 0 && fileSize > info.dataOffset)
        return ConvertStatus::NoLength;
    LayOut(length, fileSize, info);
    info.loop = ValidLoop(loopOn, loopBegin, loopEnd, loopPingPong, info.frames);
    info.sustainLoop = ValidLoop(sustainOn, sustainBegin, sustainEnd, sustainPingPong, info.frames);

    // A compressed sample's size is known once its blocks are walked.
    if (!info.IsCompressed() && !FitsInWave(info))
        return ConvertStatus::SampleTooLarge;
    return ConvertStatus::Ok;
}
