#pragma once

#include "FileStatus.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <vector>

// The entries of the file list: a text (normally a source path) and a status
// each, kept in case-insensitive alphabetical order. Changing a text leaves the
// entry where it is until the next resort(). Each entry also keeps its source,
// the file it stands for exactly as the file system names it (the text only
// shows it as well as it can be shown), and where its last conversion wrote
// the WAVE file or found it in place.
class FileListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // data() gives the entry's FileStatus (as int) under this role.
    static constexpr int StatusRole = Qt::UserRole + 1;
    // data() gives the entry's marks (Marks, as int) under this role.
    static constexpr int MarksRole = Qt::UserRole + 2;
    // data() says under this role whether the tool tip tells more than the
    // entry's text.
    static constexpr int HasDetailsRole = Qt::UserRole + 3;

    // What the picture shows besides the status.
    enum Mark : int {
        NoMark = 0,
        ContainerMark = 1,     // a module or an instrument: a folder of WAVE files
        SourceRemovedMark = 2, // converted, and its source removed by the run
    };

    explicit FileListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int count() const { return static_cast<int>(m_entries.size()); }
    QString textAt(int row) const;
    void setTextAt(int row, const QString& text);
    FileStatus statusAt(int row) const;
    void setStatusAt(int row, FileStatus status);
    // The file the entry stands for; a failure never changes it.
    std::filesystem::path sourceAt(int row) const;
    // The WAVE file the entry was last converted to, or that was in place
    // when it was skipped; empty until then.
    QString wavePathAt(int row) const;
    void setWavePathAt(int row, const QString& path);
    // How many WAVE files the last conversion of a container (a module or an
    // instrument) wrote, told by the tool tip; -1 for any other entry.
    int samplesWrittenAt(int row) const;
    void setSamplesWrittenAt(int row, int count);
    // Whether a run removed the entry's source after converting it (Remove
    // Old Files): such an entry is finished, and later runs leave it alone.
    bool sourceRemovedAt(int row) const;
    // The entry's rows, from `from` on in `step` direction (+1 or -1),
    // wrapping around, of the first failed entry; -1 when none failed.
    int nextFailure(int from, int step) const;
    int failureCount() const;

    // What a conversion made of an entry, for setResults().
    struct Result {
        int row = -1;
        FileStatus status = stPending;
        QString failure{};            // why a failed entry failed
        std::filesystem::path wave{}; // the WAVE file written or found in place (a
                                      // container's folder); empty keeps the earlier one
        int samplesWritten = -1;      // a container's WAVE files written, or -1
        int instrumentsWritten = -1;  // its SFZ files written, or -1 when it wrote none
        bool sourceRemoved = false;   // the run removed the source after writing
        QStringList sampleFailures{}; // a container's samples not written, one line each
        QString note{};               // what else the user should know (a cut-short sample)
    };
    // Sets each listed entry's status, WAVE file and count of WAVE files, and
    // its text: "failure - path" for a failed entry, its source's path for
    // any other. Rows outside the list are passed over. One dataChanged
    // covers the rows from the first to the last listed, so that thousands of
    // results reach the views as one change.
    void setResults(std::vector<Result> results);

    // A file to add: its path, and why it could not be read (then it comes
    // as a failed entry, "failure - path").
    struct NewFile {
        std::filesystem::path source;
        QString failure{};
    };

    // The list becomes exactly `paths`, sorted, every entry stPending.
    void replaceAll(const QStringList& paths);
    // Adds the files whose source is not in the list yet, each at its
    // alphabetical place, stPending (or stFailed with its failure); the other
    // entries keep their order and statuses. Two sources whose texts look
    // alike are still two entries. Returns how many were added. The rows in
    // `follow` become the rows their entries have afterwards. New entries that
    // land in more than kMaxInsertedBlocks places come with a model reset
    // rather than row insertions, so views then forget their selection.
    int addFiles(const std::vector<NewFile>& files, std::vector<int>* follow = nullptr);
    // The same for paths given as text.
    int addPaths(const QStringList& paths, std::vector<int>* follow = nullptr);
    static constexpr int kMaxInsertedBlocks = 32;
    void clear();
    // Removes one entry; a row outside the list removes nothing.
    void deleteAt(int row);
    // Puts the entries back into order after texts have changed; each status
    // goes with its entry. Without a text changed since the entries were last
    // in order it changes nothing and tells the views nothing.
    void resort();

private:
    struct Entry {
        QString text;
        FileStatus status;
        std::filesystem::path source{}; // the file, as the file system names it
        std::filesystem::path wave{};   // the file its last conversion wrote
        int samplesWritten = -1;        // a container's WAVE files, or -1
        int instrumentsWritten = -1;    // its SFZ files, or -1
        // The text is the source's path (not a failure, nor set from outside).
        bool showsSource = true;
        // Changed or added since the entries were last put in order: the
        // others are still in order among themselves.
        bool outOfPlace = false;
        bool sourceRemoved = false;   // the source went after its conversion
        QStringList sampleFailures{}; // a container's samples not written
        QString note{};               // a cut-short sample, for one
    };

    bool isRow(int row) const { return row >= 0 && row < count(); }
    // The lines the tool tip adds to the entry's text; empty when none.
    static QString details(const Entry& entry);
    // A module or an instrument: converted as one, or named as one.
    static bool isContainer(const Entry& entry);
    // Whether `a` sorts before `b`, as sortEntries() orders them.
    bool sortsBefore(const QString& a, const QString& b) const;
    void sortEntries(std::vector<Entry>& entries) const;
    // Notes that `entry` may no longer be in its place.
    void displaced(Entry& entry);

    QCollator m_collator;
    std::vector<Entry> m_entries;
    // No text has changed since the entries were last put in order.
    bool m_sorted = true;
};
