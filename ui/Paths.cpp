/*
 * Converts between Qt text and file system paths: wide strings on Windows, the system's file name
 * bytes elsewhere, and back to text for display only.
 */
#include "Paths.h"

#include "PathText.h"

#include <QFile>

std::filesystem::path ToPath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    // The bytes the system uses for file names, as Qt's own file calls do.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString ShownPath(const std::filesystem::path& path) {
    return QString::fromStdString(PathToUtf8(path));
}

QString ShownSpelling(std::basic_string_view<std::filesystem::path::value_type> spelling) {
#ifdef _WIN32
    return QString::fromStdString(Utf16ToUtf8(std::u16string(spelling.begin(), spelling.end())));
#else
    return QString::fromStdString(ValidUtf8(spelling));
#endif
}

// For example, "Cannot read" and /a/b.it give "Cannot read - /a/b.it".
QString FailureText(const QString& message, const std::filesystem::path& source) {
    return message + QStringLiteral(" - ") + ShownPath(source);
}
