#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A path as text to show (UTF-8). On POSIX the name's bytes are kept where
// they are valid UTF-8 and each invalid sequence shows as U+FFFD: for display
// only, never for opening a file.
std::string PathToUtf8(const std::filesystem::path& path);

// A path from UTF-8 text.
std::filesystem::path Utf8ToPath(std::string_view text);
