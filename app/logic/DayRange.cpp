/*
 * Computes month ranges and tests day ranges for membership and overlap; a missing end never
 * excludes a day.
 */
#include "DayRange.h"

#include <algorithm>

namespace app {

DayRange DayRange::monthOf(const QDate& day) {
    const QDate first(day.year(), day.month(), 1);
    // Stepping back from the next month's first day gives the right length: February in a leap
    // year goes through 1 March to the 29th.
    return {first, first.addMonths(1).addDays(-1)};
}

DayRange DayRange::currentMonth(const kit::Clock& clock) {
    return monthOf(clock.now().toLocalTime().date());
}

bool DayRange::contains(const QDate& day) const {
    // Without this test a range open on both sides would accept an invalid date.
    if (!day.isValid()) {
        return false;
    }
    return (!first || *first <= day) && (!last || day <= *last);
}

bool DayRange::overlaps(const DayRange& other) const {
    // A reversed range must be refused here: 10 to 5 against 1 to 31 would pass both comparisons
    // below.
    if (isEmpty() || other.isEmpty()) {
        return false;
    }
    // Two ranges share a day unless one ends before the other starts.
    const bool thisEndsFirst = last && other.first && *last < *other.first;
    const bool otherEndsFirst = other.last && first && *other.last < *first;
    return !thisEndsFirst && !otherEndsFirst;
}

kit::LocalDateTime midnightOf(const QDate& day) {
    return kit::LocalDateTime::fromFields(day.year(), day.month(), day.day());
}

} // namespace app
