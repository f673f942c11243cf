#pragma once

#include "app/logic/WorkDay.h"
#include "kit/Clock.h"
#include "kit/LocalDateTime.h"

#include <QDate>
#include <optional>

namespace app {

// A range of whole days on the terminal's wall clock: from 00:00 of the first
// day up to, not including, 00:00 of the day after the last one (with a work
// day that starts later, from that time on the first day to that time on the
// day after the last one). A punch
// belongs to the range by its calendar day alone, so ranges that meet (months,
// weeks) take every punch exactly once in every time zone: a day of 23 or 25
// hours is still one day, and a punch at 00:00:00 starts its day.
//
// A missing end leaves that side open; a first day after the last one holds
// nothing.
struct DayRange {
    std::optional<QDate> first;
    std::optional<QDate> last;

    // The month of `day`: its first day to its last (31 December in
    // December, 29 February in a leap February).
    static DayRange monthOf(const QDate& day);
    // The month of the clock's current local date.
    static DayRange currentMonth(const kit::Clock& clock);

    bool contains(const QDate& day) const;
    bool contains(const kit::LocalDateTime& when) const { return when.isValid() && contains(when.date()); }
    // A punch by its work day: the range's days are work days that start at
    // the day start (WorkDay).
    bool contains(const kit::LocalDateTime& when, const WorkDay& workDay) const {
        return when.isValid() && contains(workDay.of(when));
    }
    // True when no day can fall in the range.
    bool isEmpty() const { return first && last && *first > *last; }
    // True when some day falls in both ranges.
    bool overlaps(const DayRange& other) const;

    friend bool operator==(const DayRange&, const DayRange&) = default;
};

// Local midnight of `day`, as the screens hand the range on.
kit::LocalDateTime midnightOf(const QDate& day);

} // namespace app
