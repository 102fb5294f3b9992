#pragma once

#include "SampleInfo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Container;

// A tracker instrument as a sampler needs it, whichever tracker it comes
// from: which sample each key plays and at what pitch, each sample's loops,
// volume and pan, the volume envelope and the fade-out. A tracker's reader
// fills it; SfzText (Sfz.h) writes it out.

// The keys of an instrument: MIDI keys 0..119. Key 60 is middle C, where a
// sample sounds at its own rate (the WAVE file's).
inline constexpr std::size_t kInstrumentKeys = 120;
inline constexpr int kMiddleC = 60;

// One sample an instrument plays, with what the tracker plays it with.
struct InstrumentSample {
    std::uint32_t number = 0; // the sample's number in its container
    std::string file;         // its WAVE file's name (UTF-8), beside the instrument's file
    std::uint64_t frames = 0;
    std::optional<SampleLoop> loop; // end exclusive, within the frames
    std::optional<SampleLoop> sustainLoop;
    unsigned volume = 64;        // default volume, 0..64
    unsigned globalVolume = 64;  // the sample's own scale, 0..64
    std::optional<unsigned> pan; // 0 left .. 128 centre .. 256 right; none: the channel's
};

// What one key plays: sample `sample` (an index into Instrument::samples, or
// none), `offsetCents` above the WAVE file's pitch beyond the key's own
// distance from middle C: the key sounds 100 x (key - 60) + offsetCents
// cents above the file's pitch.
struct KeyMapping {
    std::optional<std::size_t> sample;
    double offsetCents = 0;
};

struct EnvelopePoint {
    std::uint32_t tick = 0;
    unsigned level = 0; // 0..64
};

struct VolumeEnvelope {
    bool on = false;
    std::vector<EnvelopePoint> points;
    std::optional<std::size_t> sustain;                      // the point held while the key is
    std::optional<std::pair<std::size_t, std::size_t>> loop; // first and last point
};

enum class InstrumentStyle : std::uint8_t { ImpulseTracker, FastTracker2 };

struct Instrument {
    InstrumentStyle style = InstrumentStyle::ImpulseTracker;
    std::uint32_t number = 0;       // 1-based, in its container
    std::vector<std::uint8_t> name; // code page 437, trailing blanks removed
    std::array<KeyMapping, kInstrumentKeys> keys{};
    std::vector<InstrumentSample> samples;
    VolumeEnvelope envelope;
    // Parts of full volume, out of 65536, taken away per tick once the fade
    // has started; 0 for no fade.
    std::uint32_t fadeout = 0;
    unsigned globalVolume = 128; // 0..128
    unsigned tempo = 125;        // beats per minute: a tick lasts 2.5 / tempo seconds

    // Whether any key plays a sample.
    bool Plays() const;
};

// Instruments of an open container: the slots of an IT module in instrument
// mode, the one of an IT or XM instrument file, the instruments of an XM
// module; none for anything else. Slots or headers the file does not hold
// are not counted.
std::uint32_t InstrumentCount(Container& container);

// Instrument `number` (1..InstrumentCount), its WAVE file names as
// SampleTarget gives them; nothing when its header cannot be read.
std::optional<Instrument> ReadInstrument(Container& container, std::uint32_t number);
