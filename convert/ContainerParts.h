#pragma once

// Small pieces the container readers share.

#include "Container.h"
#include "FileIo.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace container_parts {

inline std::uint32_t Le16(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8);
}
inline std::uint32_t Le32(const std::uint8_t* p) {
    return Le16(p) | (Le16(p + 2) << 16);
}
inline std::uint32_t Be16(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}

// Reads exactly `size` bytes at `offset`.
inline bool ReadAt(File& file, std::uint64_t offset, std::uint8_t* data, std::size_t size) {
    if (!file.Seek(offset))
        return false;
    const auto got = file.Read(data, size);
    return got && *got == size;
}

// The name of a sample header, up to its first zero, without trailing
// blanks, as ReadSampleInfo takes it.
inline void TakeName(const std::uint8_t* text, std::size_t size, SampleInfo& info) {
    std::size_t length = 0;
    while (length < size && length < info.name.size() && text[length] != 0)
        ++length;
    while (length > 0 && text[length - 1] == ' ')
        --length;
    std::copy_n(text, length, info.name.begin());
    info.nameLength = length;
}

inline ContainerSample BadSample(ContainerSample sample, ConvertStatus why) {
    sample.kind = ContainerSample::Kind::Bad;
    sample.problem = why;
    return sample;
}

} // namespace container_parts
