#include "DroppedFiles.h"

#include "ConvertStatus.h"
#include "FileIo.h"
#include "Sources.h"

#include <QDir>

#include <system_error>

namespace fs = std::filesystem;

fs::path LocalPathOf(const QUrl& url) {
    if (!url.isLocalFile())
        return {};
#ifdef _WIN32
    return fs::path(QDir::toNativeSeparators(url.toLocalFile()).toStdWString());
#else
    // The percent-encoded bytes of the path, decoded without reading them as
    // UTF-8: a name in another encoding keeps its bytes.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return fs::path(bytes.toStdString());
#endif
}

std::vector<FileListModel::NewFile> DroppedFiles(const QList<QUrl>& urls) {
    std::vector<FileListModel::NewFile> files;
    for (const QUrl& url : urls) {
        const fs::path dropped = LocalPathOf(url);
        if (dropped.empty())
            continue;
        std::error_code ec;
        const fs::path path = fs::absolute(dropped, ec).lexically_normal();
        const fs::file_status status = fs::status(path, ec);
        if (fs::is_directory(status)) {
            for (batch::FoundFile& found : batch::SampleFilesBelow(path))
                files.push_back(
                    {found.path.lexically_normal(), QString::fromStdString(found.failure)});
        } else if (fs::exists(status)) {
            const bool readable = File::OpenForReading(path).IsOpen();
            files.push_back({path, readable ? QString()
                                            : QString::fromUtf8(StatusMessage(
                                                  ConvertStatus::ErrorOpeningInput))});
        }
    }
    return files;
}
