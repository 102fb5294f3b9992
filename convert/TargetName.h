#pragma once

#include <string>
#include <string_view>

// The WAVE file name proposed for a source: a trailing ".its" or ".st3",
// compared exactly and case-sensitively, becomes ".wav"; any other text gets
// ".wav" appended. Works on any character type, so the window (UTF-16) and the
// command line (native bytes) name targets the same way.
template <typename Char> std::basic_string<Char> TargetName(std::basic_string_view<Char> text) {
    constexpr Char kIts[] = {'.', 'i', 't', 's'};
    constexpr Char kSt3[] = {'.', 's', 't', '3'};
    constexpr Char kWav[] = {'.', 'w', 'a', 'v'};
    const std::basic_string_view<Char> its(kIts, 4), st3(kSt3, 4), wav(kWav, 4);

    std::basic_string<Char> result(text);
    if (text.ends_with(its) || text.ends_with(st3))
        result.resize(result.size() - 4);
    result.append(wav);
    return result;
}

inline std::string TargetName(std::string_view text) {
    return TargetName<char>(text);
}
