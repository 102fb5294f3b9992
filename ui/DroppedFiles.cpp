/*
 * Turns dropped URLs into additions to the file list. LocalPathOf takes each URL's local path as
 * the file system's own bytes. ForEachDropped makes that path absolute and normal, expands a
 * folder through batch::SampleFilesBelow, and tests a file by opening it for reading, handing each
 * result to a callback. DroppedFiles collects those callbacks into a vector.
 */
#include "DroppedFiles.h"

#include "ConvertStatus.h"
#include "FileIo.h"
#include "Sources.h"

#include <QDir>

#include <system_error>

namespace fs = std::filesystem;

fs::path LocalPathOf(const QUrl& url) {
    // An empty path is how a remote URL is skipped by ForEachDropped.
    if (!url.isLocalFile())
        return {};
#ifdef _WIN32
    // toNativeSeparators turns Qt's '/' into '\\' before the wide conversion.
    return fs::path(QDir::toNativeSeparators(url.toLocalFile()).toStdWString());
#else
    // The percent-encoded bytes of the path, decoded without reading them as
    // UTF-8: a name in another encoding keeps its bytes.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return fs::path(bytes.toStdString());
#endif
}

void ForEachDropped(
    const QList<QUrl>& urls,
    const std::function<void(const fs::path& source, const QString& failure)>& found) {
    for (const QUrl& url : urls) {
        const fs::path dropped = LocalPathOf(url);
        if (dropped.empty())
            continue;
        // One error_code serves both calls. A failing absolute() gives an empty path, whose status
        // is neither a folder nor an existing file, so such a URL adds nothing.
        std::error_code ec;
        const fs::path path = fs::absolute(dropped, ec).lexically_normal();
        const fs::file_status status = fs::status(path, ec);
        if (fs::is_directory(status)) {
            for (const batch::FoundFile& file : batch::SampleFilesBelow(path))
                found(file.path.lexically_normal(), QString::fromStdString(file.failure));
        } else if (fs::exists(status)) {
            // The file is opened only to test it and is closed again; one that cannot be read gets
            // the ErrorOpeningInput message.
            const bool readable = File::OpenForReading(path).IsOpen();
            found(path, readable
                            ? QString()
                            : QString::fromUtf8(StatusMessage(ConvertStatus::ErrorOpeningInput)));
        }
    }
}

std::vector<FileListModel::NewFile> DroppedFiles(const QList<QUrl>& urls) {
    std::vector<FileListModel::NewFile> files;
    // Files are pushed in the order the callback meets them.
    ForEachDropped(urls, [&files](const fs::path& source, const QString& failure) {
        files.push_back({source, failure});
    });
    return files;
}
