#pragma once

#include <QString>

#include <filesystem>
#include <string_view>

// A path typed or chosen as text, as the file calls want it, without losing
// characters outside ASCII.
std::filesystem::path ToPath(const QString& path);

// A path as the window shows it: the file system's bytes as well as they can
// be shown (a byte that is not UTF-8 shows as U+FFFD). For display only,
// never for opening a file.
QString ShownPath(const std::filesystem::path& path);
// The same for a part of a path's spelling; a path split at a separator shows
// as its parts shown one after the other.
QString ShownSpelling(std::basic_string_view<std::filesystem::path::value_type> spelling);

// The text of a failed entry: the message, " - " and the path shown.
QString FailureText(const QString& message, const std::filesystem::path& source);
