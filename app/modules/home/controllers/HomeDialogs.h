#pragma once

#include <QCoroTask>
#include <QDate>
#include <QStringList>
#include <optional>

namespace app {

class HomeController;

// The dialogs the home controller opens, kept behind an interface so that
// the controller holds no widget: the screens' implementation opens them over
// the window (HomeViewDialogs), a test answers them itself.
class HomeDialogs {
public:
    struct DateRequest {
        QDate initial; // shown selected when the picker opens
        QDate first;   // first selectable day
        QDate last;    // last selectable day
        QDate today;   // marked as today
    };

    virtual ~HomeDialogs() = default;

    // Opens the date picker and gives the confirmed day, or nothing when it
    // was cancelled or closed.
    virtual QCoro::Task<std::optional<QDate>> pickDate(DateRequest request) = 0;

    // Opens the Assign staff dialog for the terminal user `uid`; it reads and
    // changes the controller's `assignStaffId` and runs its `assignStaff`.
    virtual void openAssignStaff(HomeController& controller, int uid) = 0;
    // Closes the Assign staff dialog while it is open; otherwise nothing.
    virtual void closeAssignStaff() = 0;
    virtual bool isAssignStaffOpen() const = 0;

    // Asks once before the suggested links are made, listing every pair;
    // true when the administrator confirmed.
    virtual QCoro::Task<bool> confirmLinks(QStringList pairs) = 0;

    // Asks `question` before a link is moved from one terminal user to
    // another; true only for the administrator's yes (No is the default).
    virtual QCoro::Task<bool> confirmMove(QString question) = 0;
};

} // namespace app
