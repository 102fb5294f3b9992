#include "DroppedFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

bool HasSampleExtension(const QString& name) {
    for (const char* extension : {".its", ".st3", ".s3i"}) {
        if (name.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QStringList DroppedFiles(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo dropped(url.toLocalFile());
        if (dropped.isFile()) {
            paths << QDir::cleanPath(dropped.absoluteFilePath());
        } else if (dropped.isDir()) {
            // Links to folders are not followed, so a link back up the tree
            // cannot make the walk endless.
            QDirIterator walk(dropped.absoluteFilePath(), QDir::Files | QDir::Hidden,
                              QDirIterator::Subdirectories);
            while (walk.hasNext()) {
                const QString path = walk.next();
                if (HasSampleExtension(walk.fileName()))
                    paths << QDir::cleanPath(path);
            }
        }
    }
    return paths;
}
