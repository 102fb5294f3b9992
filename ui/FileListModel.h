#pragma once

#include "FileStatus.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace batch {
class EntryList;
}

// The entries of the file list: a text (normally a source path) and a status
// each, kept in case-insensitive alphabetical order. Changing a text leaves the
// entry where it is until the next resort(). Each entry also keeps its source,
// the file it stands for exactly as the file system names it (the text only
// shows it as well as it can be shown), and where its last conversion wrote
// the WAVE file or found it in place.
//
// Built for libraries of a million files: an entry is a row of a few
// integers, its source a folder (each spelling kept once) and a name (in one
// arena); texts are made when asked for. What only some entries have (a
// failure's text, a container's counts, a WAVE file elsewhere than beside
// the source) is kept in a side table.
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

    int count() const { return static_cast<int>(m_list.rows.size()); }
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

    // New files made ready to add: checked against the list, sorted and
    // placed among its entries. Most of the work of addFiles() is done by
    // prepare(), which only reads the list: it may run on another thread, as
    // long as nothing changes the list until addPrepared() has added the
    // result on the model's own thread. Stopped through `stop`, it leaves
    // nothing to add.
    class Addition;
    void prepare(Addition& addition, std::stop_token stop = {}) const;
    // Adds what prepare() made ready, as addFiles() does; an addition not
    // made ready is made ready first.
    int addPrepared(Addition addition, std::vector<int>* follow = nullptr);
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

    // The entries a run converts: those whose source no run has removed.
    std::size_t runnableCount() const;
    // Adds the entries' sources to a run's entries, in list order, and the
    // row of each to `rows`; entries whose source a run removed are left
    // out. A failed entry whose source is in `refusals` is refused with the
    // message given for it.
    void appendSources(batch::EntryList& entries, std::vector<int>& rows,
                       const std::map<std::filesystem::path, std::string>& refusals) const;

    // Bytes the list holds for its entries, for measuring it.
    std::size_t memoryUsed() const;

private:
    using Char = std::filesystem::path::value_type;
    using Native = std::filesystem::path::string_type;
    using NativeView = std::basic_string_view<Char>;

    // Folders interned once, each with its text as shown, and every name in
    // one arena: an entry's source is a folder id and a stretch of names.
    class PathStore {
    public:
        std::uint32_t intern(NativeView folder);
        // The id of `folder`, or kNone when it has none.
        std::uint32_t find(NativeView folder) const;
        NativeView folder(std::uint32_t id) const { return *m_spellings[id]; }
        const QString& shownFolder(std::uint32_t id) const { return m_shown[id]; }
        std::size_t folderCount() const { return m_spellings.size(); }
        std::uint64_t addName(NativeView name);
        NativeView name(std::uint64_t at, std::uint32_t length) const {
            return NativeView(m_names).substr(static_cast<std::size_t>(at), length);
        }
        const Native& names() const { return m_names; }
        void appendNames(const Native& names) { m_names.append(names); }
        void clear();
        std::size_t memoryUsed() const;

        static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    private:
        struct Hash {
            using is_transparent = void;
            std::size_t operator()(NativeView text) const { return std::hash<NativeView>{}(text); }
        };
        std::unordered_map<Native, std::uint32_t, Hash, std::equal_to<>> m_ids;
        std::vector<const Native*> m_spellings; // the map's keys, which do not move
        std::vector<QString> m_shown;
        Native m_names;
    };

    // What only some entries have: kept beside the list, not in every row.
    struct Extra {
        QString text{};               // shown instead of the source's path; null: the path
        std::filesystem::path wave{}; // a WAVE file not beside the source, or a folder
        int samplesWritten = -1;      // a container's WAVE files, or -1
        int instrumentsWritten = -1;  // its SFZ files, or -1
        QStringList sampleFailures{}; // a container's samples not written
        QString note{};               // a cut-short sample, for one
        bool empty() const;
    };

    enum RowFlag : std::uint8_t {
        // Changed or added since the entries were last put in order: the
        // others are still in order among themselves.
        OutOfPlace = 1,
        SourceRemoved = 2, // the source went after its conversion
        // The WAVE file is the one proposed beside the source (TargetName).
        WaveBeside = 4,
    };
    struct Row {
        std::uint64_t nameAt = 0; // in the store's names
        std::uint32_t folder = 0; // the store's folder id
        std::uint32_t nameLength = 0;
        std::uint32_t extra = kNoExtra; // in m_extras
        std::uint8_t status = stPending;
        std::uint8_t flags = 0;
    };
    static constexpr std::uint32_t kNoExtra = 0xFFFFFFFFu;

    // A list's entries with what they refer to: the model's own, or new
    // ones made ready on another thread.
    struct Rows {
        PathStore store;
        std::vector<Row> rows;
        std::vector<Extra> extras;
        std::vector<std::uint32_t> freeExtras; // slots of m_extras to use again

        QString text(const Row& row) const;
        QString shownSource(const Row& row) const;
        std::filesystem::path source(const Row& row) const;
        const Extra* extraOf(const Row& row) const {
            return row.extra == kNoExtra ? nullptr : &extras[row.extra];
        }
        Extra& makeExtra(Row& row);
        // Lets go of the row's extra when it holds nothing any more.
        void trimExtra(Row& row);
        // Adds `source` as a row (not yet in `rows`).
        Row add(const std::filesystem::path& source);
        void clear();
    };

    bool isRow(int row) const { return row >= 0 && row < count(); }
    const Row& rowAt(int row) const { return m_list.rows[static_cast<size_t>(row)]; }
    Row& rowAt(int row) { return m_list.rows[static_cast<size_t>(row)]; }
    // The lines the tool tip adds to the entry's text; empty when none.
    QString details(const Row& row) const;
    // A module or an instrument: converted as one, or named as one.
    bool isContainer(const Row& row) const;
    std::filesystem::path waveOf(const Row& row) const;
    void setWave(Row& row, const std::filesystem::path& wave);
    // Whether `a` sorts before `b`, as SortRows() orders them.
    static bool SortsBefore(const QCollator& collator, const QString& a, const QString& b);
    static void SortRows(const QCollator& collator, const Rows& list, std::vector<Row>& rows);
    // Notes that `row` may no longer be in its place.
    void displaced(Row& row);

    QCollator m_collator;
    Rows m_list;
    // No text has changed since the entries were last put in order.
    bool m_sorted = true;
};

// Files to add to a FileListModel, gathered one by one (on any thread) and
// made ready by FileListModel::prepare().
class FileListModel::Addition {
public:
    // A file to add, as NewFile.
    void add(const std::filesystem::path& source, const QString& failure = {});
    std::size_t size() const { return m_new.rows.size(); }

private:
    friend class FileListModel;
    Rows m_new;                  // sorted, with their own folders and names
    std::vector<int> m_before{}; // the existing row each goes in front of
    int m_listCount = 0;         // of the list they were placed in
    bool m_outOfPlace = false;   // placed among entries out of order
    bool m_prepared = false;
};
