/*
 * Runs the home screen by joining the parts that do the work: staff directory and linker, terminal
 * connection, the tables read over it, the filter form and the punch list. A read fills the
 * tables, rebuildList makes the shown list from punches, staff links and day start, and openSync
 * hands that list to the sync route. The controller can be discarded while a coroutine waits, so a
 * method that uses members after a wait takes the alive token first and tests it afterwards.
 * Overlapping operations share isLoading through HomeBusy and m_busyCount, which keep it set until
 * the last one ends.
 */
#include "HomeController.h"

#include "app/logic/AttendanceFilter.h"
#include "app/logic/ClassificationSettings.h"
#include "app/logic/DayRange.h"
#include "app/logic/TimeFormat.h"
#include "app/modules/home/controllers/HomeBusy.h"
#include "app/modules/home/terminal/TableWords.h"
#include "app/routes/AppPages.h"
#include "app/services/LocalStorageService.h"
#include "app/services/api/AttendanceService.h"
#include "app/utils/SnackBar.h"
#include "kit/DebugLog.h"

#include <stdexcept>

namespace app {

using State = TerminalConnection::State;

// Some parts are given others: the linker the directory, the tables the connection, the list the
// form's query. Members are built in the order the class declares them, not in the order written
// here, so the declarations must keep each such part ahead of its user.
HomeController::HomeController(AttendanceService& attendanceService, LocalStorageService& store,
                               kit::RouteStack& routes, kit::Notifier& notifier, HomeDialogs& dialogs,
                               Options options)
    : m_store(store), m_routes(routes), m_notifier(notifier), m_dialogs(dialogs),
      m_directory(attendanceService),
      m_linker(attendanceService, m_directory, dialogs, notifier,
               {[this] {
                    // The busy state ends when the last copy of this pointer is dropped, so the
                    // linker needs no second call to clear it.
                    return std::make_shared<HomeBusy>(*this, isLoading, m_busyCount, QStringList{kUserGroup});
                },
                [this] {
                    staffChanged();
                }}),
      m_connection(store, std::move(options.sessionFactory)), m_tables(m_connection),
      m_form(options.clock ? std::move(options.clock) : kit::Clock::system(), dialogs),
      m_list(m_form.query(), options.filterPortion), fromDateText(m_form.fromDateText),
      toDateText(m_form.toDateText) {
    QObject::connect(&m_connection, &TerminalConnection::stateChanged, this, [this] {
        if (alive()) {
            update(); // the connection icon and the empty lists' words
        }
    });
    QObject::connect(&m_connection, &TerminalConnection::progressChanged, this, [this] {
        if (alive()) {
            update({kProgressGroup});
        }
    });
}

QCoro::Task<> HomeController::onInit() {
    // A local copy in the coroutine, which can still be asked after a wait when the controller
    // itself may be gone.
    auto alive = this->alive();
    // The range comes first, so that a staff list that cannot be fetched
    // leaves the terminal connectable.
    m_form.setCurrentMonth();
    // Without the staff list nothing can be linked or filtered: it is said,
    // and the terminal is left to the connection icon.
    if (!co_await m_linker.reread(alive, QStringLiteral("The staff list could not be fetched: "))) {
        if (!alive) {
            co_return;
        }
        // Refreshed before the throw, which ends the method and so skips connecting and the first
        // read.
        update();
        throw std::runtime_error("the staff list could not be fetched");
    }
    co_await connectFp();
    if (alive && isConnected()) {
        // Launched and not awaited, so onInit ends without waiting for the user list.
        launch(getUserData(), QStringLiteral("getUserData"));
    }
}

QString HomeController::usersEmptyText() const {
    return emptyTableText(usersReadState(), connectionState(), staffListMissing(),
                          QStringLiteral("No users found"));
}

QString HomeController::attendancesEmptyText() const {
    return emptyTableText(attendancesReadState(), connectionState(), staffListMissing(),
                          QStringLiteral("No attendances found"));
}

void HomeController::staffChanged() {
    // Comes before the refresh, so that the groups are drawn with the new suggestions.
    updateSuggestions();
    update({kUserGroup, kStaffFilterGroup, kStaffSelectGroup});
}

WorkDay HomeController::dayStart() const {
    // Read from the store at each call, so a day start changed in the settings is seen by the next
    // rebuild and by openSync.
    return storedClassificationSettings(m_store).dayStart;
}

QCoro::Task<> HomeController::rebuildList() {
    auto alive = this->alive();
    update({kQueryGroup}); // the list says it is being rebuilt
    const PunchListBuilder::Built built =
        co_await m_list.rebuild(m_tables.punches(), m_directory.staffs(), dayStart());
    // A rebuild that ends as LeftBehind is passed over: neither a message nor a refresh follows.
    if (alive && built != PunchListBuilder::Built::LeftBehind) {
        sayBuilt(built);
    }
}

void HomeController::sayBuilt(PunchListBuilder::Built built) {
    if (built == PunchListBuilder::Built::StaffMissing) {
        // Only possible when the staff list changed under the filter.
        kit::debugLog(QStringLiteral("WRN: staff %1 of the staff filter is not linked in the staff list")
                          .arg(filterStaffId().value_or(QString())));
        SnackBar(m_notifier)
            .error(QStringLiteral("Error"),
                   QStringLiteral("The selected staff member is no longer in the staff list"));
    }
    // Follows the error too, because the list has said since the start of rebuildList that it is
    // being rebuilt and has to be drawn anew.
    update({kQueryGroup, kAttendancesGroup});
}

QCoro::Task<> HomeController::connectFp() {
    if (isConnecting()) {
        // One attempt at a time; the press is not lost without a word.
        SnackBar(m_notifier).bottom(QStringLiteral("Connecting to the terminal…"));
        co_return;
    }
    auto alive = this->alive();
    const std::optional<QString> failure = co_await m_connection.connect();
    if (alive && failure) {
        SnackBar(m_notifier).error(QStringLiteral("Connection failed"), *failure);
    }
}

QCoro::Task<> HomeController::disconnectFp() {
    auto alive = this->alive();
    if (m_connection.readsRunning() > 0 && isConnected()) {
        SnackBar(m_notifier).bottom(QStringLiteral("Disconnecting once the running read has stopped"));
    }
    // Noted before the wait, since afterwards the state no longer tells whether there was a
    // session to leave; only then is a success announced.
    const bool wasConnected = isConnected();
    const std::optional<QString> failure = co_await m_connection.disconnect();
    if (!alive) {
        co_return;
    }
    update(); // Sync waits for the next read
    if (failure) {
        SnackBar(m_notifier).error(QStringLiteral("Disconnect failed"), *failure);
    } else if (wasConnected) {
        const TerminalAddress address = m_connection.address();
        SnackBar(m_notifier)
            .success(QStringLiteral("Disconnected"),
                     QStringLiteral("Disconnected from the terminal at %1:%2. The lists show what "
                                    "was read before; Sync waits for the next read.")
                         .arg(address.ip)
                         .arg(address.port));
    }
}

// Acts on Read and Failed only. A cancelled read passes without a word here, and reloadTerminal
// adds its own message for it.
void HomeController::sayReadOutcome(const TerminalTables::Outcome& outcome) {
    using Kind = TerminalTables::Outcome::Kind;
    if (outcome.kind == Kind::Read) {
        // The time moves only when the punch table is another than the one last noted, so a
        // successful read that brought no new punches, such as one of the users alone, keeps the
        // earlier time.
        if (m_tables.punches() && m_tables.punches() != m_punchesRead) {
            m_punchesRead = m_tables.punches();
            m_punchesReadAt = m_form.clock().now();
        }
        updateSuggestions();
    } else if (outcome.kind == Kind::Failed) {
        QString words = outcome.failure;
        // Added only when the session broke and the failure does not say so already. A missing
        // full stop is put in first: "No reply" becomes "No reply. Press Connect again or F5 to
        // connect again."
        if (isBroken() && !words.contains(QStringLiteral("connect again"), Qt::CaseInsensitive)) {
            words += (words.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) +
                     QStringLiteral("Press Connect again or F5 to connect again.");
        }
        SnackBar(m_notifier).error(QStringLiteral("Reading the terminal failed"), words);
    }
}

QCoro::Task<> HomeController::readTable(bool users) {
    auto alive = this->alive();
    // Made before connecting, so it covers the connection and the read, and its destructor ends
    // the busy state on every way out.
    HomeBusy busy(*this, isLoading, m_busyCount, {users ? kUserGroup : kAttendancesGroup});
    // Only a broken session is opened again. One that was never opened or was closed by
    // disconnectFp is left alone, and the method returns below without reading.
    if (isBroken()) {
        co_await connectFp(); // a read asked for connects again
    }
    if (!alive || !isConnected()) {
        co_return;
    }
    TerminalTables::Outcome outcome;
    if (users) {
        outcome = co_await m_tables.readUsers();
    } else {
        outcome = co_await m_tables.readPunches();
    }
    if (alive) {
        sayReadOutcome(outcome);
    }
}

QCoro::Task<> HomeController::getUserData() {
    // An empty list counts as not read, so a terminal that holds no users is asked again at the
    // next call.
    if (users().empty() && !m_tables.isReadingUsers()) {
        co_await readTable(true); // read once; a running read fills the list
    }
}

QCoro::Task<> HomeController::getAttendancesData() {
    auto alive = this->alive();
    if (allAttendances().empty() && !m_tables.isReadingPunches()) {
        co_await readTable(false);
        if (!alive) {
            co_return;
        }
    }
    // Runs even when nothing was read, because the punches were there already or the read failed,
    // so the list still follows the current picks and links.
    co_await rebuildList();
}

// Works in a fixed order: staff list, session, both tables, then the punch list, which needs the
// results of the earlier steps.
QCoro::Task<> HomeController::reloadTerminal() {
    if (m_tables.isReading()) {
        co_return; // the running read shows its progress and can be cancelled
    }
    auto alive = this->alive();
    {
        // The block ends this busy mark before a connection attempt begins; the reads further down
        // take their own.
        HomeBusy busy(*this, isLoading, m_busyCount, {kUserGroup});
        // The result is not used: when the staff list cannot be fetched, the refresh goes on with
        // the one already held.
        co_await m_linker.reread(alive,
                                 QStringLiteral("The staff list could not be read again; it is as it was: "));
        if (!alive) {
            co_return;
        }
    }
    if (isBroken() || m_connection.settingsChanged()) {
        // A session that broke, or settings saved since it opened that name
        // another terminal: the read is from a new session.
        co_await connectFp();
        // connectFp has reported its own failure. It also returns at once when another attempt is
        // running, so having a session must be tested here and not assumed.
        if (!alive || !isConnected()) {
            co_return;
        }
    }
    if (!isConnected()) {
        SnackBar(m_notifier).bottom(QStringLiteral("Connect first"));
        co_await rebuildList(); // the links as they are now
        co_return;
    }
    // Asked again, because another read may have begun during the waits above.
    if (m_tables.isReading()) {
        co_return;
    }
    HomeBusy busy(*this, isLoading, m_busyCount, {kUserGroup, kAttendancesGroup});
    const TerminalTables::Outcome outcome = co_await m_tables.reload();
    if (!alive) {
        co_return;
    }
    sayReadOutcome(outcome);
    if (outcome.kind == TerminalTables::Outcome::Kind::Cancelled) {
        SnackBar(m_notifier).bottom(QStringLiteral("Refresh cancelled: the lists are as they were"));
    } else if (outcome.read()) {
        co_await rebuildList();
    }
}

QCoro::Task<> HomeController::filterAttendances() {
    HomeBusy busy(*this, isLoading, m_busyCount, {kAttendancesGroup});
    co_await rebuildList();
}

QCoro::Task<> HomeController::resetFilter() {
    HomeBusy busy(*this, isLoading, m_busyCount, {kAttendancesGroup, kStaffFilterGroup});
    m_form.setCurrentMonth();
    m_form.chooseStaff(std::nullopt);
    // Called once the form holds the new picks, since the rebuild works from the form's query. It
    // takes a second busy mark, so the count rises by two and isLoading cannot clear before this
    // method ends.
    co_await filterAttendances();
}

QString HomeController::timePattern() const {
    // While the store is not open the clock counts as not chosen, which timePatternFor turns into
    // the 12-hour pattern.
    return timePatternFor(m_store.isOpen() ? m_store.time24Hour() : std::nullopt);
}

QCoro::Task<> HomeController::showDays(DayRange days) {
    // A range that lacks either end is ignored, and the earlier picks stay.
    if (!days.first || !days.last) {
        co_return;
    }
    m_form.setDays(days);
    co_await filterAttendances();
}

QCoro::Task<> HomeController::dateSelector(bool isFromDate) {
    auto alive = this->alive();
    if (co_await m_form.dateSelector(isFromDate) && alive) {
        update({kQueryGroup}); // no filtering: the list says it shows other picks
    }
}

QCoro::Task<> HomeController::linkSuggested() {
    auto alive = this->alive();
    // Nothing linked means no new punches to show, so the rebuild is skipped.
    if (!co_await m_linker.linkSuggested(alive) || !alive) {
        co_return;
    }
    update({kStaffFilterGroup});
    launch(rebuildList(), QStringLiteral("rebuildList")); // the new links' punches
}

void HomeController::assignStaffDialog(int uid) {
    StaffLinker::Preselection chosen = m_linker.preselection(uid);
    // Set before the dialog opens, so that it starts with this choice. Moving the id out leaves
    // the suggested flag in the same struct intact.
    m_assignStaffId = std::move(chosen.staffId);
    m_assignSuggested = chosen.suggested;
    m_dialogs.openAssignStaff(*this, uid);
}

QCoro::Task<> HomeController::assignStaff(int uid, std::optional<QString> staffId) {
    if (!staffId || staffId->isEmpty()) {
        SnackBar(m_notifier).bottom(QStringLiteral("Select staff first"));
        co_return; // nothing to send
    }
    auto alive = this->alive();
    const bool linked = co_await m_linker.assign(uid, *staffId, alive);
    if (!alive || !linked) {
        co_return; // the dialog stays open with its choice
    }
    m_dialogs.closeAssignStaff();
    // Launched, so the assignment ends with the link made and the dialog closed, without waiting
    // for the rebuild.
    launch(rebuildList(), QStringLiteral("rebuildList")); // the new link's punches
}

QCoro::Task<> HomeController::openSync() {
    const DayRange& days = query().picks().days;
    // A press while an earlier one still waits for the list is ignored; otherwise the sync route
    // could be pushed twice.
    if (!days.first || !days.last || m_openingSync) {
        co_return;
    }
    auto alive = this->alive();
    // What is uploaded is what the pickers say: the list of the current
    // picks, once the running rebuild (or a new one) has ended.
    const bool waits = query().isPending() || isRebuildingList() || m_list.snapshot()->workDay != dayStart();
    std::optional<PunchListBuilder::Built> built;
    {
        // Filled only when there is something to wait for, so a list that is ready opens Sync
        // without a flicker of the busy state. The block ends it before any message or change of
        // route.
        std::optional<HomeBusy> busy;
        if (waits) {
            busy.emplace(*this, isLoading, m_busyCount, QStringList{kAttendancesGroup});
        }
        m_openingSync = true;
        built = co_await m_list.settle(m_tables.punches(), m_directory.staffs(), dayStart());
    }
    if (!alive || !built) {
        co_return;
    }
    m_openingSync = false;
    // Without a wait the list on the screen was current already, so there is no outcome to tell.
    if (waits) {
        sayBuilt(*built);
        if (filteredAttendances().empty()) {
            SnackBar(m_notifier).bottom(QStringLiteral("No attendances found for the picked range"));
        }
    }
    if (filteredAttendances().empty() || m_routes.current() != AppPages::kHome) {
        co_return; // nothing to sync (no Sync button), or the screen was left meanwhile
    }
    m_routes.push(AppPages::kSync, std::any(m_sync.arguments(m_directory, m_list, query(), alive)));
}

QCoro::Task<> HomeController::logOut() {
    m_connection.cancelReads(); // ends a running read; it still releases the terminal's buffer
    // Cleared in memory first and then saved, so a failed save still leaves the running
    // application signed out.
    m_store.clear();
    try {
        m_store.save();
    } catch (const std::exception& e) {
        // Signed out here all the same; the file may still hold the account.
        const QString reason = QString::fromUtf8(e.what());
        kit::debugLog(QStringLiteral("Log out not saved: ") + reason);
        SnackBar(m_notifier)
            .error(QStringLiteral("Error"), QStringLiteral("Logging out could not be saved: %1").arg(reason));
    }
    // Comes last and after a failed save too. Replacing the routes can discard this controller,
    // and no member is used after it.
    m_routes.replaceAll(AppPages::kLogin);
    co_return;
}

void HomeController::tabTapped(int tab) {
    // A broken session is let through, because the read that the tab starts connects again by
    // itself.
    if (!isConnected() && !isBroken()) {
        SnackBar(m_notifier).bottom(QStringLiteral("Connect first"));
        return;
    }
    if (tab == 0) {
        launch(getUserData(), QStringLiteral("getUserData"));
    } else {
        launch(getAttendancesData(), QStringLiteral("getAttendancesData"));
    }
}

void HomeController::chooseAssignStaff(const QString& staffId) {
    // Must come before the new choice is stored, or the comparison would always hold. Picking the
    // suggested person again keeps the mark; picking another clears it, and going back does not
    // restore it.
    m_assignSuggested = m_assignSuggested && m_assignStaffId == staffId;
    m_assignStaffId = staffId;
    update({kStaffSelectGroup});
}

} // namespace app
