/*
 * Keeps the days and staff member picked in the filter row and turns them into texts. A new day
 * goes into m_query first and then into its field's text, so the two stay in step. A day from the
 * dialog arrives after a wait, and the form may have gone by then. For the pending note the query
 * itself says whether the picks differ from what is shown.
 */
#include "HomeFilterForm.h"

#include "app/logic/AttendanceFilter.h"
#include "app/logic/DayRange.h"
#include "app/modules/home/controllers/HomeDialogs.h"
#include "kit/DateText.h"

namespace app {

HomeFilterForm::HomeFilterForm(std::shared_ptr<kit::Clock> clock, HomeDialogs& dialogs)
    : m_clock(std::move(clock)), m_dialogs(dialogs), m_pickerDates{m_clock->now().toLocalTime().date()} {}

void HomeFilterForm::setCurrentMonth() {
    setDays(DayRange::currentMonth(*m_clock));
}

void HomeFilterForm::setDays(const DayRange& days) {
    // A range with an open end is ignored as a whole, so neither the query nor a text changes by
    // half.
    if (!days.first || !days.last) {
        return;
    }
    m_query.setDays(days);
    fromDateText.set(kit::DateText::format(midnightOf(*days.first), kit::DateText::dayPattern));
    toDateText.set(kit::DateText::format(midnightOf(*days.last), kit::DateText::dayPattern));
}

std::optional<kit::LocalDateTime> HomeFilterForm::fromDate() const {
    const auto& first = m_query.picks().days.first;
    return first ? std::optional(midnightOf(*first)) : std::nullopt;
}

std::optional<kit::LocalDateTime> HomeFilterForm::toDate() const {
    const auto& last = m_query.picks().days.last;
    return last ? std::optional(midnightOf(*last)) : std::nullopt;
}

QCoro::Task<bool> HomeFilterForm::dateSelector(bool isFromDate) {
    auto alive = m_guard.token();
    const QDate today = m_clock->now().toLocalTime().date();
    // Today stands here until a day is picked. After a cancelled dialog it stays, while the query
    // and the texts keep the earlier day.
    m_pickerDates = {today};
    HomeDialogs::DateRequest request{today, QDate(1970, 1, 1), QDate(today.year() + 50, 1, 1), today};
    const std::optional<QDate> picked = co_await m_dialogs.pickDate(request);
    // alive is tested before anything else, since the members below may be touched only while the
    // form lives.
    if (!alive || !picked || !picked->isValid()) {
        co_return false;
    }
    m_pickerDates = {*picked};
    const QString text = kit::DateText::format(midnightOf(*picked), kit::DateText::pickedDayPattern);
    if (isFromDate) {
        m_query.setFromDay(*picked);
        fromDateText.set(text);
    } else {
        m_query.setToDay(*picked);
        toDateText.set(text);
    }
    co_return true;
}

std::optional<QString> HomeFilterForm::pendingNote(const std::vector<Staff>& staffs) const {
    const std::optional<PunchPicks>& shown = m_query.shown();
    if (!m_query.isPending() || !shown) {
        return std::nullopt;
    }
    const auto day = [](const std::optional<QDate>& d) {
        return d ? kit::DateText::format(midnightOf(*d), kit::DateText::dayPattern) : QStringLiteral("…");
    };
    QString who = QStringLiteral("all staff");
    // The staff member may be absent from the list or have no name; the note then says "one staff
    // member" rather than show an id.
    if (shown->staffId) {
        const Staff* staff = findStaffById(staffs, *shown->staffId);
        who =
            staff && staff->name ? QString::fromStdString(*staff->name) : QStringLiteral("one staff member");
    }
    return QStringLiteral("The list shows %1 to %2, %3. Press Filter to show your picks.")
        .arg(day(shown->days.first), day(shown->days.last), who);
}

} // namespace app
