// What the window adds to a batch: the same conversions timed as a plain
// loop over ConvertSample, as RunBatch without a window, and as the Convert
// command of a shown main window (progress painted every 50 ms, list
// updated and sorted afterwards).
//
//   batch_overhead [FILES] [ROUNDS]      (defaults: 10000 files, 3 rounds)
//
// Each source is an 8-bit Impulse Tracker sample of 16 KiB. Run it on a real
// or virtual display (xvfb-run -a) so the window is painted as a user's is.
// It prints each variant's fastest wall time and median processor time, and
// how far each lies above the plain loop's.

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
#include <ctime>
#include <functional>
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

double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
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

    const auto runPlain = [&] {
        for (int i = 0; i < count; ++i)
            if (!ConvertSample(ToPath(sources[i]), ToPath(targets[i]))) {
                std::fprintf(stderr, "conversion failed: %s\n", LastError.c_str());
                std::exit(1);
            }
    };
    const auto runBatch = [&] {
        std::vector<BatchEntry> entries;
        for (const QString& s : sources)
            entries.push_back({s, stPending});
        if (RunBatch(entries, dialogs, nullptr, false, {}).converted != count)
            std::exit(1);
    };
    const auto runCommand = [&] {
        window.ConvertCmdExecute();
        if (window.statusText() != QStringLiteral("%1 of %1 file(s) converted").arg(count)) {
            std::fprintf(stderr, "unexpected status: %s\n", qPrintable(window.statusText()));
            std::exit(1);
        }
    };

    // Wall time, and the processor time of this process alone (user and
    // system), which the rest of a busy machine disturbs far less.
    std::vector<double> times[3], cpuTimes[3];
    // The three take turns at going first, so that none always meets the
    // file system just after the others' deletions.
    const std::function<void()> runs[3] = {runPlain, runBatch, runCommand};
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            window.fileList()->replaceAll(sources);
            QCoreApplication::processEvents();
            QElapsedTimer t;
            const std::clock_t cpu = std::clock();
            t.start();
            runs[which]();
            times[which].push_back(t.nsecsElapsed() / 1e6);
            cpuTimes[which].push_back(1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC);
            QCoreApplication::processEvents();
            RemoveTargets(targets);
        }
        std::printf("round %d: plain %.0f ms, RunBatch %.0f ms, Convert command %.0f ms\n",
                    round + 1, times[0].back(), times[1].back(), times[2].back());
    }
    std::printf("platform %s, %d files of %d bytes, %d rounds\n",
                qPrintable(QGuiApplication::platformName()), count, static_cast<int>(sample.size()),
                rounds);
    // The fastest round is the one least disturbed by the rest of the machine.
    const auto line = [&](const char* name, int which) {
        const double wall = Min(times[which]), wall0 = Min(times[0]);
        const double cpu = Median(cpuTimes[which]), cpu0 = Median(cpuTimes[0]);
        std::printf("%-16s wall fastest %6.0f ms (%5.1f us/file, %+5.1f %%)   "
                    "processor median %6.0f ms (%+5.1f %%)\n",
                    name, wall, 1000 * wall / count, 100 * (wall - wall0) / wall0, cpu,
                    100 * (cpu - cpu0) / cpu0);
    };
    line("plain loop", 0);
    line("RunBatch", 1);
    line("Convert command", 2);
    return 0;
}
