#pragma once

#include "FileListModel.h"
#include "FileStatus.h"

#include <QListView>

#include <functional>

class ImageList;

// The file list of the main window: a single-selection list over a
// FileListModel, rows 18 pixels high, each drawn with its status picture.
// The list operations the commands and the batch run use are here, so callers
// need not care which parts belong to the model and which to the view.
// A right click, the Menu key or Shift+F10 asks for the entry menu. An empty
// list shows a light hint of how to fill it.
class FileListBox : public QListView {
    Q_OBJECT

public:
    FileListBox(const ImageList& images, QWidget* parent = nullptr);

    FileListModel* entries() const { return m_model; }

    int count() const;
    QString textAt(int row) const;
    void setTextAt(int row, const QString& text);
    FileStatus statusAt(int row) const;
    void setStatusAt(int row, FileStatus status);
    std::filesystem::path sourceAt(int row) const;
    QString wavePathAt(int row) const;
    void setWavePathAt(int row, const QString& path);
    int samplesWrittenAt(int row) const;
    void setSamplesWrittenAt(int row, int count);
    bool sourceRemovedAt(int row) const;
    // What conversions made of entries; see FileListModel::setResults().
    void setResults(std::vector<FileListModel::Result> results);

    void replaceAll(const QStringList& paths);
    // Adds the paths not in the list yet; returns how many were added. The
    // top row and the selected row stay the same entries.
    int addPaths(const QStringList& paths);
    int addFiles(const std::vector<FileListModel::NewFile>& files);
    // Adds files made ready by FileListModel::prepare(), keeping the place
    // as addPaths() does.
    int addPrepared(FileListModel::Addition addition);
    void clear();
    void deleteAt(int row);
    // The row of the selected entry, or -1 when none is selected.
    int selectedIndex() const;
    void setSelectedIndex(int row);
    // The row shown at the top of the list, or -1 when the list is empty.
    int topIndex() const;
    void setTopIndex(int row);
    // Sorts the entries again. The top row and the selected row stay the same
    // numbers, not the same entries.
    void resort();

    // The hint the empty list shows in its middle.
    static QString emptyHint();

signals:
    // The entry menu is wanted at `globalPos`, for the selected entry. A
    // right click first selects the entry beneath it, or none.
    void entryMenuRequested(const QPoint& globalPos);

protected:
    // Repaints the changed rows in sight, and nothing else.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Runs `add` on the model with the selected, current and top entries
    // kept on their entries.
    int addKeepingPlace(const std::function<int(std::vector<int>*)>& add);

    FileListModel* m_model;
};
