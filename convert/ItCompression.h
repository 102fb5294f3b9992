#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Impulse Tracker 2.14/2.15 sample compression. The data is a chain of
// blocks, each a 16-bit little-endian byte count and that many bytes of
// packed bits; every block codes a fixed number of frames of one channel
// (fewer in the last), and the right channel's blocks follow all of the
// left's.

// Frames coded by one full block: 32 KiB of decoded values either way.
constexpr std::size_t ItBlockFrames(unsigned bits) {
    return bits == 16 ? 16384 : 32768;
}

// Decodes one block's packed bytes (without the count) into `frames` 16-bit
// little-endian values written `stride` bytes apart; `bits` is 8 or 16 and
// `it215` selects the twice-integrated variant.
//
// A damaged block never makes the decoder read outside `block` or write more
// than `frames` values: when the bits run out early, or a width change asks
// for a width the format cannot have, the block ends there and its remaining
// values are written as silence (0), as the trackers' own loaders play such
// data; the next block starts afresh. Returns the number of values decoded
// from the stream.
std::size_t DecodeItBlock(std::span<const std::uint8_t> block, unsigned bits, bool it215,
                          std::size_t frames, std::uint8_t* out, std::size_t stride);
