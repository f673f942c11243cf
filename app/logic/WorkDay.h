#pragma once

#include "kit/LocalDateTime.h"

#include <QDate>
#include <QString>
#include <optional>

namespace app {

// Where one work day ends and the next begins, one boundary for the whole
// site: a punch at wall-clock time t belongs to the work day of t minus the
// day start. With "04:00" a punch at 03:59:59 belongs to the day before and
// one at 04:00:00 to its own date, so an evening shift from 18:00 to 02:00 is
// one work day. The day start is read on the wall clock, as the terminal
// stamps its punches: every punch belongs to exactly one work day, also on
// the days the clock is changed (an hour that happens twice falls on one day,
// an hour that is skipped holds no punch), so ranges of work days that meet
// still take every punch exactly once. "00:00" (the default) makes work days
// calendar days.
struct WorkDay {
    int startMinute = 0; // minutes after midnight, 0 to 1439

    // "HH:MM", 00:00 to 23:59, two digits each; spaces around it ignored.
    static std::optional<WorkDay> fromText(const QString& text);
    QString text() const;

    // The work day of a punch; an invalid time has none.
    QDate of(const kit::LocalDateTime& when) const;
    // The same as a Julian day number, without building a date.
    int64_t julianDayOf(const kit::LocalDateTime& when) const;

    friend bool operator==(const WorkDay&, const WorkDay&) = default;
};

} // namespace app
