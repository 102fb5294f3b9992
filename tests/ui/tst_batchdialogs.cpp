// The real dialogs of a batch run: the Confirm box and the Rename file
// dialog, driven the way a user would, and the open dialog's settings.

#include "FileListBox.h"
#include "Paths.h"
#include "QtUserDialogs.h"
#include "TMain.h"

#include "TestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>
#include <functional>

using Answer = UserDialogs::OverwriteAnswer;
Q_DECLARE_METATYPE(Answer)

namespace {

// Hands the next modal dialog that appears (other than `previous`) to
// `handler`, from within that dialog's own event loop. A dialog the handler
// leaves open (a check failed half-way) is closed, so no test hangs.
void OnNextDialog(std::function<void(QWidget*)> handler, QWidget* previous = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    const QDeadlineTimer deadline(5000);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QPointer<QWidget> dialog = QApplication::activeModalWidget();
        const bool found = dialog && dialog != previous && dialog->isVisible();
        if (!found && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (!found) {
            QTest::qFail("no dialog appeared", __FILE__, __LINE__);
            return;
        }
        handler(dialog);
        if (dialog && dialog->isVisible() && dialog == QApplication::activeModalWidget())
            dialog->close();
    });
    timer->start();
}

// Types `text` into the file name field of Qt's file dialog and presses
// Enter, with the keyboard focus in the field as a user's typing has it (the
// dialog keeps files picked before only while the field lacks the focus).
void TypeFileName(QFileDialog* dialog, const QString& text) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    name->setFocus();
    QTRY_VERIFY(name->hasFocus());
    name->selectAll();
    QTest::keyClicks(name, text);
    QTest::keyClick(name, Qt::Key_Return);
}

QList<QAbstractButton*> ButtonsLeftToRight(QMessageBox* box) {
    QList<QAbstractButton*> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    return buttons;
}

} // namespace

class TestBatchDialogs : public QObject {
    Q_OBJECT

private slots:
    void overwritePromptLooksRight();
    void overwritePromptAnswers_data();
    void overwritePromptAnswers();
    void renameDialog();
    void renameDialogCancelled();
    void renameDialogConfirmsReplacing();
    void openDialog();
    void runWithRealDialogs();
    void helpViewerShowsThePage();
    void cannotOpenNamesThePath();
};

// Title, icon, text, the five buttons in their order, Yes as default, and
// the box in the middle of the screen.
void TestBatchDialogs::overwritePromptLooksRight() {
    QtUserDialogs dialogs;
    // A name with markup characters must show as it is.
    const QString target = QStringLiteral("/tmp/<b>drum</b> & bass.wav");
    OnNextDialog([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->text(), "Overwrite existing file \"" + target + "\" ?");
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);

        QStringList order;
        for (QAbstractButton* b : ButtonsLeftToRight(box)) {
            QVERIFY(b->isVisible());
            order << b->text();
        }
        QCOMPARE(order, QStringList({"&Yes", "&No", "&Abort", "&Ignore", "&All"}));
        QVERIFY(box->defaultButton());
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("&Yes"));
        QVERIFY(box->escapeButton());
        QCOMPARE(box->escapeButton()->text(), QStringLiteral("&No"));

        const QRect screen = box->screen()->availableGeometry();
        const QPoint centre = box->frameGeometry().center();
        QVERIFY2(qAbs(centre.x() - screen.center().x()) <= 1 &&
                     qAbs(centre.y() - screen.center().y()) <= 1,
                 qPrintable(QStringLiteral("box centred at %1,%2 on a screen centred at %3,%4")
                                .arg(centre.x())
                                .arg(centre.y())
                                .arg(screen.center().x())
                                .arg(screen.center().y())));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QCOMPARE(dialogs.AskOverwrite(nullptr, target), Answer::No);
}

void TestBatchDialogs::overwritePromptAnswers_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("Escape") << "Escape" << Answer::No;
    QTest::newRow("Enter takes the default") << "Enter" << Answer::Yes;
    QTest::newRow("close box") << "close" << Answer::No;
    QTest::newRow("Yes") << "&Yes" << Answer::Yes;
    QTest::newRow("No") << "&No" << Answer::No;
    QTest::newRow("Abort") << "&Abort" << Answer::Abort;
    QTest::newRow("Ignore") << "&Ignore" << Answer::Ignore;
    QTest::newRow("All") << "&All" << Answer::All;
    QTest::newRow("letter key a") << "a" << Answer::Abort;
    QTest::newRow("letter key i") << "i" << Answer::Ignore;
}

void TestBatchDialogs::overwritePromptAnswers() {
    QFETCH(QString, how);
    QFETCH(Answer, answer);
    QtUserDialogs dialogs;
    OnNextDialog([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        if (how == "Escape") {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (how == "Enter") {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (how == "close") {
            box->close();
        } else if (how.size() == 1) {
            // The box clicks the button of that letter a moment later.
            QTest::keyClick(box, how.at(0).toLatin1());
            QTRY_VERIFY(!box->isVisible());
        } else {
            QAbstractButton* button = nullptr;
            for (QAbstractButton* b : box->buttons())
                if (b->text() == how)
                    button = b;
            QVERIFY2(button, qPrintable(how));
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    QCOMPARE(dialogs.AskOverwrite(nullptr, QStringLiteral("/tmp/x.wav")), answer);
}

// Title, filters, no default extension, the overwrite check on, the target
// pre-filled; a name typed without an extension comes back as it is.
void TestBatchDialogs::renameDialog() {
    QTemporaryDir dir;
    const QString target = dir.path() + "/kick.wav";
    QtUserDialogs dialogs;
    OnNextDialog([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Rename file"));
        // Centred across the screen, its top a third of the spare height down.
        const QRect free = dialog->screen()->availableGeometry();
        const QRect frame = dialog->frameGeometry();
        QVERIFY(qAbs(frame.center().x() - free.center().x()) <= 1);
        QVERIFY(qAbs(frame.top() - (free.top() + (free.height() - frame.height()) / 3)) <= 1);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->nameFilters(), QStringList({"All files (*.*)", "Wave files (*.wav)"}));
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("All files (*.*)"));
        QCOMPARE(dialog->defaultSuffix(), QString());
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("kick.wav"));

        TypeFileName(dialog, QStringLiteral("kick 2"));
    });
    const auto chosen = dialogs.AskRename(nullptr, target);
    QVERIFY(chosen);
    QCOMPARE(QFileInfo(*chosen).fileName(), QStringLiteral("kick 2"));
    QCOMPARE(QFileInfo(*chosen).dir().canonicalPath(), QDir(dir.path()).canonicalPath());
}

void TestBatchDialogs::renameDialogCancelled() {
    QTemporaryDir dir;
    QtUserDialogs dialogs;
    OnNextDialog([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    QVERIFY(!dialogs.AskRename(nullptr, dir.path() + "/kick.wav"));
}

// Choosing a file that exists asks again before the name is used.
void TestBatchDialogs::renameDialogConfirmsReplacing() {
    QTemporaryDir dir;
    const QString other = dir.path() + "/other.wav";
    testfiles::WriteFile(ToPath(other), {1, 2, 3});
    QtUserDialogs dialogs;
    bool confirmAsked = false;
    OnNextDialog([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        OnNextDialog(
            [&](QWidget* confirm) {
                confirmAsked = qobject_cast<QMessageBox*>(confirm) != nullptr;
                auto* box = qobject_cast<QMessageBox*>(confirm);
                QVERIFY(box);
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            },
            dialog);
        TypeFileName(dialog, QStringLiteral("other.wav"));
    });
    const auto chosen = dialogs.AskRename(nullptr, dir.path() + "/kick.wav");
    QVERIFY(confirmAsked);
    QVERIFY(chosen);
    QCOMPARE(QFileInfo(*chosen).canonicalFilePath(), QFileInfo(other).canonicalFilePath());
}

// Several existing files at once, the filters, the initial name.
void TestBatchDialogs::openDialog() {
    QTemporaryDir dir;
    for (const char* name : {"a.its", "b.st3", "c.its"})
        testfiles::WriteFile(ToPath(dir.path() + '/' + name), {0});
    QtUserDialogs dialogs;
    OnNextDialog([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->nameFilters(),
                 QStringList({"All files (*.*)", "Impulse Tracker sample (*.its)",
                              "Scream Tracker sample (*.st3)",
                              "Modules and instruments (*.it *.s3m *.xm *.mod mod.* *.iti *.xi)",
                              "All sample types (*.its *.st3 *.s3i *.it *.s3m *.xm *.mod mod.* "
                              "*.iti *.xi)"}));
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("All files (*.*)"));
        QVERIFY(dialog->isSizeGripEnabled());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("b.st3"));
        TypeFileName(dialog, QStringLiteral("\"c.its\" \"a.its\""));
    });
    const auto chosen = dialogs.OpenFiles(nullptr, dir.path() + "/b.st3");
    QVERIFY(chosen);
    QStringList names;
    for (const QString& path : *chosen) {
        QVERIFY2(QFileInfo(path).isAbsolute(), qPrintable(path));
        names << QFileInfo(path).fileName();
    }
    names.sort();
    QCOMPARE(names, QStringList({"a.its", "c.its"}));
}

// A whole run through the real dialogs, asked on the window's thread while
// the run waits on its worker: Escape at the prompt means No, the rename
// dialog offers the target, and the new name is where the file goes.
void TestBatchDialogs::runWithRealDialogs() {
    QTemporaryDir dir;
    const QString source = dir.path() + "/kick.its";
    const QString target = dir.path() + "/kick.wav";
    testfiles::WriteFile(ToPath(source), testfiles::ItsFile(0x01, 0x01, 8363, testfiles::Ramp(50)));
    testfiles::WriteFile(ToPath(target), {'o', 'l', 'd'});

    QtUserDialogs dialogs;
    TMain main(dialogs);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.fileList()->replaceAll({source});

    QString prompted;
    QWidget* promptParent = nullptr;
    OnNextDialog([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        prompted = box->text();
        promptParent = box->parentWidget();
        OnNextDialog(
            [&](QWidget* next) {
                auto* dialog = qobject_cast<QFileDialog*>(next);
                QVERIFY(dialog);
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Rename file"));
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                QCOMPARE(name->text(), QStringLiteral("kick.wav"));
                TypeFileName(dialog, QStringLiteral("kick-new.wav"));
            },
            box);
        QTest::keyClick(box, Qt::Key_Escape);
    });

    main.ConvertCmdExecute();
    QTRY_VERIFY_WITH_TIMEOUT(!main.isRunning(), 10000);
    QCOMPARE(prompted, "Overwrite existing file \"" + target + "\" ?");
    QCOMPARE(promptParent, &main);
    QCOMPARE(main.statusText(), QStringLiteral("1 of 1 file(s) converted"));
    QCOMPARE(main.fileList()->statusAt(0), stConverted);
    QCOMPARE(QFileInfo(main.fileList()->wavePathAt(0)).fileName(), QStringLiteral("kick-new.wav"));

    const auto old = testfiles::ReadFile(ToPath(target));
    QVERIFY(old);
    QCOMPARE(old->size(), 3u);
    const auto bytes = testfiles::ReadFile(ToPath(dir.path() + "/kick-new.wav"));
    QVERIFY(bytes);
    const auto wave = testfiles::ParseWave(*bytes);
    QVERIFY(wave);
    QCOMPARE(wave->bits, 16);
    QCOMPARE(wave->dataSize, 100u);
}

// The program's own help viewer, for a desktop without a browser: the page
// with its title, and its links followed from the keyboard.
void TestBatchDialogs::helpViewerShowsThePage() {
    QtUserDialogs dialogs;
    QWidget window;
    window.show();
    dialogs.ShowHelpPage(&window, QStringLiteral(ORVIK_BUILT_HELP_PAGE));
    auto* viewer = window.findChild<QWidget*>(QStringLiteral("HelpViewer"));
    QVERIFY(viewer);
    QTRY_VERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Orvik Help"));
    auto* browser = viewer->findChild<QTextBrowser*>();
    QVERIFY(browser);
    QVERIFY(browser->toPlainText().contains(QStringLiteral("Messages")));
    QCOMPARE(browser->verticalScrollBar()->value(), 0);

    // Tab reaches the first link of the contents, Enter follows it.
    browser->setFocus();
    QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
    QTRY_COMPARE(browser->source().fragment(), QStringLiteral("what"));
    QTRY_VERIFY(browser->verticalScrollBar()->value() > 0);

    // Asked again, the same viewer comes forward.
    dialogs.ShowHelpPage(&window, QStringLiteral(ORVIK_BUILT_HELP_PAGE));
    QCOMPARE(window.findChildren<QTextBrowser*>().size(), 1);
}

// When the desktop opens nothing, a box names the path; it can be selected
// and copied whole.
void TestBatchDialogs::cannotOpenNamesThePath() {
    QtUserDialogs dialogs;
    const QString path = QStringLiteral("/tmp/<b>drum</b> & bass.wav");
    QApplication::clipboard()->clear();
    OnNextDialog([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        QVERIFY(box->text().contains(path));
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QAbstractButton* copy = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("&Copy Path"))
                copy = b;
        QVERIFY(copy);
        copy->click();
    });
    dialogs.ShowCannotOpen(nullptr, path);
    QCOMPARE(QApplication::clipboard()->text(), path);
}

QTEST_MAIN(TestBatchDialogs)
#include "tst_batchdialogs.moc"
