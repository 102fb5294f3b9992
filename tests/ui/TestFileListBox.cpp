#include "FileListBox.h"
#include "FileListDelegate.h"
#include "FileListModel.h"
#include "ImageList.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

namespace {

const QColor kBase(255, 255, 255);
const QColor kText(0, 0, 0);
const QColor kHighlight(0, 0, 160);
const QColor kHighlightedText(255, 255, 0);
// What the image holds where the delegate must not draw.
const QColor kOutside(0, 200, 0);

constexpr int kRowWidth = 160;
// The row layout, fixed here and not taken from the delegate.
constexpr int kRowHeight = 18;
constexpr int kImageLeft = 4;
constexpr int kTextLeft = 24;
constexpr int kImageSize = 18;

// Draws one row of a one-entry list into an image wider than the row.
QImage RenderRow(const ImageList& images, const QString& text, FileStatus status, bool selected) {
    FileListModel model;
    model.replaceAll({text});
    model.setStatusAt(0, status);
    FileListDelegate delegate(images);

    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, kRowWidth, kRowHeight);
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (selected)
        option.state |= QStyle::State_Selected;
    option.palette.setColor(QPalette::Base, kBase);
    option.palette.setColor(QPalette::Text, kText);
    option.palette.setColor(QPalette::Highlight, kHighlight);
    option.palette.setColor(QPalette::HighlightedText, kHighlightedText);

    QImage image(kRowWidth + 40, kRowHeight, QImage::Format_ARGB32);
    image.fill(kOutside);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0));
    painter.end();
    return image;
}

// The picture as it should look over `background`.
QImage Composed(const QPixmap& picture, const QColor& background) {
    QImage image(picture.size(), QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, picture);
    painter.end();
    return image;
}

bool IsBackground(QRgb pixel, const QColor& background) {
    return QColor(pixel).rgb() == background.rgb();
}

int Distance(QRgb pixel, const QColor& colour) {
    return qAbs(qRed(pixel) - colour.red()) + qAbs(qGreen(pixel) - colour.green()) +
           qAbs(qBlue(pixel) - colour.blue());
}

} // namespace

class TestFileListBox : public QObject {
    Q_OBJECT

private slots:
    void rowShowsPictureOfStatus_data();
    void rowShowsPictureOfStatus();
    void longTextIsCutAtTheRowEnd();
    void listNeverScrollsSideways();
    void resortKeepsTopAndSelectedRowNumbers();
    void selectedIndexIsMinusOneWithoutSelection();
    void picturesAreDrawnForThePixelDensity_data();
    void picturesAreDrawnForThePixelDensity();
    void emptyListShowsAHint();
    void changedRowsInSightAreRepainted_data();
    void changedRowsInSightAreRepainted();

private:
    ImageList m_images;
};

void TestFileListBox::rowShowsPictureOfStatus_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("selected");

    for (int status = stPending; status <= stSkipped; ++status) {
        for (bool selected : {false, true}) {
            QTest::addRow("status %d%s", status, selected ? ", selected" : "")
                << status << selected;
        }
    }
}

// Guards the row layout: background over the whole row, picture number
// `status` at x = 4 with the background through its transparent parts, text
// from x = 24 in the colour for the row's state.
void TestFileListBox::rowShowsPictureOfStatus() {
    QFETCH(int, status);
    QFETCH(bool, selected);
    const QColor background = selected ? kHighlight : kBase;
    const QColor ink = selected ? kHighlightedText : kText;

    const QImage row = RenderRow(m_images, "Hello", static_cast<FileStatus>(status), selected);

    const QImage expected = Composed(m_images.image(status), background);
    QCOMPARE(row.copy(kImageLeft, 0, kImageSize, kImageSize).convertToFormat(QImage::Format_ARGB32),
             expected);
    // The picture differs from every other picture of the list.
    for (int other = 0; other < m_images.count(); ++other) {
        if (other != status)
            QVERIFY(Composed(m_images.image(other), background) != expected);
    }

    for (int y = 0; y < row.height(); ++y) {
        for (int x = 0; x < kImageLeft; ++x)
            QVERIFY2(IsBackground(row.pixel(x, y), background), qPrintable(QString::number(x)));
        for (int x = kImageLeft + kImageSize; x < kTextLeft; ++x)
            QVERIFY(IsBackground(row.pixel(x, y), background));
    }

    // The first column with text in it, and whether the text is in the ink
    // of the row's state (anti-aliased, so only near it).
    int firstInk = -1;
    bool inkSeen = false;
    for (int x = kTextLeft; x < kRowWidth; ++x) {
        for (int y = 0; y < row.height(); ++y) {
            const QRgb pixel = row.pixel(x, y);
            if (!IsBackground(pixel, background) && firstInk < 0)
                firstInk = x;
            inkSeen = inkSeen || Distance(pixel, ink) < Distance(pixel, background) / 3;
        }
    }
    // The "H" starts at x = 24 plus at most its side bearing.
    QVERIFY2(firstInk >= kTextLeft && firstInk <= kTextLeft + 3,
             qPrintable(QString::number(firstInk)));
    QVERIFY(inkSeen);
}

void TestFileListBox::longTextIsCutAtTheRowEnd() {
    const QImage row = RenderRow(m_images, QString(400, QChar('W')), stPending, false);
    bool inkAtEnd = false;
    for (int y = 0; y < row.height(); ++y) {
        for (int x = kRowWidth; x < row.width(); ++x)
            QVERIFY(QColor(row.pixel(x, y)).rgb() == kOutside.rgb());
        inkAtEnd = inkAtEnd || QColor(row.pixel(kRowWidth - 3, y)).rgb() != kBase.rgb();
    }
    // Cut, not shortened with an ellipsis before the end.
    QVERIFY(inkAtEnd);
}

void TestFileListBox::listNeverScrollsSideways() {
    FileListBox box(m_images);
    box.resize(300, 120);
    box.replaceAll({QString(500, QChar('x')), "short"});
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    // Also once the list has become narrower than it was first laid out.
    for (int width : {300, 200, 400}) {
        box.resize(width, 120);
        QCoreApplication::processEvents();
        QCOMPARE(box.horizontalScrollBar()->maximum(), 0);
        const QRect row = box.visualRect(box.entries()->index(0));
        QCOMPARE(row.height(), kRowHeight);
        // The selection colour reaches across the whole row.
        QCOMPARE(row.left(), 0);
        QVERIFY2(row.right() >= box.viewport()->width() - 1, qPrintable(QString::number(width)));
    }
}

// After a batch run the entries are re-sorted; the user's place in the list
// must stay the same row numbers even though other entries are there now.
void TestFileListBox::resortKeepsTopAndSelectedRowNumbers() {
    FileListBox box(m_images);
    box.resize(300, 10 * kRowHeight);
    QStringList paths;
    for (int i = 0; i < 200; ++i)
        paths << QStringLiteral("C:/s/%1.its").arg(i, 3, 10, QChar('0'));
    box.replaceAll(paths);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    box.setSelectedIndex(50);
    box.setTopIndex(45);
    QCOMPARE(box.topIndex(), 45);
    QCOMPARE(box.selectedIndex(), 50);

    // The selected entry fails and moves to the end on the re-sort.
    box.setTextAt(50, "Invalid sample format - C:/s/050.its");
    box.setStatusAt(50, stFailed);
    QCOMPARE(box.selectedIndex(), 50);
    box.resort();

    QCOMPARE(box.selectedIndex(), 50);
    QCOMPARE(box.textAt(50), QStringLiteral("C:/s/051.its"));
    QCOMPARE(box.topIndex(), 45);
    QCOMPARE(box.textAt(199), QStringLiteral("Invalid sample format - C:/s/050.its"));
    QCOMPARE(box.statusAt(199), stFailed);
    QCOMPARE(box.statusAt(50), stPending);
}

void TestFileListBox::selectedIndexIsMinusOneWithoutSelection() {
    FileListBox box(m_images);
    QCOMPARE(box.selectedIndex(), -1);
    box.replaceAll({"a", "b"});
    QCOMPARE(box.selectedIndex(), -1);
    box.setSelectedIndex(1);
    QCOMPARE(box.selectedIndex(), 1);
    // A new list drops the selection with the old entries.
    box.replaceAll({"c"});
    QCOMPARE(box.selectedIndex(), -1);
}

void TestFileListBox::picturesAreDrawnForThePixelDensity_data() {
    QTest::addColumn<int>("index");
    for (int index = 0; index < m_images.count(); ++index)
        QTest::addRow("picture %d", index) << index;
}

// At a ratio of 2 each picture has twice the pixels across, drawn from its
// source: not the small picture blown up. The icons do the same.
void TestFileListBox::picturesAreDrawnForThePixelDensity() {
    QFETCH(int, index);
    const QPixmap small = m_images.image(index);
    const QPixmap sharp = m_images.image(index, 2.0);
    QCOMPARE(small.size(), QSize(kImageSize, kImageSize));
    QCOMPARE(sharp.size(), QSize(2 * kImageSize, 2 * kImageSize));
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
    // Something is drawn, and differently from the enlarged small picture.
    const QImage fine = sharp.toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage blown = small.toImage()
                             .scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    int opaque = 0, differing = 0;
    for (int y = 0; y < fine.height(); ++y) {
        for (int x = 0; x < fine.width(); ++x) {
            opaque += qAlpha(fine.pixel(x, y)) > 0 ? 1 : 0;
            differing += Distance(fine.pixel(x, y), QColor(blown.pixel(x, y))) > 60 ? 1 : 0;
        }
    }
    QVERIFY(opaque > 40);
    QVERIFY2(differing > 10, qPrintable(QString::number(differing)));

    const QPixmap fromIcon = m_images.icon(index).pixmap(QSize(kImageSize, kImageSize), 2.0);
    QCOMPARE(fromIcon.size(), sharp.size());
    QCOMPARE(fromIcon.toImage().convertToFormat(QImage::Format_ARGB32), fine);
}

// The empty list says how to fill it, in its middle; the first entry
// takes the hint away.
void TestFileListBox::emptyListShowsAHint() {
    // Every kind of file the list takes is named.
    for (const char* word : {"samples", "modules", "instruments", "Ctrl+A", "drop"})
        QVERIFY2(FileListBox::emptyHint().contains(QLatin1String(word)), word);
    FileListBox box(m_images);
    box.resize(400, 200);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    // Pixels that are not the list's background, below the first row.
    const auto inked = [&] {
        const QImage shot = box.viewport()->grab().toImage();
        const QRgb base = box.palette().color(QPalette::Base).rgb();
        int count = 0;
        QRect where;
        for (int y = kRowHeight + 1; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (QColor(shot.pixel(x, y)).rgb() != base) {
                    ++count;
                    where |= QRect(x, y, 1, 1);
                }
            }
        }
        return std::pair{count, where};
    };
    const auto [empty, hintArea] = inked();
    QVERIFY(empty > 50);
    // Centred across and down.
    const QPoint middle = box.viewport()->rect().center();
    QVERIFY2(qAbs(hintArea.center().x() - middle.x()) <= 8,
             qPrintable(QString::number(hintArea.center().x())));
    QVERIFY2(qAbs(hintArea.center().y() - middle.y()) <= 8,
             qPrintable(QString::number(hintArea.center().y())));

    box.replaceAll({"/s/a.its"});
    QTRY_COMPARE(inked().first, 0);
    box.clear();
    QTRY_VERIFY(inked().first > 50);
}

void TestFileListBox::changedRowsInSightAreRepainted_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("firstPainted"); // -1: none
    QTest::addColumn<int>("lastPainted");

    // Rows 50 to 59 are in sight.
    QTest::newRow("inside") << 52 << 55 << 52 << 55;
    QTest::newRow("one row") << 53 << 53 << 53 << 53;
    QTest::newRow("across the top") << 40 << 51 << 50 << 51;
    QTest::newRow("across the bottom") << 58 << 120 << 58 << 59;
    QTest::newRow("around the view") << 0 << 199 << 50 << 59;
    QTest::newRow("above") << 0 << 49 << -1 << -1;
    QTest::newRow("below") << 60 << 199 << -1 << -1;
}

// Results handed over as one change repaint exactly the changed rows in
// sight, wherever the list is scrolled, and nothing when none is in sight.
void TestFileListBox::changedRowsInSightAreRepainted() {
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, firstPainted);
    QFETCH(int, lastPainted);

    FileListBox box(m_images);
    box.resize(300, 10 * kRowHeight + 2 * box.frameWidth());
    QStringList paths;
    for (int i = 0; i < 200; ++i)
        paths << QStringLiteral("/s/%1.its").arg(i, 3, 10, QChar('0'));
    box.replaceAll(paths);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setTopIndex(50);
    QCOMPARE(box.topIndex(), 50);

    // Records what the list paints once it has settled.
    struct Painted : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } painted;
    box.viewport()->installEventFilter(&painted);
    box.viewport()->repaint();
    QCoreApplication::processEvents();
    painted.region = QRegion();

    std::vector<FileListModel::Result> results;
    for (int row = first; row <= last; ++row)
        results.push_back({row, stConverted, {}, {}, -1});
    box.setResults(results);
    // A mark in a corner no row's middle covers: once it is painted, so is
    // whatever the change asked for before it.
    const QRect mark(box.viewport()->width() - 1, 0, 1, 1);
    box.viewport()->update(mark);
    QTRY_VERIFY(painted.region.contains(mark));

    for (int row = 50; row < 60; ++row) {
        const bool expected = firstPainted >= 0 && row >= firstPainted && row <= lastPainted;
        const QPoint middle = box.visualRect(box.entries()->index(row)).center();
        QVERIFY2(painted.region.contains(middle) == expected, qPrintable(QString::number(row)));
    }
    QCOMPARE(box.statusAt(first), stConverted);
    QCOMPARE(box.statusAt(last), stConverted);
}

QTEST_MAIN(TestFileListBox)
#include "TestFileListBox.moc"
