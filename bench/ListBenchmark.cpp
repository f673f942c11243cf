// What the UI thread spends when a list of 200,000 records changes as a
// whole: the model reset and the view's new layout, and a jump to the end.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/release/bin/pelodex_bench_list
#include "kit/ui/RecordListModel.h"
#include "kit/ui/RecordListView.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

void BM_ResetAndLayout(benchmark::State& state) {
    std::vector<QString> rows(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = QStringLiteral("%1  Staff member %2  2026-12-16 08:%3").arg(i).arg(i % 977).arg(i % 60);
    }
    kit::ui::RecordListModel model([&] { return static_cast<int>(rows.size()); },
                                   [&](int row, int role) -> QVariant {
                                       return role == Qt::DisplayRole ? QVariant(rows[row]) : QVariant();
                                   });
    kit::ui::RecordListView view;
    view.resize(1280, 720);
    view.setModel(&model);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        model.reset();
        view.doItemsLayout();
        view.scrollToBottom();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ResetAndLayout)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
