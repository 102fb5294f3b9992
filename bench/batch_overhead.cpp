// What the window adds to a batch: the same conversions timed as a plain
// loop over ConvertSample, as the batch engine without a window (with the
// command line's loose-sample work, and with the work and the options the
// window hands it), and as the Convert command of a shown main window (the
// engine on its worker thread, the list and the progress bar updated as
// entries finish, the list sorted afterwards). During the Convert command a
// 10 ms timer on the window's thread notes the longest gap between two of its
// ticks: how long the window went without handling its events.
//
//   batch_overhead [FILES] [ROUNDS] [BIG_MIB]
//       (defaults: 10000 files, 3 rounds, no big file)
//
// Each source is an 8-bit Impulse Tracker sample of 16 KiB; BIG_MIB adds one
// sparse sample of that many MiB of data at the end of the list. Run it on a
// real or virtual display (xvfb-run -a) so the window is painted as a user's
// is. It prints each variant's fastest wall time and median processor time,
// how far each lies above the plain loop's, the window thread's own share of
// the Convert command, and the longest timer gap.

#include "BatchEngine.h"
#include "BenchDialogs.h"
#include "ContainerWork.h"
#include "ConvertSample.h"
#include "FileListBox.h"
#include "Paths.h"
#include "TMain.h"
#include "TargetName.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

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

// Processor time of the calling thread, in ns: what the window's thread
// spent itself, apart from waiting for a processor on a busy machine.
qint64 ThreadCpuNs() {
#ifdef __linux__
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
#else
    return 0;
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const qint64 bigMiB = argc > 3 ? std::atoll(argv[3]) : 0;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QByteArray sample = SampleFile(16 * 1024);
    QStringList sources, targets;
    for (int i = 0; i < count; ++i) {
        sources << dir.filePath(QStringLiteral("s%1.its").arg(i, 5, 10, QChar('0')));
        targets << QString::fromStdString(TargetName(sources.last().toStdString()));
        QFile f(sources.last());
        if (!f.open(QIODevice::WriteOnly) || f.write(sample) != sample.size())
            return 1;
    }
    if (bigMiB > 0) {
        // After the small ones: zeros the file system need not store.
        sources << dir.filePath(QStringLiteral("z-big.its"));
        targets << dir.filePath(QStringLiteral("z-big.wav"));
        QFile f(sources.last());
        if (!f.open(QIODevice::WriteOnly) || f.write(SampleFile(0)) != 80 ||
            !f.resize(80 + bigMiB * 1024 * 1024))
            return 1;
    }
    const int total = static_cast<int>(sources.size());

    BenchDialogs dialogs("batch_overhead");
    TMain window(dialogs);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const auto runPlain = [&] {
        for (int i = 0; i < total; ++i)
            if (!ConvertSample(ToPath(sources[i]), ToPath(targets[i]))) {
                std::fprintf(stderr, "conversion failed: %s\n", LastError.c_str());
                std::exit(1);
            }
    };
    // The engine alone, with the loose-sample work of the command line's
    // default, and with the work the window hands it (which looks into each
    // source for a module first), as the window asks it (Ask, one job):
    // what the window adds is measured against the latter.
    const auto runEngine = [&](batch::ExistingTargets existing,
                               const batch::EntryWorkFactory& makeWork) {
        std::vector<batch::Entry> entries(sources.size());
        for (int i = 0; i < total; ++i)
            entries[static_cast<std::size_t>(i)].source = ToPath(sources[i]);
        batch::BatchOptions options;
        options.existing = existing;
        if (batch::RunBatch(entries, nullptr, options, {}, makeWork).converted != entries.size())
            std::exit(1);
    };
    const auto runBatch = [&] {
        runEngine(batch::ExistingTargets::Overwrite, batch::MakeSampleWork);
    };
    const auto runWindowsWork = [&] {
        runEngine(batch::ExistingTargets::Ask, batch::MakeWorkForSource);
    };
    // The longest gap between two ticks of a 10 ms timer on the window's
    // thread, over every Convert command run.
    qint64 longestGapNs = 0, longestGapCpuNs = 0;
    // The processor time of the window's thread alone over each Convert
    // command; the rest of the command's time is the worker's.
    std::vector<double> windowCpuTimes;
    const auto runCommand = [&] {
        const qint64 windowCpuAtStart = ThreadCpuNs();
        qint64 cpuAtTick = windowCpuAtStart;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 gap = sinceTick.nsecsElapsed();
            const qint64 cpu = ThreadCpuNs() - cpuAtTick;
            if (gap > 30'000'000 && std::getenv("ORVIK_BENCH_GAPS"))
                std::printf("  gap %.1f ms (%.1f ms of the thread's own processor time)%s\n",
                            gap / 1e6, cpu / 1e6, window.isRunning() ? "" : ", run over");
            if (gap > longestGapNs) {
                longestGapNs = gap;
                longestGapCpuNs = cpu;
            }
            sinceTick.restart();
            cpuAtTick = ThreadCpuNs();
        });
        ticker.start(10);
        sinceTick.start();
        window.ConvertCmdExecute();
        while (window.isRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ticker.stop();
        windowCpuTimes.push_back(double(ThreadCpuNs() - windowCpuAtStart) / 1e6);
        if (window.statusText() != QStringLiteral("%1 of %1 file(s) converted").arg(total)) {
            std::fprintf(stderr, "unexpected status: %s\n", qPrintable(window.statusText()));
            std::exit(1);
        }
    };

    // Wall time, and the processor time of this process alone (user and
    // system), which the rest of a busy machine disturbs far less.
    constexpr int kVariants = 4;
    std::vector<double> times[kVariants], cpuTimes[kVariants];
    // The three take turns at going first, so that none always meets the
    // file system just after the others' deletions.
    const std::function<void()> runs[kVariants] = {runPlain, runBatch, runWindowsWork, runCommand};
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < kVariants; ++k) {
            const int which = (round + k) % kVariants;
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
        std::printf("round %d: plain %.0f ms, engine %.0f ms, with the window's work %.0f ms,"
                    " Convert command %.0f ms\n",
                    round + 1, times[0].back(), times[1].back(), times[2].back(), times[3].back());
    }
    std::printf("platform %s, %d files of %d bytes%s, %d rounds\n",
                qPrintable(QGuiApplication::platformName()), count, static_cast<int>(sample.size()),
                bigMiB > 0 ? qPrintable(QStringLiteral(" and one of %1 MiB").arg(bigMiB)) : "",
                rounds);
    // The fastest round is the one least disturbed by the rest of the machine.
    const auto line = [&](const char* name, int which) {
        const double wall = Min(times[which]), wall0 = Min(times[0]);
        const double cpu = Median(cpuTimes[which]), cpu0 = Median(cpuTimes[0]);
        std::printf("%-16s wall fastest %6.0f ms (%5.1f us/file, %+5.1f %%)   "
                    "processor median %6.0f ms (%+5.1f %%)\n",
                    name, wall, 1000 * wall / total, 100 * (wall - wall0) / wall0, cpu,
                    100 * (cpu - cpu0) / cpu0);
    };
    line("plain loop", 0);
    line("batch engine", 1);
    line("  window's work", 2);
    line("Convert command", 3);
    const double windowCpu = Median(windowCpuTimes);
    std::printf("  of which the window's thread: processor median %6.0f ms (%5.1f us/file);"
                " the worker about %6.0f ms\n",
                windowCpu, 1000 * windowCpu / total, Median(cpuTimes[3]) - windowCpu);
    std::printf("longest gap between 10 ms ticks on the window's thread during Convert: %.1f ms"
                " (of which it ran %.1f ms itself)\n",
                longestGapNs / 1e6, longestGapCpuNs / 1e6);
    return 0;
}
