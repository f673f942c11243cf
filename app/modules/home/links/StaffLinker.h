#pragma once

#include "app/logic/LinkSuggestions.h"
#include "kit/LifeGuard.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kit {
class Notifier;
}

namespace app {

class AttendanceService;
class HomeDialogs;
class StaffDirectory;

// Links terminal users to staff members: the suggestions by name, the Assign
// staff dialog's Assign, and "Link suggested". Right before linking it reads
// the staff list again and checks each pair against it, so a decision taken
// on a stale list is never sent: a staff member linked to another terminal
// user is moved only after the administrator's yes, and a suggestion whose
// staff member or terminal user was linked meanwhile is left out, never
// moved. After linking it reads the list again, so that everything shows
// what the server holds. It says every outcome in a notification.
class StaffLinker {
public:
    struct Hooks {
        // Marks the screen busy while the result lives.
        std::function<std::shared_ptr<void>()> busy;
        // The directory's list changed (suggestions are already updated).
        std::function<void()> staffChanged;
    };

    StaffLinker(AttendanceService& api, StaffDirectory& directory, HomeDialogs& dialogs,
                kit::Notifier& notifier, Hooks hooks);

    // After the terminal's users or the staff list changed.
    void updateSuggestions(const std::vector<device::UserInfo>& users);
    const std::vector<LinkSuggestion>& suggestions() const { return m_suggestions; }
    const LinkSuggestion* suggestionFor(std::int64_t uid) const;

    // Links terminal user `uid` to staff member `staffId`; true when the
    // link is made (the server's list says so). Every wait ends quietly
    // once `caller` has gone.
    QCoro::Task<bool> assign(int uid, QString staffId, kit::LifeGuard::Token caller);
    // Links every suggested pair after one confirmation that lists them all;
    // true when it went on past the confirmation (the staff list read again).
    QCoro::Task<bool> linkSuggested(kit::LifeGuard::Token caller);

    // What the Assign staff dialog for `uid` opens on: only this user's own
    // staff member (the last of them), never an earlier dialog's choice, so
    // that Enter cannot move another link; else the suggestion by name.
    struct Preselection {
        std::optional<QString> staffId;
        bool suggested = false;
    };
    Preselection preselection(int uid) const;

    // Reads the staff list again; says why with `failurePrefix` and gives
    // false when it cannot (the list stays as it was).
    QCoro::Task<bool> reread(kit::LifeGuard::Token caller, QString failurePrefix);

    // "Move Mei Chen from Employee ID 8 to Employee ID 25?"
    static QString moveQuestion(const QString& staffName, std::int64_t from, std::int64_t to);

private:
    AttendanceService& m_api;
    StaffDirectory& m_directory;
    HomeDialogs& m_dialogs;
    kit::Notifier& m_notifier;
    Hooks m_hooks;
    std::vector<LinkSuggestion> m_suggestions;
    std::unordered_map<int, QString> m_userNames; // of the suggested users
};

} // namespace app
