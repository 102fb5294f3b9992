/*
 * Converts text between UTF-16, UTF-8 and the platform's path form. Utf16ToUtf8 joins surrogate
 * pairs and encodes each code point with AppendUtf8. Utf8ToUtf16 and ValidUtf8 both step through
 * their input with DecodeUtf8 and put U+FFFD in place of each invalid sequence. Only Utf8ToUtf16
 * accepts encoded surrogates, which lets WTF-8 made with `exact` return to the same UTF-16 units.
 * The path functions send Windows names through the UTF-16 pair, while POSIX names either go
 * through ValidUtf8 or are passed on as raw bytes.
 */
#include "PathText.h"

#include <cstdint>
#include <optional>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The encoded length follows from the thresholds. For example, U+00E9 is below 0x800, so it takes
// two bytes: 0xC0|(0xE9>>6) gives 0xC3, and 0x80|(0xE9&0x3F) gives 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Decodes the sequence at `text[at]`, moving `at` past it. Overlong forms,
// values beyond U+10FFFF and truncated sequences are invalid (nothing, `at`
// past the first byte only); surrogates are returned only with `surrogates`.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& at, bool surrogates) {
    // Moving `at` past the lead byte first means an invalid sequence consumes exactly one byte.
    // This keeps the callers' loops moving, and each stray byte gets its own U+FFFD.
    const auto lead = static_cast<std::uint8_t>(text[at++]);
    if (lead < 0x80)
        return lead;
    std::size_t extra;
    char32_t c;
    char32_t least;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07u, least = 0x10000;
    } else {
        return std::nullopt;
    }
    // Checking the remaining length before the loop keeps a sequence truncated at the end of the
    // text from reading past it.
    if (text.size() - at < extra)
        return std::nullopt;
    for (std::size_t i = 0; i < extra; ++i) {
        const auto byte = static_cast<std::uint8_t>(text[at + i]);
        if ((byte & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (byte & 0x3Fu);
    }
    // `least` rejects overlong forms. For example, C0 80 decodes to 0, which is below 0x80, so it
    // returns nothing.
    if (c < least || c > 0x10FFFF || (IsSurrogate(c) && !surrogates))
        return std::nullopt;
    at += extra;
    return c;
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text, bool exact) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // For example, D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (IsSurrogate(c) && !exact) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // Passing true lets encoded surrogates through, so each half of a WTF-8 pair comes back as
        // its own 16-bit unit.
        const char32_t c = DecodeUtf8(text, at, true).value_or(kReplacement);
        if (c >= 0x10000) {
            // For example, 0x1F600 minus 0x10000 is 0xF600; 0xF600>>10 is 0x3D, giving D83D, and
            // 0xF600&0x3FF is 0x200, giving DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t start = at;
        // A valid sequence is copied as its original bytes, since they are already UTF-8.
        if (DecodeUtf8(bytes, at, false))
            out.append(bytes.substr(start, at - start));
        else
            AppendUtf8(out, kReplacement);
    }
    return out;
}

// Windows names are UTF-16 in wchar_t; POSIX names are bytes.
#ifdef _WIN32
std::string PathToUtf8(const std::filesystem::path& path) {
    const std::wstring& native = path.native();
    // wchar_t is 16 bits on Windows, so an element-by-element copy keeps every unit.
    return Utf16ToUtf8(std::u16string(native.begin(), native.end()));
}

std::filesystem::path Utf8ToPath(std::string_view text) {
    const std::u16string wide = Utf8ToUtf16(text);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}
std::string PathForTerminal(const std::filesystem::path& path) {
    return PathToUtf8(path);
}
#else
std::string PathForTerminal(const std::filesystem::path& path) {
    // The bytes are not checked or replaced, so the line matches what other tools print.
    return path.native();
}

std::string PathToUtf8(const std::filesystem::path& path) {
    return ValidUtf8(path.native());
}

std::filesystem::path Utf8ToPath(std::string_view text) {
    return std::filesystem::path(std::string(text));
}
#endif
