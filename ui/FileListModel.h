#pragma once

#include "FileStatus.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QString>
#include <QStringList>

#include <vector>

// The entries of the file list: a text (normally a source path) and a status
// each, kept in case-insensitive alphabetical order. Changing a text leaves the
// entry where it is until the next resort(). Each entry also remembers the path
// it was added with and where its last conversion wrote the WAVE file.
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
    // The WAVE file the entry was last converted to; empty until then.
    QString wavePathAt(int row) const;
    void setWavePathAt(int row, const QString& path);

    // The list becomes exactly `paths`, sorted, every entry stPending.
    void replaceAll(const QStringList& paths);
    // Adds the paths that are not in the list yet (as an entry's text, or
    // as the path an entry was added with before a failure changed its text),
    // each stPending at its alphabetical place; the other entries keep their
    // order and statuses. Returns how many were added. The rows in `follow`
    // become the rows their entries have afterwards. New entries that land in
    // more than kMaxInsertedBlocks places come with a model reset rather than
    // row insertions, so views then forget their selection.
    int addPaths(const QStringList& paths, std::vector<int>* follow = nullptr);
    static constexpr int kMaxInsertedBlocks = 32;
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
        QString source{};   // the path the entry was added with
        QString wavePath{}; // the file its last conversion wrote
    };

    bool isRow(int row) const { return row >= 0 && row < count(); }
    // Whether `a` sorts before `b`, as sortEntries() orders them.
    bool sortsBefore(const QString& a, const QString& b) const;
    void sortEntries(std::vector<Entry>& entries) const;

    QCollator m_collator;
    std::vector<Entry> m_entries;
};
