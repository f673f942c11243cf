// The in/out classification of a month of punches: the indexed classification
// (app::classifyInOut) on 1,000,000 punches of 3,000 staff members, and, on a
// smaller month that the quadratic form can finish, the same input through a
// literal linear search of the staff-day records from their start, with the
// day written as text for every punch. Both must give the same result.
//
// A plain program: prints the figures and ends with a non-zero status when
// the indexed classification takes more than 0.5 s for the million punches or
// is less than 100 times faster than the linear search at equal size.
//
// Run it from a release build: build/release/bin/pelodex_bench_classify

#include "app/logic/InOutClassifier.h"
#include "kit/DateText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Terminal order: day by day, through the day's punch rounds, each round with
// the staff members in a shuffled order, so that staff members interleave.
std::vector<device::AttendanceLog> month(int staff, int days, std::size_t punches) {
    const std::size_t perStaffDay = std::max<std::size_t>(1, punches / (std::size_t(staff) * days));
    std::mt19937 random(42);
    std::vector<int> order(staff);
    for (int i = 0; i < staff; ++i) {
        order[i] = 1001 + i;
    }
    std::vector<QString> ids;
    for (int id : order) {
        ids.push_back(QString::number(id));
    }
    std::vector<device::AttendanceLog> list;
    list.reserve(punches);
    for (int day = 1; day <= days && list.size() < punches; ++day) {
        for (std::size_t round = 0; round < perStaffDay + 1 && list.size() < punches; ++round) {
            std::shuffle(ids.begin(), ids.end(), random);
            for (int i = 0; i < staff && list.size() < punches; ++i) {
                const int minutes = 7 * 60 + int(round) * 50 + int(random() % 40);
                device::AttendanceLog log;
                log.uid = static_cast<decltype(log.uid)>(i + 1);
                log.id = ids[i];
                log.timestamp = kit::LocalDateTime::fromFields(2025, 3, day, std::min(23, minutes / 60),
                                                               minutes % 60, int(random() % 60));
                list.push_back(std::move(log));
            }
        }
    }
    return list;
}

// The classification as a linear search of the records from their start.
std::vector<app::ValidatedAttendanceLog> linear(const std::vector<device::AttendanceLog>& punches) {
    std::vector<app::StaffDayLastInOut> staffDays;
    std::vector<app::ValidatedAttendanceLog> logs;
    for (const auto& p : punches) {
        const QString day = kit::DateText::format(p.timestamp, kit::DateText::dayPattern);
        const int64_t id = p.id.toLongLong();
        auto found = std::find_if(staffDays.begin(), staffDays.end(), [&](const app::StaffDayLastInOut& r) {
            return r.date == day && r.biometricEmployeeId == id;
        });
        if (found == staffDays.end()) {
            staffDays.push_back({day, id, false});
            logs.push_back({p.timestamp, id, false});
        } else {
            found->lastIsOut = !found->lastIsOut;
            logs.push_back({p.timestamp, id, found->lastIsOut});
        }
    }
    return logs;
}

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The best of `runs` runs, in processor time of this process (the machine
// may be shared; time spent waiting for the processor does not count).
template <typename F> double bestSeconds(int runs, F&& run) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double start = cpuSeconds();
        const auto wallStart = Clock::now();
        run();
        best = std::min(best, cpuSeconds() - start);
        std::printf("  run %d: %.3f s processor, %.3f s wall\n", i + 1, cpuSeconds() - start,
                    std::chrono::duration<double>(Clock::now() - wallStart).count());
    }
    return best;
}

} // namespace

int main() {
    bool ok = true;

    const auto large = month(3000, 31, 1'000'000);
    std::size_t sink = 0;
    const double fast = bestSeconds(5, [&] { sink += app::classifyInOut({}, large).size(); });
    std::printf("indexed, %zu punches, 3000 staff, 31 days: %.3f s (%.0f ns per punch)\n", large.size(), fast,
                fast * 1e9 / double(large.size()));
    if (fast > 0.5) {
        std::printf("FAIL: more than 0.5 s\n");
        ok = false;
    }

    // A month of 300 staff members: the same shape, a tenth of the records.
    const auto small = month(300, 31, 100'000);
    const double fastSmall = bestSeconds(3, [&] { sink += app::classifyInOut({}, small).size(); });
    std::vector<app::ValidatedAttendanceLog> slowResult;
    const double slowSmall = bestSeconds(1, [&] { slowResult = linear(small); });
    const double ratio = slowSmall / fastSmall;
    std::printf("equal size, %zu punches, 300 staff, 31 days: linear %.3f s, indexed %.4f s, ratio %.0fx\n",
                small.size(), slowSmall, fastSmall, ratio);
    if (slowResult != app::classifyInOut({}, small)) {
        std::printf("FAIL: the two classifications differ\n");
        ok = false;
    }
    if (ratio < 100) {
        std::printf("FAIL: less than 100 times faster\n");
        ok = false;
    }
    std::printf("%s (%zu)\n", ok ? "PASS" : "FAIL", sink);
    return ok ? 0 : 1;
}
