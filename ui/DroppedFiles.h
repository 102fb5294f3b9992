#pragma once

#include "FileListModel.h"

#include <QList>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <vector>

// The local file a URL names, as the file system's own bytes (a name that is
// not UTF-8 keeps its bytes); empty for a URL that names no local file.
std::filesystem::path LocalPathOf(const QUrl& url);

// What a drop of `urls` adds to the file list: each local file as it is, and
// for each local folder the sample files below it, in every subfolder. A file
// or folder that cannot be read comes as a failure with its message. Other
// URLs and paths that do not exist give nothing.
std::vector<FileListModel::NewFile> DroppedFiles(const QList<QUrl>& urls);
// The same, each file handed to `found` as it is met (with an empty failure
// when it reads), without a list of them all; safe on any thread.
void ForEachDropped(
    const QList<QUrl>& urls,
    const std::function<void(const std::filesystem::path& source, const QString& failure)>& found);
