/*
 * Chooses the help page, preferring the copy beside the program over the installed one.
 */
#include "HelpPage.h"

#include <QDir>
#include <QFileInfo>

QString FindHelpPage(const QString& programDir) {
    const QDir dir(programDir);
    const QString beside = QDir::cleanPath(dir.filePath(QStringLiteral("Help/Help.html")));
    // An absolute build-set folder is used as is; a relative one is joined to programDir.
    const QString installed =
        QDir::cleanPath(dir.filePath(QStringLiteral(ORVIK_INSTALLED_HELP_DIR "/Help.html")));
    for (const QString& candidate : {beside, installed}) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return beside;
}
