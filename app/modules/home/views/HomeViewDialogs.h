#pragma once

#include "app/modules/home/controllers/HomeDialogs.h"
#include "kit/ui/Dialog.h"
#include "kit/ui/Navigator.h"

namespace app {

// The home controller's dialogs as the application shows them: the date
// picker and the Assign staff dialog, modal over the window through the
// navigator (so "close the topmost dialog" reaches them).
class HomeViewDialogs : public HomeDialogs {
public:
    // The date field a date request comes from: the picker is named after it
    // and opens on the day it shows (today when it shows none). A day typed
    // into the field answers the request without a picker.
    struct DateField {
        QString name;
        QDate shown;
        std::optional<QDate> typed = std::nullopt;
    };

    explicit HomeViewDialogs(kit::ui::Navigator& navigator) : m_navigator(navigator) {}

    // The field the next date request comes from; one request takes it.
    void nextDateFrom(DateField field) { m_nextDate = std::move(field); }

    QCoro::Task<std::optional<QDate>> pickDate(DateRequest request) override;
    void openAssignStaff(HomeController& controller, int uid) override;
    void closeAssignStaff() override;
    bool isAssignStaffOpen() const override;
    QCoro::Task<bool> confirmLinks(QStringList pairs) override;
    QCoro::Task<bool> confirmMove(QString question) override;

private:
    kit::ui::Navigator& m_navigator;
    kit::ui::DialogRef m_assignStaff;
    kit::ui::DialogRef m_linkConfirmation;
    std::optional<DateField> m_nextDate;
};

} // namespace app
