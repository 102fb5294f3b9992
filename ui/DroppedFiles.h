#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

// Whether a file name ends in ".its", ".st3" or ".s3i", in any case: the
// files taken from a dropped folder.
bool HasSampleExtension(const QString& name);

// The paths a drop of `urls` adds to the file list: each local file as it
// is, and for each local folder the sample files below it, in every
// subfolder. Other URLs and paths that do not exist give nothing.
QStringList DroppedFiles(const QList<QUrl>& urls);
