// What the window adds to a batch: the same conversions timed as a plain
// loop over ConvertSample, as RunBatch without a window, and as the Convert
// command of a shown main window (progress painted every 50 ms, list
// updated and sorted afterwards).
//
//   batch_overhead [FILES] [ROUNDS]      (defaults: 10000 files, 3 rounds)
//
// Each source is an 8-bit Impulse Tracker sample of 16 KiB. Run it on a real
// or virtual display (xvfb-run -a) so the window is painted as a user's is.

#include "BatchRun.h"
#include "ConvertSample.h"
#include "FileListBox.h"
#include "TMain.h"
#include "UserDialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A run over fresh targets asks nothing; a question means the set-up broke.
class NoQuestions : public UserDialogs {
public:
    std::optional<QStringList> OpenFiles(QWidget*, const QString&) override { Die(); }
    OverwriteAnswer AskOverwrite(QWidget*, const QString&) override { Die(); }
    std::optional<QString> AskRename(QWidget*, const QString&) override { Die(); }
    void OpenLocalFile(const QString&) override { Die(); }

private:
    [[noreturn]] static void Die() {
        std::fprintf(stderr, "batch_overhead: unexpected question\n");
        std::exit(1);
    }
};

QByteArray SampleFile(int dataBytes) {
    QByteArray b(80, '\0');
    b.replace(0, 4, "IMPS");
    b[18] = 0x01; // has data, 8-bit
    b[46] = 0x01; // signed
    const quint32 rate = 22050;
    for (int i = 0; i < 4; ++i)
        b[60 + i] = static_cast<char>(rate >> (8 * i));
    for (int i = 0; i < dataBytes; ++i)
        b.append(static_cast<char>(i * 7));
    return b;
}

void RemoveTargets(const QStringList& targets) {
    for (const QString& t : targets)
        QFile::remove(t);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QByteArray sample = SampleFile(16 * 1024);
    QStringList sources, targets;
    for (int i = 0; i < count; ++i) {
        sources << dir.filePath(QStringLiteral("s%1.its").arg(i, 5, 10, QChar('0')));
        targets << TargetName(sources.last());
        QFile f(sources.last());
        if (!f.open(QIODevice::WriteOnly) || f.write(sample) != sample.size())
            return 1;
    }

    NoQuestions dialogs;
    TMain window(dialogs);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    std::vector<double> plain, batch, command;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;

        t.start();
        for (int i = 0; i < count; ++i)
            if (!ConvertSample(ToPath(sources[i]), ToPath(targets[i]))) {
                std::fprintf(stderr, "conversion failed: %s\n", LastError.c_str());
                return 1;
            }
        plain.push_back(t.nsecsElapsed() / 1e6);
        RemoveTargets(targets);

        std::vector<BatchEntry> entries;
        for (const QString& s : sources)
            entries.push_back({s, stPending});
        t.start();
        const BatchResult result = RunBatch(entries, dialogs, nullptr, false, {});
        batch.push_back(t.nsecsElapsed() / 1e6);
        if (result.converted != count)
            return 1;
        RemoveTargets(targets);

        window.fileList()->replaceAll(sources);
        QCoreApplication::processEvents();
        t.start();
        window.ConvertCmdExecute();
        command.push_back(t.nsecsElapsed() / 1e6);
        if (window.statusText() != QStringLiteral("%1 of %1 file(s) converted").arg(count)) {
            std::fprintf(stderr, "unexpected status: %s\n", qPrintable(window.statusText()));
            return 1;
        }
        QCoreApplication::processEvents();
        RemoveTargets(targets);

        std::printf("round %d: plain %.0f ms, RunBatch %.0f ms, Convert command %.0f ms\n",
                    round + 1, plain.back(), batch.back(), command.back());
    }

    const double p = Median(plain), b = Median(batch), c = Median(command);
    std::printf("platform %s, %d files of %d bytes, median of %d rounds\n",
                qPrintable(QGuiApplication::platformName()), count, static_cast<int>(sample.size()),
                rounds);
    std::printf("plain loop      %8.0f ms  %6.1f us/file\n", p, 1000 * p / count);
    std::printf("RunBatch        %8.0f ms  %6.1f us/file  %+5.1f %%\n", b, 1000 * b / count,
                100 * (b - p) / p);
    std::printf("Convert command %8.0f ms  %6.1f us/file  %+5.1f %%\n", c, 1000 * c / count,
                100 * (c - p) / p);
    return 0;
}
