#pragma once

#include "app/data/Staff.h"
#include "app/logic/PunchQuery.h"
#include "kit/Clock.h"
#include "kit/LifeGuard.h"
#include "kit/LocalDateTime.h"
#include "kit/Observable.h"

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace app {

class HomeDialogs;

// The Attendances tab's filter row: the picked days with the texts of their
// fields, the picked staff member, and the line that says when the picks
// differ from what the list shows. Picking never rebuilds the list; the
// picks live in the query that every rebuild takes them from.
class HomeFilterForm {
public:
    HomeFilterForm(std::shared_ptr<kit::Clock> clock, HomeDialogs& dialogs);

    // The clock the form's days are reckoned by.
    const kit::Clock& clock() const { return *m_clock; }
    PunchQuery& query() { return m_query; }
    const PunchQuery& query() const { return m_query; }

    // The picked days, as local midnight of the first and the last one.
    std::optional<kit::LocalDateTime> fromDate() const;
    std::optional<kit::LocalDateTime> toDate() const;
    const std::optional<QString>& staffId() const { return m_query.picks().staffId; }
    const std::vector<QDate>& pickerDates() const { return m_pickerDates; }

    // The days of the clock's month, shown in both fields.
    void setCurrentMonth();
    // Picks these days (both ends given; otherwise nothing changes).
    void setDays(const DayRange& days);
    void chooseStaff(std::optional<QString> staffId) { m_query.setStaffId(std::move(staffId)); }
    // Opens the date picker on today for the from-day or the to-day; true
    // when a day was picked (the form has gone when false comes late).
    QCoro::Task<bool> dateSelector(bool isFromDate);

    // While the picks differ from what the list shows: what it shows, and
    // that Filter shows the picks.
    std::optional<QString> pendingNote(const std::vector<Staff>& staffs) const;

    kit::Observable<QString> fromDateText;
    kit::Observable<QString> toDateText;

private:
    std::shared_ptr<kit::Clock> m_clock;
    HomeDialogs& m_dialogs;
    PunchQuery m_query;
    std::vector<QDate> m_pickerDates;
    kit::LifeGuard m_guard;
};

} // namespace app
