/*
 * Recognises multi-sample tracker files by their magic and serves their samples one slot at a
 * time. Open detects the kind and checks that the fixed header was read whole. It then fills the
 * table of header offsets, and for XM, XI and MOD also the data offsets and instruments, through
 * the xmmod readers. Sample reads one header on demand, rewrites its magic so that ReadSampleInfo
 * accepts it, and lays it out. Compressed walks are cached per place and shape, so Open must
 * succeed before Sample or Instrument is used.
 */
#include "Container.h"

#include "ContainerParts.h"
#include "ItsHeader.h"
#include "LittleEndian.h"
#include "SampleStream.h"
#include "St3Header.h"
#include "XmMod.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

using namespace container_parts;

namespace {

// All four bytes must lie within what was read, so a short head fails the match instead of being
// read past its end.
bool HasAt(std::span<const std::uint8_t> head, std::size_t at, const char (&magic)[5]) {
    return head.size() >= at + 4 && std::memcmp(head.data() + at, magic, 4) == 0;
}

// Bytes before the first sample table entry, or before the first sample
// header of an instrument file.
constexpr std::size_t kItModuleHeader = 0xC0;
constexpr std::size_t kS3mModuleHeader = 0x60;
constexpr std::size_t kItInstrumentHeader = 554;

// The fewest bytes Open must have read for each kind; the value after the switch only answers a
// value outside the enumeration.
std::size_t FixedHeaderBytes(ContainerKind kind) {
    switch (kind) {
    case ContainerKind::ItModule:
        return kItModuleHeader;
    case ContainerKind::S3mModule:
        return kS3mModuleHeader;
    case ContainerKind::ItInstrument:
        return kItInstrumentHeader;
    case ContainerKind::XmModule:
        return 80;
    case ContainerKind::XmInstrument:
        return xmmod::kXiHeaderBytes;
    case ContainerKind::ModModule:
        return xmmod::kSoundtrackerHeaderBytes;
    }
    return kItInstrumentHeader;
}

// The offsets of `count` headers from a table of `entryBytes`-byte entries
// at `tableStart`, each entry times `scale`; only the entries the file holds.
std::optional<std::vector<std::uint32_t>> ReadTable(File& file, std::uint64_t fileSize,
                                                    std::uint64_t tableStart, std::uint32_t count,
                                                    std::size_t entryBytes, std::uint32_t scale) {
    // Counts the whole entries the file can hold from tableStart, and none when the start is at or
    // past the end. Example: 100 bytes left with 4-byte entries holds 25, so a claimed count of
    // 1000 reads only 25.
    const std::uint64_t held = tableStart < fileSize ? (fileSize - tableStart) / entryBytes : 0;
    const auto entries = static_cast<std::size_t>(std::min<std::uint64_t>(count, held));
    std::vector<std::uint8_t> raw(entries * entryBytes);
    if (entries != 0 && !ReadAt(file, tableStart, raw.data(), raw.size()))
        return std::nullopt;
    std::vector<std::uint32_t> offsets(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* p = raw.data() + i * entryBytes;
        // Example with scale 16: a stored 0x0040 becomes byte offset 0x400.
        offsets[i] = (entryBytes == 2 ? Le16(p) : Le32(p)) * scale;
    }
    return offsets;
}

} // namespace

std::optional<ContainerKind> DetectContainer(std::span<const std::uint8_t> head,
                                             std::uint64_t fileSize) {
    // A single sample's magic decides first, as it does for loose files.
    if (HasAt(head, 0, "IMPS") || HasAt(head, 76, "SCRS") || HasAt(head, 76, "SCRI"))
        return std::nullopt;
    if (HasAt(head, 0, "IMPM"))
        return ContainerKind::ItModule;
    if (HasAt(head, 0, "IMPI"))
        return ContainerKind::ItInstrument;
    if (HasAt(head, 44, "SCRM"))
        return ContainerKind::S3mModule;
    return xmmod::Detect(head, fileSize);
}

std::string_view ContainerKindName(ContainerKind kind) {
    switch (kind) {
    case ContainerKind::ItModule:
        return "IT module";
    case ContainerKind::S3mModule:
        return "S3M module";
    case ContainerKind::ItInstrument:
        return "IT instrument";
    case ContainerKind::XmModule:
        return "XM module";
    case ContainerKind::XmInstrument:
        return "XI instrument";
    case ContainerKind::ModModule:
        return "MOD module";
    }
    return "container";
}

ConvertStatus Container::Open(const std::filesystem::path& path, Container& out) {
    // Resetting out first means that a failed Open leaves nothing from an earlier container.
    out = Container();
    out.m_file = File::OpenForReading(path);
    if (!out.m_file.IsOpen())
        return ConvertStatus::ErrorOpeningInput;
    const auto size = out.m_file.Size();
    if (!size)
        return ConvertStatus::ErrorOpeningInput;
    out.m_size = *size;

    // The buffer is large enough for the IT instrument header and for every byte the detectors
    // look at. A shorter file fills only `got` bytes, and only those are passed on.
    std::array<std::uint8_t, std::max(kItInstrumentHeader, kContainerMagicBytes)> head{};
    const auto got = out.m_file.Read(head.data(), head.size());
    if (!got)
        return ConvertStatus::ErrorOpeningInput;
    const auto kind = DetectContainer(std::span(head.data(), *got), out.m_size);
    // A recognised file that is shorter than its kind's fixed header is refused before any field
    // of head is read.
    if (!kind || *got < FixedHeaderBytes(*kind))
        return ConvertStatus::InvalidFormat;
    out.m_kind = *kind;

    std::optional<std::vector<std::uint32_t>> table;
    switch (*kind) {
    case ContainerKind::ItModule: {
        const std::uint32_t orders = Le16(&head[0x20]);
        const std::uint32_t instruments = Le16(&head[0x22]);
        out.m_claimed = Le16(&head[0x24]);
        // The sample offsets follow the header, the order list (one byte each) and the instrument
        // offsets (four bytes each). Example: 10 orders and 3 instruments put the table at 0xC0 +
        // 10 + 12 = 0xD6.
        table = ReadTable(out.m_file, out.m_size, kItModuleHeader + orders + 4 * instruments,
                          out.m_claimed, 4, 1);
        break;
    }
    case ContainerKind::S3mModule: {
        const std::uint32_t orders = Le16(&head[0x20]);
        out.m_claimed = Le16(&head[0x22]);
        // 1 says signed data, 2 unsigned; unsigned is what nearly every
        // module holds.
        out.m_signedSamples = Le16(&head[0x2A]) == 1;
        // Parapointers count paragraphs of 16 bytes.
        table = ReadTable(out.m_file, out.m_size, kS3mModuleHeader + orders, out.m_claimed, 2, 16);
        break;
    }
    case ContainerKind::ItInstrument: {
        // The sample headers follow the instrument's, one after another.
        out.m_claimed = head[0x1E];
        // Counts the headers that fit whole after the instrument header. At least 554 bytes were
        // read, so the subtraction cannot wrap.
        const std::uint64_t held = (out.m_size - kItInstrumentHeader) / kSourceHeaderSize;
        table.emplace(std::min<std::uint64_t>(out.m_claimed, held));
        for (std::uint32_t i = 0; i < table->size(); ++i)
            (*table)[i] = static_cast<std::uint32_t>(kItInstrumentHeader + kSourceHeaderSize * i);
        break;
    }
    case ContainerKind::XmModule:
    case ContainerKind::XmInstrument:
    case ContainerKind::ModModule: {
        // MOD's table comes from the head bytes alone; XM and XI read further into the file.
        auto slots =
            *kind == ContainerKind::ModModule
                ? std::optional(xmmod::ReadModTable(std::span(head.data(), *got), out.m_size))
                : xmmod::ReadXmTable(out.m_file, out.m_size, std::span(head.data(), *got), *kind);
        if (slots) {
            out.m_claimed = slots->claimed;
            out.m_soundtracker = slots->soundtracker;
            out.m_data = std::move(slots->data);
            out.m_instruments = std::move(slots->instruments);
            table = std::move(slots->headers);
        }
        break;
    }
    }
    // A table that could not be read fails as ErrorOpeningInput, even when the kind was
    // recognised.
    if (!table)
        return ConvertStatus::ErrorOpeningInput;
    out.m_headers = std::move(*table);
    return ConvertStatus::Ok;
}

ConvertStatus Container::LocateBlocks(SampleInfo& info) {
    if (!info.IsCompressed())
        return ConvertStatus::Ok;
    // Offset, frame count, bit depth and channel count together identify a walk, and slots that
    // share all four reuse its result.
    const WalkKey key{info.dataOffset, info.frames, info.bits, info.channels};
    if (const auto it = m_walked.find(key); it != m_walked.end()) {
        const Walked& w = it->second;
        info.frames = w.frames;
        info.secondChannelOffset = w.secondChannelOffset;
        info.dataBytes = w.dataBytes;
        info.outputBytes = w.outputBytes;
        // A cached walk may have found fewer frames than this header claims, so any loop ending
        // past the frames found is dropped from this slot's info.
        for (auto* loop : {&info.loop, &info.sustainLoop})
            if (*loop && (*loop)->end > info.frames)
                loop->reset();
        return w.status;
    }
    // Failures are cached too, so a bad header that many slots repeat is walked only once.
    const ConvertStatus status = LocateCompressedData(m_file, m_size, info);
    m_walked.emplace(key, Walked{status, info.frames, info.secondChannelOffset, info.dataBytes,
                                 info.outputBytes});
    return status;
}

ContainerSample Container::Sample(std::uint32_t number) {
    ContainerSample sample;
    sample.number = number;
    // Numbers are 1-based; 0, or any number past the table, is reported as lying outside the file.
    if (number == 0 || number > m_headers.size())
        return BadSample(sample, ConvertStatus::SampleOutsideFile);
    const std::uint64_t at = m_headers[number - 1];
    // XM, XI and MOD headers are read by xmmod, which also receives the slot's data offset; only
    // IT and S3M continue below.
    if (m_kind == ContainerKind::XmModule || m_kind == ContainerKind::XmInstrument)
        return xmmod::ReadXmSample(m_file, m_size, m_headers[number - 1], m_data[number - 1],
                                   number);
    if (m_kind == ContainerKind::ModModule)
        return xmmod::ReadModSample(m_file, m_size, m_headers[number - 1], m_data[number - 1],
                                    number, m_soundtracker);
    if (at == 0)
        return sample; // no header: an empty slot
    std::array<std::uint8_t, kSourceHeaderSize> head;
    // The whole header must fit before it is read. Since at comes from a 32-bit value, the sum
    // cannot overflow.
    if (at + head.size() > m_size)
        return BadSample(sample, ConvertStatus::SampleOutsideFile);
    if (!ReadAt(m_file, at, head.data(), head.size()))
        return BadSample(sample, ConvertStatus::ErrorOpeningInput);

    std::uint32_t length = 0;
    std::uint64_t data = 0;
    if (m_kind == ContainerKind::S3mModule) {
        St3Header h;
        std::memcpy(&h, head.data(), sizeof h);
        sample.info.format = SampleFormat::ScreamTracker3;
        TakeName(head.data() + offsetof(St3Header, name), h.name.size(), sample.info);
        if (h.type != St3Header::kTypeSample) {
            // Any other type up to 7 is taken as AdLib and returned with its name; a type above 7
            // makes the slot bad.
            sample.kind = h.type == 0 ? ContainerSample::Kind::Empty : ContainerSample::Kind::AdLib;
            return h.type <= 7 ? sample : BadSample(sample, ConvertStatus::InvalidFormat);
        }
        // Trackers do not check the magic inside a module.
        h.magic = MakeFourCC("SCRS");
        std::memcpy(head.data(), &h, sizeof h);
        length = h.length.get();
        // The data offset is a 24-bit paragraph number: memSeg[0] is the high byte, memSeg[2] the
        // middle byte and memSeg[1] the low byte, and times 16 it gives bytes. Example: {0x00,
        // 0x40, 0x00} is paragraph 0x40, byte 0x400.
        data =
            ((std::uint64_t{h.memSeg[0]} << 16) | h.memSeg[1] | (std::uint64_t{h.memSeg[2]} << 8)) *
            16;
    } else {
        ItsHeader h;
        std::memcpy(&h, head.data(), sizeof h);
        TakeName(head.data() + offsetof(ItsHeader, name), h.name.size(), sample.info);
        // As with S3M, the magic is forced so that ReadSampleInfo sees an IT sample header.
        h.magic = MakeFourCC("IMPS");
        std::memcpy(head.data(), &h, sizeof h);
        // Without the has-sample flag the stored length is ignored and the slot counts as empty.
        length = (h.flags & ItsHeader::kHasSample) ? h.length.get() : 0;
        data = h.samplePointer.get();
    }
    if (length == 0)
        return sample; // an empty slot writes nothing

    if (data >= m_size)
        return BadSample(sample, ConvertStatus::SampleOutsideFile);
    // An offset below one header's size is refused as an invalid format.
    if (data < kSourceHeaderSize)
        return BadSample(sample, ConvertStatus::InvalidFormat);

    // ReadSampleInfo gets the rewritten buffer, so the forced magic is what it checks.
    if (const auto status = ReadSampleInfo(head, m_size, sample.info); status != ConvertStatus::Ok)
        return BadSample(sample, status);
    // The module-wide signedness replaces whatever the sample header implied, but only for plain
    // PCM.
    if (m_kind == ContainerKind::S3mModule && sample.info.encoding == SampleEncoding::Pcm)
        sample.info.isSigned = m_signedSamples;
    if (const auto status = LocateBlocks(sample.info); status != ConvertStatus::Ok)
        return BadSample(sample, status);
    // Zero frames after layout and the walk is reported as SampleOutsideFile, not as an empty
    // slot.
    if (sample.info.frames == 0)
        return BadSample(sample, ConvertStatus::SampleOutsideFile);
    sample.kind = ContainerSample::Kind::Audio;
    return sample;
}

std::optional<XmInstrumentInfo> Container::Instrument(std::uint32_t number) {
    if (number == 0 || number > m_instruments.size())
        return std::nullopt;
    // The instrument's header is read from the file again on each call; none of it is cached.
    return xmmod::ReadXmInstrument(m_file, m_size, m_instruments[number - 1]);
}
