#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The most bytes Cp437ToUtf8 writes for one input byte.
inline constexpr std::size_t kUtf8BytesPerCp437 = 3;

// Converts text in DOS code page 437, the tracker names' code page, to UTF-8
// and returns the bytes written (at most kUtf8BytesPerCp437 per input byte).
// The control range shows as the page's pictures (0x0D is a note), as it does
// on screen; a zero byte becomes U+0000.
std::size_t Cp437ToUtf8(std::span<const std::uint8_t> text, std::uint8_t* out);
