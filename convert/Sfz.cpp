#include "Sfz.h"

#include "SampleFileName.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Times after which a sound counts as gone on for good, in seconds: the
// longest release written.
constexpr double kLongest = 100;

// `value` rounded to `decimals` places, in decimal with '.', without an
// exponent or trailing zeros.
std::string Number(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    value = std::round(value * scale) / scale;
    if (value == 0)
        return "0"; // never "-0"
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    return out;
}

std::string Time(double seconds) {
    return Number(seconds, 4);
}

// The level, in dB, at which the tracker plays a note of `sample` without a
// volume of its own, at full channel and song volume.
double VolumeDb(const InstrumentSample& sample, const Instrument& instrument, unsigned peak) {
    const double product = sample.volume / 64.0 * sample.globalVolume / 64.0 *
                           instrument.globalVolume / 128.0 * peak / 64.0;
    return product > 0 ? 20 * std::log10(product) : -144;
}

// A region's lines for a run of keys, `first`..`last`, all playing `sample`
// at `offsetCents`.
void PutRegion(std::string& out, const Instrument& instrument, const InstrumentSample& sample,
               std::size_t first, std::size_t last, double offsetCents, unsigned peak) {
    const long semitones = std::lround(offsetCents / 100);
    const long natural = kMiddleC - semitones; // the key at which the sample sounds as is
    const long keyCenter = std::clamp<long>(natural, 0, 127);
    const long transpose = keyCenter - natural;
    const long tune = std::lround(offsetCents - 100.0 * static_cast<double>(semitones));

    out += "<region>\n";
    out += "lokey=" + std::to_string(first) + " hikey=" + std::to_string(last) +
           " pitch_keycenter=" + std::to_string(keyCenter);
    if (transpose != 0)
        out += " transpose=" + std::to_string(transpose);
    if (tune != 0)
        out += " tune=" + std::to_string(tune);
    out += '\n';

    // One loop per region: the sustain loop when there is one (the sound
    // plays on to the end after the key is let go, as the tracker does).
    const std::optional<SampleLoop>& loop = sample.sustainLoop ? sample.sustainLoop : sample.loop;
    if (!loop) {
        out += "loop_mode=no_loop\n";
    } else {
        out += sample.sustainLoop ? "loop_mode=loop_sustain" : "loop_mode=loop_continuous";
        // loop_end is the last frame played.
        out += " loop_start=" + std::to_string(loop->begin) +
               " loop_end=" + std::to_string(loop->end - 1);
        if (loop->pingPong)
            out += " loop_type=alternate";
        out += '\n';
    }

    out += "volume=" + Number(VolumeDb(sample, instrument, peak), 2);
    if (sample.pan)
        out += " pan=" + Number((static_cast<double>(*sample.pan) - 128) / 128 * 100, 2);
    out += '\n';
    out += "sample=" + sample.file + '\n';
}

// The container's name made safe for a comment line.
std::string CommentText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return out;
}

} // namespace

Adsr InstrumentAdsr(const Instrument& instrument) {
    Adsr adsr;
    const double tick = 2.5 / std::max(instrument.tempo, 1u);
    const bool it = instrument.style == InstrumentStyle::ImpulseTracker;
    // The fade's length, full volume down to nothing; 0 for no fade.
    const double fade =
        instrument.fadeout != 0 ? std::ceil(65536.0 / instrument.fadeout) * tick : 0;
    const VolumeEnvelope& envelope = instrument.envelope;
    if (!envelope.on || envelope.points.empty()) {
        // FastTracker 2 silences a note without an envelope at key-off; in
        // Impulse Tracker it fades, or sounds on.
        adsr.release = it ? (fade > 0 ? fade : kLongest) : 0;
        return adsr;
    }

    const auto& p = envelope.points;
    const std::size_t last = p.size() - 1;
    const std::size_t held = envelope.sustain ? *envelope.sustain
                             : envelope.loop  ? envelope.loop->first
                                              : last;
    const auto t = [&](std::size_t i) { return p[i].tick * tick; };
    const auto since = [&](std::size_t from, std::size_t to) {
        return std::max(0.0, t(to) - t(from));
    };

    unsigned peak = 0;
    for (std::size_t i = 0; i <= held; ++i)
        peak = std::max(peak, p[i].level);
    adsr.peak = peak;
    if (peak == 0) {
        adsr.sustain = 0;
        return adsr;
    }

    std::size_t a = 0;
    while (p[a].level != peak)
        ++a;
    std::size_t b = a;
    while (b < held && p[b + 1].level == peak)
        ++b;
    adsr.attack = t(a);
    adsr.hold = since(a, b);
    if (a > 0 && p[0].level > 0)
        adsr.start = 100.0 * p[0].level / peak;
    adsr.decay = since(b, held);
    adsr.sustain = 100.0 * p[held].level / peak;
    // Impulse Tracker fades a note out at the end of an envelope that
    // neither holds nor loops, the key held or not.
    if (it && !envelope.sustain && !envelope.loop && fade > 0 && p[held].level > 0) {
        adsr.decay += fade;
        adsr.sustain = 0;
    }
    if (adsr.sustain == 0) {
        adsr.release = 0;
        return adsr;
    }

    // After the key is let go: the envelope reaching 0, or the fade ending,
    // whichever comes first.
    double release = kLongest;
    const std::size_t end =
        envelope.loop && envelope.loop->second >= held ? envelope.loop->second : last;
    for (std::size_t i = held + 1; i <= end; ++i) {
        if (p[i].level == 0) {
            release = std::min(release, since(held, i));
            break;
        }
    }
    if (fade > 0) {
        // Impulse Tracker starts the fade at the end of an envelope without
        // a loop, at key-off otherwise; FastTracker 2 at key-off.
        release = std::min(release, !it || envelope.loop ? fade : since(held, last) + fade);
    }
    adsr.release = release;
    return adsr;
}

std::string SfzText(const Instrument& instrument, std::string_view sourceName) {
    const Adsr adsr = InstrumentAdsr(instrument);
    std::string out = "// " + CommentText(sourceName) + ", instrument " +
                      std::to_string(instrument.number) + "\n<group>\n";
    if (adsr.start)
        out += "ampeg_start=" + Time(*adsr.start) + ' ';
    out += "ampeg_attack=" + Time(adsr.attack) + " ampeg_hold=" + Time(adsr.hold) +
           " ampeg_decay=" + Time(adsr.decay) + " ampeg_sustain=" + Time(adsr.sustain) +
           " ampeg_release=" + Time(adsr.release) + '\n';

    // Runs of keys with the same sample and the same offset become one region.
    const auto& keys = instrument.keys;
    for (std::size_t first = 0; first < keys.size();) {
        std::size_t last = first;
        while (last + 1 < keys.size() && keys[last + 1].sample == keys[first].sample &&
               keys[last + 1].offsetCents == keys[first].offsetCents)
            ++last;
        if (keys[first].sample)
            PutRegion(out, instrument, instrument.samples.at(*keys[first].sample), first, last,
                      keys[first].offsetCents, adsr.peak);
        first = last + 1;
    }
    return out;
}

std::string InstrumentFileName(std::uint32_t number, std::uint32_t highest,
                               std::span<const std::uint8_t> name) {
    return SampleFileName(number, highest, name, ".sfz");
}
