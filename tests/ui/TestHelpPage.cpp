#include "BatchEngine.h"
#include "HelpPage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestHelpPage : public QObject {
    Q_OBJECT

private slots:
    void findsThePage_data();
    void findsThePage();
    void pageShowsTheVersion();
    void messageTableListsEveryMessage();
};

void TestHelpPage::findsThePage_data() {
    QTest::addColumn<bool>("besideProgram");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("expectInstalled");

    QTest::newRow("build folder") << true << false << false;
    QTest::newRow("installed") << false << true << true;
    QTest::newRow("both, beside wins") << true << true << false;
    // A missing page is still handed on (and the desktop shows nothing).
    QTest::newRow("neither") << false << false << false;
}

void TestHelpPage::findsThePage() {
    QFETCH(bool, besideProgram);
    QFETCH(bool, installed);
    QFETCH(bool, expectInstalled);

    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const QDir root(prefix.path());
    const auto place = [&](const QString& folder) {
        QVERIFY(root.mkpath(folder));
        QFile page(root.filePath(folder + "/Help.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
    };
    const QString besideFolder = "bin/Help";
    // Where an installed program keeps its data, seen from its own folder.
    const QString installedFolder = QDir::cleanPath("bin/" ORVIK_INSTALLED_HELP_DIR);
    QVERIFY(root.mkpath("bin"));
    if (besideProgram)
        place(besideFolder);
    if (installed)
        place(installedFolder);

    const QString expected = (expectInstalled ? installedFolder : besideFolder) + "/Help.html";
    QCOMPARE(FindHelpPage(root.filePath("bin")), root.filePath(expected));
}

// The page as built for the program: the project's version filled in
// everywhere it is shown.
void TestHelpPage::pageShowsTheVersion() {
    QFile page(QStringLiteral(ORVIK_BUILT_HELP_PAGE));
    QVERIFY2(page.open(QIODevice::ReadOnly), ORVIK_BUILT_HELP_PAGE);
    const QString text = QString::fromUtf8(page.readAll());
    QVERIFY(!text.contains(QLatin1Char('@')));
    QVERIFY(text.contains(QStringLiteral("<title>Orvik " ORVIK_VERSION " ")));
    QCOMPARE(text.count(QStringLiteral("Orvik <small>" ORVIK_VERSION "</small>")), 1);
}

// The Messages table of the page names exactly the messages a file can fail
// with, so that neither can change without the other.
void TestHelpPage::messageTableListsEveryMessage() {
    QFile page(QStringLiteral(ORVIK_BUILT_HELP_PAGE));
    QVERIFY2(page.open(QIODevice::ReadOnly), ORVIK_BUILT_HELP_PAGE);
    const QString text = QString::fromUtf8(page.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("<h2 id=\"errors\">"));
    QVERIFY(start >= 0);
    const qsizetype end = text.indexOf(QStringLiteral("</table>"), start);
    QVERIFY(end > start);
    QStringList onPage;
    static const QRegularExpression firstCell(QStringLiteral("<tr><td>([^<]*)</td>"));
    for (const auto& match : firstCell.globalMatch(text.mid(start, end - start)))
        onPage << match.captured(1);

    QStringList inProgram;
    for (const std::string_view message : batch::FailureMessages())
        inProgram << QString::fromUtf8(message.data(), qsizetype(message.size()));
    onPage.sort();
    inProgram.sort();
    QCOMPARE(onPage, inProgram);
}

QTEST_GUILESS_MAIN(TestHelpPage)
#include "TestHelpPage.moc"
