#pragma once

#include "FileListBox.h"
#include "FileStatus.h"

#include <QList>
#include <QStringList>

// The texts of every entry of `list`, top to bottom.
inline QStringList Texts(const FileListBox& list) {
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts << list.textAt(row);
    return texts;
}

// The statuses of every entry of `list`, top to bottom.
inline QList<FileStatus> Statuses(const FileListBox& list) {
    QList<FileStatus> statuses;
    for (int row = 0; row < list.count(); ++row)
        statuses << list.statusAt(row);
    return statuses;
}
