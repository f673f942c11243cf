#pragma once

#include "app/data/Staff.h"
#include "app/logic/AttendanceFilter.h"
#include "app/logic/LinkSuggestions.h"
#include "app/logic/PunchQuery.h"
#include "app/modules/home/controllers/HomeDialogs.h"
#include "app/modules/home/links/StaffDirectory.h"
#include "app/modules/home/links/StaffLinker.h"
#include "app/modules/home/list/HomeFilterForm.h"
#include "app/modules/home/list/PunchListBuilder.h"
#include "app/modules/home/list/SyncHandoff.h"
#include "app/modules/home/terminal/TerminalConnection.h"
#include "app/modules/home/terminal/TerminalTables.h"
#include "app/routes/AppPages.h"
#include "device/TerminalReader.h"
#include "device/model/AttendanceLog.h"
#include "device/model/UserInfo.h"
#include "kit/Clock.h"
#include "kit/Controller.h"
#include "kit/LocalDateTime.h"
#include "kit/Notifier.h"
#include "kit/Observable.h"
#include "kit/RouteStack.h"

#include <QDate>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace app {

class AttendanceService;
class SyncCorrections;
class LocalStorageService;

// What the home controller takes from its surroundings besides its services.
struct HomeEnvironment {
    std::shared_ptr<kit::Clock> clock = kit::Clock::system();
    HomeSessionFactory sessionFactory; // empty: real sessions
    // Punches gone through per turn of the event loop while the list is rebuilt.
    std::size_t filterPortion = PunchListBuilder::kDefaultPortion;
};

// The administrator's workspace: the terminal's users and their links to the
// company's staff, the punches narrowed to a range of days and optionally to
// one staff member, and the way to the sync screen.
//
// It only wires its parts to the screen: the terminal session and its reads
// (TerminalConnection), the tables read (TerminalTables), the staff list and
// its links (StaffDirectory, StaffLinker), the filter row (HomeFilterForm)
// and the punch list, built in portions for the current picks on every path
// (PunchListBuilder); the sync screen always gets the current picks' list.
// Leaving the screen or signing out cancels a running read; nothing of the
// discarded screen is touched afterwards. Failures are said in notifications,
// and a list whose read failed says so instead of claiming to be empty.
class HomeController : public kit::Controller {
    Q_OBJECT
public:
    using SessionFactory = HomeSessionFactory;
    using Options = HomeEnvironment;
    using ReadState = TerminalTables::ReadState;

    static inline const QString kDefaultIpAddress = TerminalSettings::kDefaultIpAddress;
    static inline const QString kDefaultPort = TerminalSettings::kDefaultPort;
    static constexpr std::chrono::milliseconds kConnectTimeout = TerminalConnection::kConnectTimeout;
    static constexpr std::size_t kFilterPortion = PunchListBuilder::kDefaultPortion;

    static inline const QString kUserGroup = QStringLiteral("user");
    static inline const QString kAttendancesGroup = QStringLiteral("filtered-attendances");
    static inline const QString kStaffFilterGroup = QStringLiteral("staff-filter");
    static inline const QString kStaffSelectGroup = QStringLiteral("staff-select");
    // The progress of the running read (beside the busy flag's groups).
    static inline const QString kProgressGroup = QStringLiteral("read-progress");
    // The line that says when the picks differ from what the list shows.
    static inline const QString kQueryGroup = QStringLiteral("query");

    HomeController(AttendanceService& attendanceService, LocalStorageService& store, kit::RouteStack& routes,
                   kit::Notifier& notifier, HomeDialogs& dialogs, Options options = {});
    ~HomeController() override { onClose(); }

    QCoro::Task<> onInit() override;
    void onClose() override { m_connection.cancelReads(); }

    // Opens a new session with the stored settings (also from Broken).
    QCoro::Task<> connectFp();
    // Closes the session; a broken one is dropped without a word.
    QCoro::Task<> disconnectFp();
    // Read their table once; from Broken they connect again first.
    QCoro::Task<> getUserData();
    QCoro::Task<> getAttendancesData();
    QCoro::Task<> filterAttendances();
    QCoro::Task<> resetFilter();
    // Picks `days` (the staff filter stays) and filters: the offer of an
    // empty list ("Show December 2026").
    QCoro::Task<> showDays(DayRange days);
    QCoro::Task<> dateSelector(bool isFromDate = false);
    bool checkStaffLinked(std::int64_t uid) const { return linkedStaff(uid) != nullptr; }
    void assignStaffDialog(int uid);
    QCoro::Task<> assignStaff(int uid, std::optional<QString> staffId);
    // Starts openSync() (the Sync button).
    void goToSync() { launch(openSync(), QStringLiteral("openSync")); }
    // Opens the sync screen with the list of the current picks, after the
    // running rebuild (or a new one, when the picks moved on) has ended.
    QCoro::Task<> openSync();
    QCoro::Task<> logOut();
    // Reads the staff list and, while connected, the terminal's users and
    // punches again (F5), with the progress and Cancel of the first read; the
    // lists stay as they were when it fails or is cancelled. From Broken, or
    // when the settings name another terminal, it connects first.
    QCoro::Task<> reloadTerminal();
    // Links every suggested pair after one confirmation that lists them all.
    QCoro::Task<> linkSuggested();

    // Beyond the operations above: what the screen's other controls do.
    void goToSettings() { m_routes.push(AppPages::kSetting); }
    void cancelRead() { m_connection.cancelReads(); }
    // The tab row: a tab tapped while connected (or broken) reads its table;
    // while not connected it says "Connect first" at the bottom of the window.
    void tabTapped(int tab);
    void chooseFilterStaff(const QString& staffId) {
        m_form.chooseStaff(staffId);
        update({kStaffFilterGroup, kQueryGroup});
    }
    void chooseAssignStaff(const QString& staffId);

    // The first staff member linked to terminal user `uid`, for the rows.
    const Staff* linkedStaff(std::int64_t uid) const { return m_directory.linkedTo(uid); }
    // The staff member proposed for an unlinked terminal user by name.
    const LinkSuggestion* suggestionFor(std::int64_t uid) const { return m_linker.suggestionFor(uid); }
    const std::vector<LinkSuggestion>& suggestions() const { return m_linker.suggestions(); }
    const StaffDirectory& staffDirectory() const { return m_directory; }
    // True while the Assign staff dialog's choice is the suggestion.
    bool assignStaffIsSuggested() const { return m_assignSuggested; }
    // The first terminal user whose uid is `uid`.
    const device::UserInfo* userByUid(std::int64_t uid) const { return m_tables.userByUid(uid); }

    // State, read by the screen.
    std::optional<QString> ipAddress() const { return m_connection.settings().ipAddress; }
    std::optional<QString> port() const { return m_connection.settings().port; }
    bool useTcp() const { return m_connection.settings().useTcp; }
    device::ZKTeco* zkTeco() const { return m_connection.session(); }
    TerminalConnection::State connectionState() const { return m_connection.state(); }
    bool isConnected() const { return m_connection.isConnected(); }
    bool isConnecting() const { return connectionState() == TerminalConnection::State::Connecting; }
    // The session failed: shown as not connected; a press or F5 connects again.
    bool isBroken() const { return connectionState() == TerminalConnection::State::Broken; }
    // The pattern of the rows' times, as the settings chose (Settings).
    QString timePattern() const;
    // What an empty list says: why it is empty ("No users found" only after
    // a read that found none).
    QString usersEmptyText() const;
    QString attendancesEmptyText() const;
    const std::vector<device::UserInfo>& users() const { return *m_tables.users(); }
    const std::vector<device::AttendanceLog>& allAttendances() const { return *m_tables.punches(); }
    const PunchSubset& filteredAttendances() const { return *m_list.list(); }
    // The list as last built with its count and the latest month of the
    // staff filter's punches, from the same pass.
    std::shared_ptr<const PunchListBuilder::Snapshot> listSnapshot() const { return m_list.snapshot(); }
    // The stored day start, read at every build of the list: a change made
    // on the settings screen applies from the next build.
    WorkDay dayStart() const;
    const std::vector<Staff>& staffs() const { return m_directory.staffs(); }
    const std::optional<QString>& assignStaffId() const { return m_assignStaffId; }
    // The picked days, as local midnight of the first and the last one.
    std::optional<kit::LocalDateTime> fromDate() const { return m_form.fromDate(); }
    std::optional<kit::LocalDateTime> toDate() const { return m_form.toDate(); }
    const std::vector<QDate>& pickerDates() const { return m_form.pickerDates(); }
    // The biometric employee ids of the staff list as it is now.
    std::vector<std::int64_t> linkedEmployeeIds() const {
        return app::linkedEmployeeIds(m_directory.staffs());
    }
    const std::optional<QString>& filterStaffId() const { return m_form.staffId(); }
    const PunchQuery& query() const { return m_form.query(); }
    // When the punches now shown were read (this computer's clock); invalid
    // before the first read. A punch dated later is held back from uploads.
    const QDateTime& punchesReadAt() const { return m_punchesReadAt; }
    // While the picks differ from what the list shows: what it shows, and
    // that Filter shows the picks.
    std::optional<QString> pendingNote() const { return m_form.pendingNote(m_directory.staffs()); }
    ReadState usersReadState() const { return m_tables.usersState(); }
    ReadState attendancesReadState() const { return m_tables.punchesState(); }
    // True while the list is being rebuilt in portions for the picks.
    bool isRebuildingList() const { return m_list.isRebuilding(); }
    // The running read's progress; none while no read runs.
    const std::optional<device::ReadProgress>& readProgress() const { return m_connection.progress(); }

    kit::ObservableBool isLoading;

private:
    bool staffListMissing() const { return m_directory.failure() && m_directory.staffs().empty(); }
    // After the users or the staff list changed.
    void updateSuggestions() { m_linker.updateSuggestions(users()); }
    void staffChanged();
    // Rebuilds the list from the current picks in portions; says when the
    // staff filter's staff member is gone.
    QCoro::Task<> rebuildList();
    // Reads the users' or the punches' table; from Broken it connects first.
    QCoro::Task<> readTable(bool users);
    // After a build: the list and the pending line, and a staff filter whose
    // staff member is gone.
    void sayBuilt(PunchListBuilder::Built built);
    void sayReadOutcome(const TerminalTables::Outcome& outcome);

    LocalStorageService& m_store;
    kit::RouteStack& m_routes;
    kit::Notifier& m_notifier;
    HomeDialogs& m_dialogs;
    StaffDirectory m_directory;
    StaffLinker m_linker;
    TerminalConnection m_connection;
    TerminalTables m_tables;
    HomeFilterForm m_form;
    PunchListBuilder m_list;

    SyncHandoff m_sync;
    QDateTime m_punchesReadAt;
    std::shared_ptr<const std::vector<device::AttendanceLog>> m_punchesRead; // the table read then
    std::optional<QString> m_assignStaffId;
    bool m_assignSuggested = false;
    bool m_openingSync = false;
    int m_busyCount = 0; // the holders of the busy flag

public:
    // The texts of the date fields (the filter form's).
    kit::Observable<QString>& fromDateText;
    kit::Observable<QString>& toDateText;
};

} // namespace app
