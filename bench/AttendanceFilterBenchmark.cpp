// The date-and-link filter and the staff filter over 200,000 punches of
// 3,000 staff members, and the list model over 200,000 rows.
#include "app/logic/AttendanceFilter.h"
#include "kit/ui/RecordListModel.h"
#include "kit/ui/RecordListView.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr int kPunches = 200000;
constexpr int kStaff = 3000;

// Built on the first call and shared by the benchmarks. Index i gets biometric id i + 1 unless i
// ends in 9, so the ids 10, 20 and so on up to 3000 are absent and 2,700 of the 3,000 members are
// linked.
const std::vector<app::Staff>& staffs() {
    static const std::vector<app::Staff> list = [] {
        std::vector<app::Staff> out;
        for (int i = 0; i < kStaff; ++i) {
            // One in ten has no biometric id yet.
            out.push_back({5000 + i, "Staff " + std::to_string(i),
                           i % 10 == 9 ? std::nullopt : std::optional<std::int64_t>(i + 1)});
        }
        return out;
    }();
    return list;
}

// Punches over three months (January to March 2025), in time order, of
// 3,300 user numbers (some unlinked).
const std::vector<device::AttendanceLog>& punches() {
    static const std::vector<device::AttendanceLog> list = [] {
        // The fixed seed gives the same punches in every run, which keeps the figures comparable.
        std::mt19937 random(7);
        std::vector<device::AttendanceLog> out;
        out.reserve(kPunches);
        // 31 + 28 + 31 days, so the last possible second falls on 31 March.
        const qint64 span = 90LL * 24 * 3600;
        std::vector<qint64> seconds(kPunches);
        for (auto& s : seconds) {
            s = random() % span;
        }
        std::sort(seconds.begin(), seconds.end());
        // UTC has no clock changes, so adding seconds can't skip or repeat an hour of the day.
        const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < kPunches; ++i) {
            const QDateTime t = start.addSecs(seconds[i]);
            device::AttendanceLog log;
            const int user = 1 + static_cast<int>(random() % 3300);
            log.uid = user;
            log.id = QString::number(user);
            log.timestamp =
                kit::LocalDateTime::fromFields(t.date().year(), t.date().month(), t.date().day(),
                                               t.time().hour(), t.time().minute(), t.time().second());
            out.push_back(log);
        }
        return out;
    }();
    return list;
}

void dateAndLink(benchmark::State& state) {
    // Built outside the timed loop, so only the filter itself is measured.
    const auto linked = app::linkedEmployeeIds(staffs());
    const auto& all = punches();
    // The whole range (every punch compared), then one month.
    const app::DayRange days = state.range(0) ? app::DayRange{QDate(2025, 3, 1), QDate(2025, 3, 31)}
                                              : app::DayRange{QDate(2024, 12, 1), QDate(2025, 4, 30)};
    std::size_t kept = 0;
    for (auto _ : state) {
        const auto passed = app::filterByDateAndLink(all, days, linked);
        kept = passed.size();
        // Keeps the compiler from dropping the filter because its result is otherwise unused.
        benchmark::DoNotOptimize(passed.data());
    }
    state.counters["kept"] = static_cast<double>(kept);
}
// Arg(0) selects the wide range and Arg(1) March, as state.range(0) is read above.
BENCHMARK(dateAndLink)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void staffFilter(benchmark::State& state) {
    const auto& all = punches();
    // Index 6 has biometric id 7. An index ending in 9 would give a member without an id and so a
    // different case. With 3,300 user numbers drawn evenly, about 60 of the punches belong to one
    // user.
    const app::Staff& staff = staffs()[6];
    std::size_t kept = 0;
    for (auto _ : state) {
        const auto passed = app::filterByStaff(all, staff);
        kept = passed.size();
        benchmark::DoNotOptimize(passed.data());
    }
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(staffFilter)->Unit(benchmark::kMillisecond);

// Resetting the model of a shown list of 200,000 rows (uniform heights).
void modelReset(benchmark::State& state) {
    // The model's callbacks refer to this static list, which outlives both the model and the view.
    const auto& all = punches();
    kit::ui::RecordListModel model([&] { return static_cast<int>(all.size()); },
                                   [&](int row, int role) -> QVariant {
                                       if (role != Qt::DisplayRole) {
                                           return {};
                                       }
                                       return all[static_cast<std::size_t>(row)].id;
                                   });
    kit::ui::RecordListView view;
    view.resize(1200, 600);
    view.setModel(&model);
    // Showing the view and handling its events here keeps the first layout out of the timed loop.
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        model.reset();
        QApplication::processEvents(); // the view lays out and paints
    }
}
BENCHMARK(modelReset)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, which picks its platform then. A platform
    // already named in the environment is kept; otherwise the run needs no display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Fills the static list now, so that the first benchmark to ask finds it ready.
    punches();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
