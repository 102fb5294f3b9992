// Replacing the file list with many paths, sorting it again and adding dropped
// paths to it, at sizes up to two hundred thousand entries. Run by hand:
//   QT_QPA_PLATFORM=offscreen build-ui/tests/ui/BenchFileList
#include "FileListBox.h"
#include "FileListModel.h"
#include "ImageList.h"

#include <QApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// Paths in no particular order, in mixed case, as an open dialog of a big
// sample folder tree would return them.
QStringList MakePaths(int count, quint32 seed = 42) {
    QRandomGenerator random(seed);
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        paths << QStringLiteral("/home/user/Samples/Pack%1/%2Sample_%3.its")
                     .arg(random.bounded(100))
                     .arg(random.bounded(2) ? "Kick" : "snare")
                     .arg(random.generate(), 8, 16, QChar('0'));
    }
    return paths;
}

void ReplaceAllModel(benchmark::State& state) {
    const QStringList paths = MakePaths(static_cast<int>(state.range(0)));
    FileListModel model;
    for (auto _ : state)
        model.replaceAll(paths);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReplaceAllModel)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

// The whole command as the user sees it: the list is shown and laid out again.
void ReplaceAllShownList(benchmark::State& state) {
    const QStringList paths = MakePaths(static_cast<int>(state.range(0)));
    ImageList images;
    FileListBox box(images);
    box.resize(480, 200);
    box.show();
    for (auto _ : state) {
        box.replaceAll(paths);
        box.setSelectedIndex(box.count() / 2);
        QApplication::processEvents();
        box.repaint();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReplaceAllShownList)->Arg(100000)->Unit(benchmark::kMillisecond);

void ResortShownList(benchmark::State& state) {
    const QStringList paths = MakePaths(static_cast<int>(state.range(0)));
    ImageList images;
    FileListBox box(images);
    box.resize(480, 200);
    box.replaceAll(paths);
    box.show();
    for (auto _ : state) {
        box.setTextAt(0, QStringLiteral("Invalid sample format - ") + box.textAt(0));
        box.resort();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ResortShownList)->Arg(100000)->Unit(benchmark::kMillisecond);

// A drop of new paths onto a shown list: random paths land all over the list,
// the worst case for inserting them in blocks.
void AddPathsShownList(benchmark::State& state) {
    const QStringList listed = MakePaths(100000);
    const QStringList dropped = MakePaths(static_cast<int>(state.range(0)), 7);
    ImageList images;
    FileListBox box(images);
    box.resize(480, 200);
    box.show();
    for (auto _ : state) {
        state.PauseTiming();
        box.replaceAll(listed);
        box.setSelectedIndex(box.count() / 2);
        QApplication::processEvents();
        state.ResumeTiming();
        box.addPaths(dropped);
        QApplication::processEvents();
        box.repaint();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AddPathsShownList)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
