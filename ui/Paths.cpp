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

QString FailureText(const QString& message, const std::filesystem::path& source) {
    return message + QStringLiteral(" - ") + ShownPath(source);
}
