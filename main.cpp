#include "FileIo.h"
#include "QtUserDialogs.h"
#include "TMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    InstallTemporaryFileCleanup();
    QApplication app(argc, argv);
    // Only the name: a display name would also be appended to window titles.
    QApplication::setApplicationName(QStringLiteral("Orvik"));
    QApplication::setDesktopFileName(QStringLiteral("orvik"));

    QtUserDialogs dialogs;
    TMain Main(dialogs);
    QApplication::setWindowIcon(Main.windowIcon());
    Main.show();
    return QApplication::exec();
}
