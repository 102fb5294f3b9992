#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Paths as text for people (terminal lines, list rows) and text typed by
// people as paths. std::filesystem::path keeps the system's own form: bytes
// on POSIX, UTF-16 on Windows.

// The path as UTF-8 for display. Whatever is not valid text in the system's
// form (bytes that are not UTF-8, unpaired UTF-16 surrogates) shows as U+FFFD;
// the result is for showing, never for opening the file.
std::string PathToUtf8(const std::filesystem::path& path);

// The path as a command-line tool prints it: the name's own bytes on POSIX
// (as other tools print it, so that a script can use the line), UTF-8 on
// Windows, whose console is set to it.
std::string PathForTerminal(const std::filesystem::path& path);

// The path that UTF-8 `text` names. On Windows, WTF-8 (UTF-8 that also
// encodes unpaired surrogates, as Utf16ToUtf8 makes with `exact`) comes back
// as the same UTF-16; elsewhere the bytes are the path.
std::filesystem::path Utf8ToPath(std::string_view text);

// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD, or with `exact` their
// three-byte WTF-8 form, so that Utf8ToUtf16 restores the very same units
// (for names that travel through text, such as command-line arguments).
std::string Utf16ToUtf8(std::u16string_view text, bool exact = false);
// UTF-8 (or WTF-8) to UTF-16; an invalid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view bytes);
