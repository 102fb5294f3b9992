#pragma once

#include "FileStatus.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QString>
#include <QStringList>

#include <vector>

// The entries of the file list: a text (normally a source path) and a status
// each, kept in case-insensitive alphabetical order. Changing a text leaves the
// entry where it is until the next resort().
class FileListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // data() gives the entry's FileStatus (as int) under this role.
    static constexpr int StatusRole = Qt::UserRole + 1;

    explicit FileListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int count() const { return static_cast<int>(m_entries.size()); }
    QString textAt(int row) const;
    void setTextAt(int row, const QString& text);
    FileStatus statusAt(int row) const;
    void setStatusAt(int row, FileStatus status);

    // The list becomes exactly `paths`, sorted, every entry stPending.
    void replaceAll(const QStringList& paths);
    void clear();
    // Removes one entry; a row outside the list removes nothing.
    void deleteAt(int row);
    // Puts the entries back into order after texts have changed; each status
    // goes with its entry.
    void resort();

private:
    struct Entry {
        QString text;
        FileStatus status;
    };

    bool isRow(int row) const { return row >= 0 && row < count(); }
    void sortEntries();

    QCollator m_collator;
    std::vector<Entry> m_entries;
};
