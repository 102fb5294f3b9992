#pragma once

#include "Instrument.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The volume envelope and fade-out of an instrument as one attack, hold,
// decay, sustain level and release: times in seconds, levels in percent of
// the peak. The envelope's peak itself goes into the regions' volume.
struct Adsr {
    std::optional<double> start; // level the attack starts from, when not 0
    double attack = 0;
    double hold = 0;
    double decay = 0;
    double sustain = 100;
    double release = 0;
    unsigned peak = 64; // the envelope's highest level up to the held point, 0..64
};

Adsr InstrumentAdsr(const Instrument& instrument);

// The SFZ text of an instrument (UTF-8, LF line ends): one group with the
// amplitude envelope, then one region per run of keys that play the same
// sample at the same offset, in rising key order, each naming its WAVE file
// by its name alone. `sourceName` (UTF-8) is the container's file name, for
// the first line's comment.
std::string SfzText(const Instrument& instrument, std::string_view sourceName);

// The name, in UTF-8, of the SFZ file of instrument `number` of a container
// whose highest instrument number is `highest`: "NN - Name.sfz", made as the
// WAVE files' names are.
std::string InstrumentFileName(std::uint32_t number, std::uint32_t highest,
                               std::span<const std::uint8_t> name);
