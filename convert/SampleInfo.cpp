#include "SampleInfo.h"

#include "ItsHeader.h"
#include "St3Header.h"
#include "WaveHeader.h"

#include <cstring>
#include <limits>

namespace {

template <typename Header> Header Decode(std::span<const std::uint8_t> head) {
    Header h;
    std::memcpy(&h, head.data(), sizeof h);
    return h;
}

} // namespace

ConvertStatus ReadSampleInfo(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                             SampleInfo& info) {
    if (head.size() < kSourceHeaderSize || fileSize < kSourceHeaderSize)
        return ConvertStatus::InvalidFormat;

    info = SampleInfo{};
    std::uint32_t rate = 0;
    // Impulse Tracker first: a file holding both magics is an .its.
    if (const auto its = Decode<ItsHeader>(head); MagicIs(its.magic, "IMPS")) {
        info.format = SampleFormat::ImpulseTracker;
        info.bits = (its.flags & ItsHeader::k16Bit) ? 16 : 8;
        info.isSigned = (its.cvt & ItsHeader::kCvtSigned) != 0;
        rate = its.c5Speed.get();
    } else if (const auto st3 = Decode<St3Header>(head); MagicIs(st3.magic, "SCRS")) {
        info.format = SampleFormat::ScreamTracker3;
        info.bits = 8;
        info.isSigned = false;
        rate = st3.c2Speed.get();
    } else {
        return ConvertStatus::InvalidFormat;
    }

    // The C5/C2 speed is frames per second for 8- and 16-bit data alike.
    info.rate = rate != 0 ? rate : kDefaultRate;
    info.channels = 1;
    if (std::uint64_t{info.rate} * info.BlockAlign() > std::numeric_limits<std::uint32_t>::max())
        return ConvertStatus::UnsupportedRate;

    info.dataOffset = kSourceHeaderSize;
    info.dataBytes = fileSize - kSourceHeaderSize;
    info.outputBytes = info.bits == 8 ? 2 * info.dataBytes : info.dataBytes;
    // The RIFF size field counts everything after its own 8 bytes.
    constexpr std::uint64_t kRiffOverhead = sizeof(WaveHeader) - 8;
    if (info.outputBytes + kRiffOverhead > std::numeric_limits<std::uint32_t>::max())
        return ConvertStatus::SampleTooLarge;
    return ConvertStatus::Ok;
}
