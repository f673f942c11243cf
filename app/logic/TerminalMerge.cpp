/*
 * Merges the punch tables of several terminals by repeatedly taking the earliest of their next
 * unread punches. A cursor per table remembers how far it has been read, and a short list holds
 * the punches kept for the second in hand. A punch whose user is already in that list from another
 * terminal is counted as a duplicate; the others are recorded as terminal and row.
 */
#include "TerminalMerge.h"

#include <algorithm>

namespace app {
namespace {

// The second a punch was made in (terminals write whole seconds; anything
// finer does not tell two punches apart).
kit::LocalDateTime secondOf(const kit::LocalDateTime& when) {
    if (when.microsecond() == 0) {
        return when;
    }
    return kit::LocalDateTime::fromFields(when.year(), when.month(), when.day(), when.hour(), when.minute(),
                                          when.second());
}

} // namespace

MergedPunches mergeTerminalPunches(const std::vector<std::vector<device::AttendanceLog>>& tables) {
    struct Cursor {
        const std::vector<device::AttendanceLog>* table;
        std::size_t next = 0;

        bool done() const { return next >= table->size(); }
        std::uint32_t row() const { return std::uint32_t(next); }
        const device::AttendanceLog& punch() const { return (*table)[next]; }
    };
    std::vector<Cursor> cursors;
    std::size_t total = 0;
    cursors.reserve(tables.size());
    for (const auto& table : tables) {
        cursors.push_back({&table});
        total += table.size();
    }

    MergedPunches merged;
    merged.order.reserve(total);
    // The punches of the second being merged: user id and terminal.
    struct Seen {
        // Points into the caller's tables, which stay unchanged during the merge, so no id is
        // copied.
        const QString* id;
        std::uint32_t terminal;
    };
    std::vector<Seen> second;
    kit::LocalDateTime current;
    while (true) {
        // The earliest head; the first terminal wins a tie.
        std::size_t pick = cursors.size();
        // The strict comparison keeps the lower terminal on equal times; no pick at all means
        // every table is used up.
        for (std::size_t t = 0; t < cursors.size(); ++t) {
            if (!cursors[t].done() &&
                (pick == cursors.size() || cursors[t].punch().timestamp < cursors[pick].punch().timestamp)) {
                pick = t;
            }
        }
        if (pick == cursors.size()) {
            break;
        }
        Cursor& cursor = cursors[pick];
        const device::AttendanceLog& punch = cursor.punch();
        const auto terminal = static_cast<std::uint32_t>(pick);
        const kit::LocalDateTime at = secondOf(punch.timestamp);
        // An empty list marks the first punch, when `current` holds no real second yet.
        if (at != current || second.empty()) {
            current = at;
            second.clear();
        }
        // If terminals 0 and 1 both hold user 7 at 08:00:05, terminal 0 is picked first and kept,
        // and terminal 1's punch only raises the count. A repeat from terminal 0 itself would be
        // kept.
        const bool elsewhere = std::any_of(second.begin(), second.end(), [&](const Seen& seen) {
            return seen.terminal != terminal && *seen.id == punch.id;
        });
        if (elsewhere) {
            ++merged.duplicates;
        } else {
            second.push_back({&punch.id, terminal});
            merged.order.push_back({terminal, cursor.row()});
        }
        ++cursor.next;
    }
    return merged;
}

} // namespace app
