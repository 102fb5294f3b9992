// A whole library in the window: a folder tree of many small samples added
// with Add Folder (as a drop of the folder is), then converted with Convert.
// A 10 ms timer on the window's thread notes the longest gap between two of
// its ticks during each: how long the window went without handling its
// events, and how much of it the thread itself ran (the rest it waited for
// a processor or a lock) (ORVIK_BENCH_GAPS=1 prints every gap over 30 ms). Peak memory is the
// process's VmHWM.
//
//   window_library [FILES] [DIR] [convert|list]
//       (defaults: 200000 files, $TMPDIR/orvik-library, convert)
//
// The tree is 400 folders three deep, FILES / 400 samples of 1 KiB in each;
// it is made once and kept in DIR for later runs (WAVE files of an earlier
// run are removed first). One measurement per process, so that the peak is
// this run's: repeat the command for the spread. Run it on a real or virtual
// display (xvfb-run -a) so the window is painted as a user's is, or with
// QT_QPA_PLATFORM=offscreen.

#include "BenchDialogs.h"
#include "FileListBox.h"
#include "TMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// An 8-bit Impulse Tracker sample of `bytes` bytes in all.
std::string SampleFile(int bytes) {
    std::string b(80, '\0');
    std::memcpy(b.data(), "IMPS", 4);
    b[18] = 0x01; // has data, 8-bit
    b[46] = 0x01; // signed
    const unsigned rate = 22050;
    for (int i = 0; i < 4; ++i)
        b[static_cast<size_t>(60 + i)] = static_cast<char>(rate >> (8 * i));
    for (int i = 80; i < bytes; ++i)
        b.push_back(static_cast<char>(i * 7));
    return b;
}

// Makes the tree unless it is there; removes the WAVE files of earlier runs.
bool PrepareTree(const fs::path& root, int files) {
    const fs::path done = root / (".complete-" + std::to_string(files));
    if (!fs::exists(done)) {
        fs::remove_all(root);
        const std::string sample = SampleFile(1024);
        int made = 0;
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 10; ++b)
                for (int c = 0; c < 10; ++c) {
                    const int folder = (a * 10 + b) * 10 + c;
                    const int here = files / 400 + (folder < files % 400 ? 1 : 0);
                    const fs::path dir = root / ("Pack" + std::to_string(a)) /
                                         ("Set " + std::to_string(b)) /
                                         ("kit_" + std::to_string(c));
                    fs::create_directories(dir);
                    for (int i = 0; i < here; ++i, ++made) {
                        std::ofstream out(dir / ("Sample" + std::to_string(i) + ".its"),
                                          std::ios::binary);
                        out.write(sample.data(), static_cast<std::streamsize>(sample.size()));
                        if (!out)
                            return false;
                    }
                }
        std::ofstream(done).put('\n');
        std::printf("made %d files in %s\n", made, root.c_str());
    }
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.path().extension() == ".wav")
            fs::remove(item.path());
    }
    return true;
}

// Processor time of the calling thread, in ns: what the window's thread
// spent itself, apart from waiting for a processor on a busy machine.
qint64 ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

long PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// The longest gap between ticks of a 10 ms timer on the window's thread
// while it is started.
class GapMeter {
public:
    GapMeter() {
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 gap = m_sinceTick.nsecsElapsed();
            const qint64 cpu = ThreadCpuNs() - m_cpuAtTick;
            if (gap > 30'000'000 && std::getenv("ORVIK_BENCH_GAPS"))
                std::printf("  gap %.1f ms (%.1f ms of the thread's own processor time)\n",
                            double(gap) / 1e6, double(cpu) / 1e6);
            if (gap > m_longest) {
                m_longest = gap;
                m_longestCpu = cpu;
            }
            m_sinceTick.restart();
            m_cpuAtTick = ThreadCpuNs();
        });
    }
    void start() {
        m_longest = 0;
        m_cpuAtTick = ThreadCpuNs();
        m_ticker.start(10);
        m_sinceTick.start();
    }
    // The longest gap, and the processor time the thread itself used in it.
    QString stop() {
        m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed());
        m_ticker.stop();
        return QStringLiteral("%1 ms (of which it ran %2 ms itself)")
            .arg(double(m_longest) / 1e6, 0, 'f', 1)
            .arg(double(m_longestCpu) / 1e6, 0, 'f', 1);
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0, m_longestCpu = 0, m_cpuAtTick = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0); // gaps and lines in the order they happen
    const int files = argc > 1 ? std::atoi(argv[1]) : 200000;
    const fs::path root =
        argc > 2 ? fs::path(argv[2]) : fs::path(QDir::tempPath().toStdString()) / "orvik-library";
    const bool convert = argc <= 3 || std::strcmp(argv[3], "list") != 0;
    if (files < 400 || !PrepareTree(root, files))
        return 1;

    BenchDialogs dialogs("window_library", QString::fromStdString(root.string()));
    TMain window(dialogs);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const long rssBefore = PeakRssKiB();

    GapMeter gaps;
    QElapsedTimer clock;
    gaps.start();
    clock.start();
    window.AddFolderCmdExecute();
    while (window.fileList()->count() < files || window.statusText().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // Listed: the rows are there and painted.
    window.fileList()->repaint();
    const double listMs = double(clock.nsecsElapsed()) / 1e6;
    const QString listGap = gaps.stop();
    const long rssListed = PeakRssKiB();
    std::printf("platform %s, %d files\n", qPrintable(QGuiApplication::platformName()), files);
    std::printf("listed %d in %.0f ms, longest gap %s, status \"%s\", peak RSS %ld MiB "
                "(%ld MiB before)\n",
                window.fileList()->count(), listMs, qPrintable(listGap),
                qPrintable(window.statusText()), rssListed / 1024, rssBefore / 1024);
    const auto listBytes = [&] {
        const double bytes = double(window.fileList()->entries()->memoryUsed());
        return QStringLiteral("the list holds %1 MiB, %2 bytes per entry")
            .arg(bytes / 1048576, 0, 'f', 1)
            .arg(bytes / files, 0, 'f', 0);
    };
    std::printf("  %s\n", qPrintable(listBytes()));
    if (window.fileList()->count() != files)
        return 1;
    if (!convert)
        return 0;

    gaps.start();
    clock.start();
    window.ConvertCmdExecute();
    while (window.isRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double convertMs = double(clock.nsecsElapsed()) / 1e6;
    const QString convertGap = gaps.stop();
    std::printf("converted in %.0f ms, longest gap %s, status \"%s\", peak RSS %ld MiB\n",
                convertMs, qPrintable(convertGap), qPrintable(window.statusText()),
                PeakRssKiB() / 1024);
    std::printf("  %s\n", qPrintable(listBytes()));
    return window.statusText() == QStringLiteral("%1 of %1 file(s) converted").arg(files) ? 0 : 1;
}
