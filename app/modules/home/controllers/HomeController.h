#pragma once

#include "app/data/Staff.h"
#include "app/logic/LinkSuggestions.h"
#include "app/logic/PunchQuery.h"
#include "app/modules/home/controllers/HomeDialogs.h"
#include "app/modules/home/links/StaffDirectory.h"
#include "app/modules/home/links/StaffLinker.h"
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

namespace device {
class ZKTeco;
}

namespace app {

class AttendanceService;
class SyncCorrections;
class LocalStorageService;

// Makes the session for a connection attempt (address, port, TCP or UDP,
// time-out for opening the connection). Tests pass one whose transport sends
// nothing.
using HomeSessionFactory = std::function<std::unique_ptr<device::ZKTeco>(
    const QString& ip, int port, bool tcp, std::chrono::milliseconds timeout)>;

// What the home controller takes from its surroundings besides its services.
struct HomeEnvironment {
    std::shared_ptr<kit::Clock> clock = kit::Clock::system();
    HomeSessionFactory sessionFactory; // empty: real sessions
};

// The administrator's workspace: the terminal's users and their links to the
// company's staff, the punches narrowed to a range of days and optionally to
// one staff member, and the way to the sync screen.
//
// Which punches are shown and handed to the sync screen is answered by one
// PunchQuery: the picks alone do not rebuild the list, every rebuild takes
// the current picks, and the sync screen always gets the current picks' list.
// Links are those of the staff list as it is now, so a new link's punches
// appear with the next rebuild (an assignment rebuilds at once). The staff
// list and its links are a StaffDirectory, fetched at start and at every
// Refresh; linking is a StaffLinker's, which never moves a link without the
// administrator's yes. The terminal settings are read from the store at
// every connection attempt.
//
// The terminal session stays open while connected; its tables are read
// through one TerminalReader, so reads never mix on the wire (a second read
// waits for the first), show how far they got and can be cancelled. Leaving
// the screen or signing out cancels a running read; the read still releases
// the terminal's buffer, and nothing of the discarded screen is touched
// afterwards. A failed connection or read is said in a red notification, and
// a list whose read failed says so instead of claiming to be empty.
class HomeController : public kit::Controller {
    Q_OBJECT
public:
    using SessionFactory = HomeSessionFactory;
    using Options = HomeEnvironment;

    // How the latest read of a table ended: none yet, read (perhaps empty),
    // failed, or cancelled by the administrator.
    enum class ReadState { NotRead, Fresh, Failed, Cancelled };

    static inline const QString kDefaultIpAddress = QStringLiteral("192.168.1.201");
    static inline const QString kDefaultPort = QStringLiteral("4370");
    static constexpr std::chrono::milliseconds kConnectTimeout{20000};
    // Punches gone through per turn of the event loop while the list is rebuilt.
    static constexpr std::size_t kFilterPortion = 20'000;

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
    ~HomeController() override;

    QCoro::Task<> onInit() override;
    void onClose() override;

    QCoro::Task<> connectFp();
    QCoro::Task<> disconnectFp();
    QCoro::Task<> getUserData();
    QCoro::Task<> getAttendancesData();
    QCoro::Task<> filterAttendances();
    QCoro::Task<> resetFilter();
    // Picks `days` (the staff filter stays) and filters: the offer of an
    // empty list ("Show December 2026").
    QCoro::Task<> showDays(DayRange days);
    QCoro::Task<> dateSelector(bool isFromDate = false);
    bool checkStaffLinked(std::int64_t uid) const;
    void assignStaffDialog(int uid);
    QCoro::Task<> assignStaff(int uid, std::optional<QString> staffId);
    void goToSync();
    QCoro::Task<> logOut();
    // Reads the staff list and, while connected, the terminal's users and
    // punches again (F5), with the progress and Cancel of the first read; the
    // lists stay as they were when it fails or is cancelled.
    QCoro::Task<> reloadTerminal();
    // Links every suggested pair after one confirmation that lists them all.
    QCoro::Task<> linkSuggested();

    // Beyond the operations above: what the screen's other controls do.
    void goToSettings();
    void cancelRead();
    // The tab row: a tab tapped while connected reads its table; while not
    // connected it says "Connect first" at the bottom of the window.
    void tabTapped(int tab);
    void chooseFilterStaff(const QString& staffId);
    void chooseAssignStaff(const QString& staffId);

    // The first staff member linked to terminal user `uid`, for the rows.
    const Staff* linkedStaff(std::int64_t uid) const;
    // The staff member proposed for an unlinked terminal user by name.
    const LinkSuggestion* suggestionFor(std::int64_t uid) const { return m_linker.suggestionFor(uid); }
    const std::vector<LinkSuggestion>& suggestions() const { return m_linker.suggestions(); }
    const StaffDirectory& staffDirectory() const { return m_directory; }
    // True while the Assign staff dialog's choice is the suggestion.
    bool assignStaffIsSuggested() const { return m_assignSuggested; }
    // The first terminal user whose uid is `uid`.
    const device::UserInfo* userByUid(std::int64_t uid) const;

    // State, read by the screen.
    const std::optional<QString>& ipAddress() const { return m_ipAddress; }
    const std::optional<QString>& port() const { return m_port; }
    bool useTcp() const { return m_useTcp; }
    device::ZKTeco* zkTeco() const;
    bool isConnected() const { return m_isConnected; }
    bool isConnecting() const { return m_connecting; }
    // The pattern of the rows' times, as the settings chose (Settings).
    QString timePattern() const;
    // What an empty list says: why it is empty ("No users found" only after
    // a read that found none).
    QString usersEmptyText() const;
    QString attendancesEmptyText() const;
    const std::vector<device::UserInfo>& users() const { return m_users; }
    const std::vector<device::AttendanceLog>& allAttendances() const { return *m_allAttendances; }
    const PunchSubset& filteredAttendances() const { return *m_filtered; }
    const std::vector<Staff>& staffs() const { return m_directory.staffs(); }
    const std::optional<QString>& assignStaffId() const { return m_assignStaffId; }
    // The picked days, as local midnight of the first and the last one.
    std::optional<kit::LocalDateTime> fromDate() const;
    std::optional<kit::LocalDateTime> toDate() const;
    const std::vector<QDate>& pickerDates() const { return m_pickerDates; }
    // The biometric employee ids of the staff list as it is now.
    std::vector<std::int64_t> linkedEmployeeIds() const;
    const std::optional<QString>& filterStaffId() const { return m_query.picks().staffId; }
    const PunchQuery& query() const { return m_query; }
    // While the picks differ from what the list shows: what it shows, and
    // that Filter shows the picks.
    std::optional<QString> pendingNote() const;
    ReadState usersReadState() const { return m_usersRead; }
    ReadState attendancesReadState() const { return m_attendancesRead; }
    // True while the list is being rebuilt in portions for the picks.
    bool isRebuildingList() const { return m_rebuilding; }
    // The running read's progress; none while no read runs.
    const std::optional<device::ReadProgress>& readProgress() const { return m_readProgress; }

    kit::ObservableBool isLoading;
    kit::Observable<QString> fromDateText;
    kit::Observable<QString> toDateText;

private:
    // The session of one connection attempt and its reader. A read holds it
    // until the read has ended (the buffer released), even when the
    // controller has gone or made a new session meanwhile.
    struct Terminal;

    // Marks the controller busy for as long as it lives; the flag clears when
    // the last holder goes, so a short operation never hides a long read.
    class Busy;

    void readSettings();
    // Why a list whose latest read ended so is empty.
    QString emptyText(ReadState read, const QString& nothingFound) const;
    // After the users or the staff list changed.
    void updateSuggestions();
    void staffChanged();
    // Reads the staff list again; a failure is said and keeps the list.
    QCoro::Task<> refreshStaff();
    void setCurrentMonth();
    // Rebuilds the list from the current picks and says when the staff
    // filter's staff member is gone.
    void applyQuery();
    // The same in portions, giving the event loop a turn between them; a
    // later rebuild (or applyQuery) leaves a running one behind. Gives false
    // when it was left behind or the controller has gone.
    QCoro::Task<bool> rebuildList();
    void sayStaffMissing();
    QCoro::Task<device::ReadResult> readTerminal(std::shared_ptr<Terminal> terminal,
                                                 device::ReadRequest request);
    void showReadFailure(const std::exception& error);
    // Ends the running and queued reads of every session this controller made.
    void cancelReads();

    AttendanceService& m_api;
    LocalStorageService& m_store;
    kit::RouteStack& m_routes;
    kit::Notifier& m_notifier;
    HomeDialogs& m_dialogs;
    std::shared_ptr<kit::Clock> m_clock;
    SessionFactory m_sessionFactory;
    StaffDirectory m_directory;
    StaffLinker m_linker;

    std::optional<QString> m_ipAddress;
    std::optional<QString> m_port;
    bool m_useTcp = true;
    std::shared_ptr<Terminal> m_terminal;
    std::vector<std::weak_ptr<Terminal>> m_terminals; // every session made, while it lives
    bool m_connecting = false;
    bool m_readingUsers = false;
    bool m_readingAttendances = false;
    bool m_isConnected = false;
    std::vector<device::UserInfo> m_users;
    // Never changed in place: a read makes a new one, so the list built from
    // it can hold on to it.
    std::shared_ptr<const std::vector<device::AttendanceLog>> m_allAttendances;
    // The list as last built; shared with the sync screen, never changed in
    // place (a rebuild makes a new one).
    std::shared_ptr<const PunchSubset> m_filtered;
    std::shared_ptr<SyncCorrections> m_syncCorrections; // flips kept for Sync again
    std::optional<QString> m_assignStaffId;
    PunchQuery m_query;
    bool m_assignSuggested = false;
    std::vector<QDate> m_pickerDates;
    ReadState m_usersRead = ReadState::NotRead;
    ReadState m_attendancesRead = ReadState::NotRead;
    std::optional<device::ReadProgress> m_readProgress;
    std::uint64_t m_listRun = 0; // counts the rebuilds started
    bool m_rebuilding = false;
    int m_busyCount = 0;
    int m_readsRunning = 0;
};

} // namespace app
