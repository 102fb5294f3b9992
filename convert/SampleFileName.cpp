#include "SampleFileName.h"

#include "Cp437.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

bool RefusedInFileName(std::uint8_t byte) {
    // Control characters, then what Windows refuses ('/' and NUL are Linux's).
    constexpr std::string_view kRefused = "<>:\"/\\|?*";
    return byte < 0x20 || byte == 0x7F || kRefused.find(static_cast<char>(byte)) != kRefused.npos;
}

// Removes trailing dots and blanks, the no-break space (code page 437's 0xFF)
// included, which Windows drops or hides.
void TrimEnd(std::string& text) {
    for (;;) {
        if (!text.empty() && (text.back() == '.' || text.back() == ' ')) {
            text.pop_back();
        } else if (text.ends_with("\xC2\xA0")) {
            text.resize(text.size() - 2);
        } else {
            return;
        }
    }
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, in any case, alone or before a dot.
bool IsReservedDeviceName(std::string_view text) {
    text = text.substr(0, text.find('.'));
    if (text.size() != 3 && text.size() != 4)
        return false;
    std::array<char, 4> upper{};
    std::transform(text.begin(), text.end(), upper.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    const std::string_view u(upper.data(), text.size());
    if (u == "CON" || u == "PRN" || u == "AUX" || u == "NUL")
        return true;
    return u.size() == 4 && (u.starts_with("COM") || u.starts_with("LPT")) && u[3] >= '1' &&
           u[3] <= '9';
}

// Cuts `text` to at most `size` bytes without splitting a character.
void CutTo(std::string& text, std::size_t size) {
    if (text.size() <= size)
        return;
    while (size > 0 && (static_cast<std::uint8_t>(text[size]) & 0xC0) == 0x80)
        --size;
    text.resize(size);
}

// What SFZ readers would take for syntax: '=' ends an opcode's name, '$'
// starts a variable, and a blank then "#define" or "#include" a directive.
bool SfzSyntax(std::string_view text, std::size_t at) {
    const char c = text[at];
    if (c == '=' || c == '$')
        return true;
    if (c != '#' || at == 0 || text[at - 1] != ' ')
        return false;
    const std::string_view rest = text.substr(at);
    return rest.starts_with("#define") || rest.starts_with("#include");
}

} // namespace

std::string SampleFileName(std::uint32_t number, std::uint32_t highest,
                           std::span<const std::uint8_t> name, std::string_view extension) {
    std::string result = std::to_string(number);
    const std::size_t width = std::max<std::size_t>(2, std::to_string(highest).size());
    if (result.size() < width)
        result.insert(0, width - result.size(), '0');

    std::string text;
    for (const std::uint8_t byte : name) {
        if (RefusedInFileName(byte)) {
            text += '_';
        } else {
            std::array<std::uint8_t, kUtf8BytesPerCp437> utf8;
            const std::size_t n = Cp437ToUtf8(std::span(&byte, 1), utf8.data());
            text.append(reinterpret_cast<const char*>(utf8.data()), n);
        }
    }
    constexpr std::string_view kSeparator = " - ";
    TrimEnd(text);
    if (IsReservedDeviceName(text))
        text += '_';
    CutTo(text, kMaxFileNameBytes - result.size() - kSeparator.size() - extension.size());
    TrimEnd(text);
    if (!text.empty())
        result.append(kSeparator).append(text);
    result.append(extension);
    for (std::size_t i = 0; i < result.size(); ++i)
        if (SfzSyntax(result, i))
            result[i] = '_';
    return result;
}

std::filesystem::path ContainerFolderName(const std::filesystem::path& container) {
    using String = std::filesystem::path::string_type;
    const std::filesystem::path name = container.filename();
    // The Amiga's "mod.NAME" (one dot, any case): the name is what follows
    // the prefix; otherwise the name without its last extension.
    const String& text = name.native();
    String stem;
    if (text.size() > 4 && (text[0] == 'm' || text[0] == 'M') &&
        (text[1] == 'o' || text[1] == 'O') && (text[2] == 'd' || text[2] == 'D') &&
        text[3] == '.' && text.find('.', 4) == text.npos)
        stem = text.substr(4);
    else if (name.has_extension())
        stem = name.stem().native();
    // Windows drops trailing dots and blanks from a name, so "x." would be
    // the folder "x" there; they go everywhere, so that one container gives
    // one folder whatever the platform.
    while (!stem.empty() && (stem.back() == '.' || stem.back() == ' '))
        stem.pop_back();
    // A name without an extension, or one whose stem is nothing but dots
    // and blanks ("...it" would give "..", the folder above): the whole
    // name with ".samples", which is never ".", ".." or the name itself.
    if (stem.empty()) {
        std::filesystem::path folder = name;
        folder += ".samples";
        return folder;
    }
    return std::filesystem::path(std::move(stem));
}
