#include "HomeController.h"

#include "app/logic/AttendanceFilter.h"
#include "app/logic/DayRange.h"
#include "app/logic/TerminalFailure.h"
#include "app/logic/TerminalSettings.h"
#include "app/logic/TimeFormat.h"
#include "app/modules/sync/SyncArguments.h"
#include "app/modules/sync/SyncCorrections.h"
#include "app/routes/AppPages.h"
#include "app/services/LocalStorageService.h"
#include "app/services/api/AttendanceService.h"
#include "app/utils/SnackBar.h"
#include "device/Connect.h"
#include "device/ZKTeco.h"
#include "device/error/ZKError.h"
#include "kit/DateText.h"
#include "kit/DebugLog.h"

#include <QCoroTimer>
#include <algorithm>
#include <stdexcept>

namespace app {
namespace {

// What a notification says about a failure: the device library's message, or
// the error's own text.
QString reasonOf(const std::exception& error) {
    if (const auto* zk = dynamic_cast<const device::ZKError*>(&error)) {
        return zk->message();
    }
    return QString::fromUtf8(error.what());
}

// The terminal the settings name, for the words of a failure.
TerminalAddress addressOf(const std::optional<QString>& ip, const std::optional<QString>& port, bool tcp) {
    return {ip.value_or(QString()), port ? port->toInt() : 0, tcp};
}

const auto kNoPunches = std::make_shared<const std::vector<device::AttendanceLog>>();
const auto kNoneShown = std::make_shared<const PunchSubset>();

} // namespace

struct HomeController::Terminal {
    std::unique_ptr<device::ZKTeco> session;
    std::unique_ptr<device::TerminalReader> reader; // goes before the session it reads
};

class HomeController::Busy {
public:
    Busy(HomeController& controller, QStringList groups)
        : m_controller(controller), m_alive(controller.alive()), m_groups(std::move(groups)) {
        ++m_controller.m_busyCount;
        m_controller.isLoading.set(true);
        m_controller.update(m_groups);
    }
    ~Busy() {
        if (!m_alive) {
            return; // the screen has gone: touch nothing
        }
        if (--m_controller.m_busyCount == 0) {
            m_controller.isLoading.set(false);
        }
        m_controller.update(m_groups);
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    HomeController& m_controller;
    kit::LifeGuard::Token m_alive;
    QStringList m_groups;
};

HomeController::HomeController(AttendanceService& attendanceService, LocalStorageService& store,
                               kit::RouteStack& routes, kit::Notifier& notifier, HomeDialogs& dialogs,
                               Options options)
    : m_api(attendanceService), m_store(store), m_routes(routes), m_notifier(notifier), m_dialogs(dialogs),
      m_clock(options.clock ? std::move(options.clock) : kit::Clock::system()),
      m_sessionFactory(std::move(options.sessionFactory)), m_directory(attendanceService),
      m_linker(attendanceService, m_directory, dialogs, notifier,
               {[this] { return std::make_shared<Busy>(*this, QStringList{kUserGroup}); },
                [this] {
                    staffChanged();
                }}),
      m_allAttendances(kNoPunches),
      m_filtered(kNoneShown), m_pickerDates{m_clock->now().toLocalTime().date()} {
    if (!m_sessionFactory) {
        m_sessionFactory = [](const QString& ip, int port, bool tcp, std::chrono::milliseconds timeout) {
            return std::make_unique<device::ZKTeco>(ip, port, tcp, timeout);
        };
    }
}

HomeController::~HomeController() {
    onClose();
}

device::ZKTeco* HomeController::zkTeco() const {
    return m_terminal ? m_terminal->session.get() : nullptr;
}

QCoro::Task<> HomeController::onInit() {
    auto alive = this->alive();
    // The settings and the range come first, so that a staff list that cannot
    // be fetched leaves the terminal connectable.
    readSettings();
    setCurrentMonth();

    try {
        co_await m_directory.fetch(alive);
    } catch (const RequestCancelled&) {
        throw; // the screen has gone
    } catch (const std::exception& error) {
        if (!alive) {
            co_return;
        }
        // Without the staff list nothing can be linked or filtered: say so,
        // and leave the terminal to the connection icon.
        SnackBar(m_notifier)
            .error(QStringLiteral("Error"),
                   QStringLiteral("The staff list could not be fetched: ") + reasonOf(error));
        update();
        throw;
    }
    if (!alive) {
        co_return;
    }
    staffChanged();

    co_await connectFp();
    if (!alive) {
        co_return;
    }
    if (m_isConnected) {
        launch(getUserData(), QStringLiteral("getUserData"));
    }
}

void HomeController::onClose() {
    cancelReads();
}

void HomeController::cancelReads() {
    for (const auto& weak : m_terminals) {
        if (const auto terminal = weak.lock()) {
            terminal->reader->cancel();
        }
    }
}

QString HomeController::emptyText(ReadState read, const QString& nothingFound) const {
    if (m_directory.failure() && m_directory.staffs().empty()) {
        return QStringLiteral("The staff list could not be fetched");
    }
    switch (read) {
    case ReadState::Fresh:
        return nothingFound;
    case ReadState::Failed:
        return QStringLiteral("Reading the terminal failed");
    case ReadState::Cancelled:
        return QStringLiteral("Reading the terminal was cancelled");
    case ReadState::NotRead:
        break;
    }
    if (m_connecting) {
        return QStringLiteral("Connecting to the terminal…");
    }
    return m_isConnected ? QStringLiteral("Not read yet") : QStringLiteral("Not connected to the terminal");
}

QString HomeController::usersEmptyText() const {
    return emptyText(m_usersRead, QStringLiteral("No users found"));
}

QString HomeController::attendancesEmptyText() const {
    return emptyText(m_attendancesRead, QStringLiteral("No attendances found"));
}

void HomeController::updateSuggestions() {
    m_linker.updateSuggestions(m_users);
}

void HomeController::staffChanged() {
    updateSuggestions();
    update({kUserGroup, kStaffFilterGroup, kStaffSelectGroup});
}

QCoro::Task<> HomeController::linkSuggested() {
    auto alive = this->alive();
    if (!co_await m_linker.linkSuggested(alive) || !alive) {
        co_return;
    }
    applyQuery(); // the new links' punches
    update({kStaffFilterGroup, kAttendancesGroup});
}

void HomeController::readSettings() {
    const TerminalSettings settings = storedTerminalSettings(m_store);
    m_ipAddress = settings.ipAddress;
    m_port = settings.port;
    m_useTcp = settings.useTcp;
}

void HomeController::setCurrentMonth() {
    const DayRange month = DayRange::currentMonth(*m_clock);
    m_query.setDays(month);
    fromDateText.set(kit::DateText::format(midnightOf(*month.first), kit::DateText::dayPattern));
    toDateText.set(kit::DateText::format(midnightOf(*month.last), kit::DateText::dayPattern));
}

std::optional<kit::LocalDateTime> HomeController::fromDate() const {
    const auto& first = m_query.picks().days.first;
    return first ? std::optional(midnightOf(*first)) : std::nullopt;
}

std::optional<kit::LocalDateTime> HomeController::toDate() const {
    const auto& last = m_query.picks().days.last;
    return last ? std::optional(midnightOf(*last)) : std::nullopt;
}

std::vector<std::int64_t> HomeController::linkedEmployeeIds() const {
    return app::linkedEmployeeIds(m_directory.staffs());
}

std::optional<QString> HomeController::pendingNote() const {
    const std::optional<PunchPicks>& shown = m_query.shown();
    if (!m_query.isPending() || !shown) {
        return std::nullopt;
    }
    const auto day = [](const std::optional<QDate>& d) {
        return d ? kit::DateText::format(midnightOf(*d), kit::DateText::dayPattern) : QStringLiteral("…");
    };
    QString who = QStringLiteral("all staff");
    if (shown->staffId) {
        const Staff* staff = findStaffById(m_directory.staffs(), *shown->staffId);
        who =
            staff && staff->name ? QString::fromStdString(*staff->name) : QStringLiteral("one staff member");
    }
    return QStringLiteral("The list shows %1 to %2, %3. Press Filter to show your picks.")
        .arg(day(shown->days.first), day(shown->days.last), who);
}

void HomeController::applyQuery() {
    ++m_listRun; // a rebuild in portions that still runs is left behind
    m_rebuilding = false;
    const PunchPicks picks = m_query.picks();
    m_query.shown(picks);
    const PunchSelector selector(picks, m_directory.staffs());
    std::vector<std::uint32_t> rows;
    const std::vector<device::AttendanceLog>& all = *m_allAttendances;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (selector.selects(all[i])) {
            rows.push_back(static_cast<std::uint32_t>(i));
        }
    }
    m_filtered = std::make_shared<const PunchSubset>(m_allAttendances, std::move(rows));
    if (selector.staffMissing()) {
        sayStaffMissing();
    }
    update({kQueryGroup});
}

QCoro::Task<bool> HomeController::rebuildList() {
    auto alive = this->alive();
    const std::uint64_t run = ++m_listRun;
    m_rebuilding = true;
    const PunchPicks picks = m_query.picks();
    m_query.shown(picks);
    const PunchSelector selector(picks, m_directory.staffs());
    const std::shared_ptr<const std::vector<device::AttendanceLog>> punches = m_allAttendances;
    std::vector<std::uint32_t> rows;
    if (!selector.staffMissing() && !punches->empty()) {
        const std::vector<device::AttendanceLog>& all = *punches;
        rows.reserve(all.size());
        // A list of more than one portion starts on the next turn, so that
        // what asked for it (a tab or Filter press) is painted first.
        const bool portions = all.size() > kFilterPortion;
        for (std::size_t next = 0; next < all.size();) {
            if (next > 0 || portions) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (!alive || run != m_listRun) {
                    co_return false;
                }
            }
            const std::size_t end = std::min(all.size(), next + kFilterPortion);
            for (; next < end; ++next) {
                if (selector.selects(all[next])) {
                    rows.push_back(static_cast<std::uint32_t>(next));
                }
            }
        }
    }
    m_rebuilding = false;
    m_filtered = std::make_shared<const PunchSubset>(punches, std::move(rows));
    if (selector.staffMissing()) {
        sayStaffMissing();
    }
    update({kQueryGroup});
    co_return true;
}

void HomeController::sayStaffMissing() {
    // Only possible when the staff list changed under the filter.
    kit::debugLog(QStringLiteral("WRN: staff %1 of the staff filter is not linked in the staff list")
                      .arg(m_query.picks().staffId.value_or(QString())));
    SnackBar(m_notifier)
        .error(QStringLiteral("Error"),
               QStringLiteral("The selected staff member is no longer in the staff list"));
}

QCoro::Task<> HomeController::connectFp() {
    if (m_connecting) {
        // One attempt at a time; the press is not lost without a word.
        SnackBar(m_notifier).bottom(QStringLiteral("Connecting to the terminal…"));
        co_return;
    }
    auto alive = this->alive();
    m_connecting = true;
    update(); // the connection icon shows the attempt
    bool connected = false;
    QString failure;
    try {
        readSettings(); // what the settings screen saved last, also while this screen was open
        if (!m_ipAddress || !m_port) {
            throw std::runtime_error("No terminal address or port is set");
        }
        const std::optional<int> port = terminalPortNumber(*m_port);
        if (!port) {
            throw std::runtime_error(
                QStringLiteral("The port \"%1\" is not a number from 1 to 65535").arg(*m_port).toStdString());
        }
        auto terminal = std::make_shared<Terminal>();
        terminal->session = m_sessionFactory(*m_ipAddress, *port, m_useTcp, kConnectTimeout);
        terminal->reader = std::make_unique<device::TerminalReader>(*terminal->session);
        m_terminal = terminal;
        std::erase_if(m_terminals, [](const std::weak_ptr<Terminal>& t) { return t.expired(); });
        m_terminals.push_back(terminal);
        connected = co_await device::Connect::connect(*terminal->session);
        if (!alive) {
            co_return;
        }
        if (!connected) {
            failure = terminalFailureText(QStringLiteral("refused the session"),
                                          addressOf(m_ipAddress, m_port, m_useTcp));
        }
    } catch (const std::exception& error) {
        if (!alive) {
            co_return;
        }
        kit::debugLog(QStringLiteral("WRN: connecting to the terminal failed: ") + device::errorText(error));
        failure = terminalFailureText(error, addressOf(m_ipAddress, m_port, m_useTcp));
    }
    m_connecting = false;
    m_isConnected = connected;
    update();
    if (!connected) {
        SnackBar(m_notifier).error(QStringLiteral("Connection failed"), failure);
    }
}

QCoro::Task<> HomeController::disconnectFp() {
    auto alive = this->alive();
    if (m_readsRunning > 0) {
        SnackBar(m_notifier).bottom(QStringLiteral("Disconnecting once the running read has stopped"));
    }
    if (const std::shared_ptr<Terminal> terminal = m_terminal) {
        try {
            co_await device::Connect::disconnect(*terminal->session);
        } catch (const std::exception& error) {
            if (!alive) {
                co_return;
            }
            kit::debugLog(QStringLiteral("WRN: disconnecting the terminal failed: ") + reasonOf(error));
            SnackBar(m_notifier)
                .error(QStringLiteral("Disconnect failed"),
                       terminalFailureText(error, addressOf(m_ipAddress, m_port, m_useTcp)));
            co_return;
        }
        if (!alive) {
            co_return;
        }
    }
    const bool wasConnected = m_isConnected;
    m_isConnected = false;
    update();
    if (wasConnected) {
        const TerminalAddress address = addressOf(m_ipAddress, m_port, m_useTcp);
        SnackBar(m_notifier)
            .success(QStringLiteral("Disconnected"),
                     QStringLiteral("Disconnected from the terminal at %1:%2. The lists show what "
                                    "was read before; Sync waits for the next read.")
                         .arg(address.ip)
                         .arg(address.port));
    }
}

QCoro::Task<device::ReadResult> HomeController::readTerminal(std::shared_ptr<Terminal> terminal,
                                                             device::ReadRequest request) {
    auto alive = this->alive();
    ++m_readsRunning;
    const auto progress = connect(terminal->reader.get(), &device::TerminalReader::progress, this,
                                  [this, alive](const device::ReadProgress& p) {
                                      if (alive) {
                                          m_readProgress = p;
                                          update({kProgressGroup});
                                      }
                                  });
    const auto finish = [this, alive, progress] {
        QObject::disconnect(progress);
        if (alive && --m_readsRunning == 0) {
            m_readProgress.reset();
            update({kProgressGroup});
        }
    };
    // The terminal (session and reader) stays alive in this frame until the
    // read has ended, whatever happens to the controller meanwhile.
    device::ReadResult result;
    try {
        result = co_await terminal->reader->read(request);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    co_return result;
}

void HomeController::showReadFailure(const std::exception& error) {
    kit::debugLog(QStringLiteral("WRN: reading the terminal failed: ") + device::errorText(error));
    SnackBar(m_notifier)
        .error(QStringLiteral("Reading the terminal failed"),
               terminalFailureText(error, addressOf(m_ipAddress, m_port, m_useTcp)));
}

QCoro::Task<> HomeController::getUserData() {
    if (!m_users.empty() || m_readingUsers) {
        co_return; // read once; a running read fills the list
    }
    auto alive = this->alive();
    Busy busy(*this, {kUserGroup});
    const std::shared_ptr<Terminal> terminal = m_terminal;
    if (!terminal) {
        co_return;
    }
    m_readingUsers = true;
    device::ReadRequest request;
    request.users = true;
    try {
        device::ReadResult result = co_await readTerminal(terminal, request);
        if (!alive) {
            co_return;
        }
        m_users = std::move(result.users);
        m_usersRead = ReadState::Fresh;
        updateSuggestions();
    } catch (const device::ReadCancelled&) {
        if (!alive) {
            co_return;
        }
        m_usersRead = ReadState::Cancelled;
    } catch (const std::exception& error) {
        if (!alive) {
            co_return;
        }
        m_usersRead = ReadState::Failed;
        showReadFailure(error);
    }
    m_readingUsers = false;
}

QCoro::Task<> HomeController::getAttendancesData() {
    auto alive = this->alive();
    if (m_allAttendances->empty() && !m_readingAttendances) {
        Busy busy(*this, {kAttendancesGroup});
        if (const std::shared_ptr<Terminal> terminal = m_terminal) {
            m_readingAttendances = true;
            device::ReadRequest request;
            request.attendances = true;
            try {
                device::ReadResult result = co_await readTerminal(terminal, request);
                if (!alive) {
                    co_return;
                }
                m_allAttendances =
                    std::make_shared<const std::vector<device::AttendanceLog>>(std::move(result.attendances));
                m_attendancesRead = ReadState::Fresh;
            } catch (const device::ReadCancelled&) {
                if (!alive) {
                    co_return;
                }
                m_attendancesRead = ReadState::Cancelled;
            } catch (const std::exception& error) {
                if (!alive) {
                    co_return;
                }
                m_attendancesRead = ReadState::Failed;
                showReadFailure(error);
            }
            m_readingAttendances = false;
        }
    }
    if (co_await rebuildList()) {
        update({kAttendancesGroup});
    }
}

QCoro::Task<> HomeController::refreshStaff() {
    auto alive = this->alive();
    try {
        co_await m_directory.fetch(alive);
    } catch (const RequestCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        if (!alive) {
            co_return;
        }
        kit::debugLog(QStringLiteral("WRN: reading the staff list failed: ") + reasonOf(error));
        SnackBar(m_notifier)
            .error(QStringLiteral("Error"),
                   QStringLiteral("The staff list could not be read again; it is as it was: ") +
                       reasonOf(error));
        co_return;
    }
    if (!alive) {
        co_return;
    }
    staffChanged();
}

QCoro::Task<> HomeController::reloadTerminal() {
    if (m_readingUsers || m_readingAttendances) {
        co_return; // the running read shows its progress and can be cancelled
    }
    auto alive = this->alive();
    {
        Busy busy(*this, {kUserGroup});
        co_await refreshStaff();
        if (!alive) {
            co_return;
        }
    }
    if (storedTerminalSettings(m_store) !=
        TerminalSettings{m_ipAddress.value_or(QString()), m_port.value_or(QString()), m_useTcp}) {
        // Settings saved since this session opened name another terminal:
        // the read is from that one. The old session is left politely when
        // it still answers.
        if (const std::shared_ptr<Terminal> old = m_terminal) {
            try {
                co_await device::Connect::disconnect(*old->session);
            } catch (const std::exception& error) {
                kit::debugLog(QStringLiteral("WRN: leaving the previous terminal failed: ") +
                              reasonOf(error));
            }
            if (!alive) {
                co_return;
            }
        }
        m_isConnected = false; // a second Refresh meanwhile reads nothing half-connected
        co_await connectFp();
        if (!alive || !m_isConnected) {
            co_return;
        }
    }
    if (!m_isConnected) {
        SnackBar(m_notifier).bottom(QStringLiteral("Connect first"));
        if (co_await rebuildList()) {
            update({kAttendancesGroup}); // the links as they are now
        }
        co_return;
    }
    const std::shared_ptr<Terminal> terminal = m_terminal;
    if (!terminal || m_readingUsers || m_readingAttendances) {
        co_return;
    }
    Busy busy(*this, {kUserGroup, kAttendancesGroup});
    m_readingUsers = true;
    m_readingAttendances = true;
    device::ReadRequest request;
    request.users = true;
    request.attendances = true;
    bool rebuild = false;
    try {
        device::ReadResult result = co_await readTerminal(terminal, request);
        if (!alive) {
            co_return;
        }
        m_users = std::move(result.users);
        m_allAttendances =
            std::make_shared<const std::vector<device::AttendanceLog>>(std::move(result.attendances));
        m_usersRead = ReadState::Fresh;
        m_attendancesRead = ReadState::Fresh;
        updateSuggestions();
        rebuild = true;
    } catch (const device::ReadCancelled&) {
        if (!alive) {
            co_return;
        }
        SnackBar(m_notifier).bottom(QStringLiteral("Refresh cancelled: the lists are as they were"));
    } catch (const std::exception& error) {
        if (!alive) {
            co_return;
        }
        showReadFailure(error);
    }
    m_readingUsers = false;
    m_readingAttendances = false;
    if (rebuild) {
        co_await rebuildList();
    }
}

QCoro::Task<> HomeController::filterAttendances() {
    Busy busy(*this, {kAttendancesGroup});
    co_await rebuildList();
}

QCoro::Task<> HomeController::resetFilter() {
    Busy busy(*this, {kAttendancesGroup, kStaffFilterGroup});
    setCurrentMonth();
    m_query.setStaffId(std::nullopt);
    co_await filterAttendances();
}

QString HomeController::timePattern() const {
    return timePatternFor(m_store.isOpen() ? m_store.time24Hour() : std::nullopt);
}

QCoro::Task<> HomeController::showDays(DayRange days) {
    if (!days.first || !days.last) {
        co_return;
    }
    m_query.setDays(days);
    fromDateText.set(kit::DateText::format(midnightOf(*days.first), kit::DateText::dayPattern));
    toDateText.set(kit::DateText::format(midnightOf(*days.last), kit::DateText::dayPattern));
    co_await filterAttendances();
}

QCoro::Task<> HomeController::dateSelector(bool isFromDate) {
    auto alive = this->alive();
    const QDate today = m_clock->now().toLocalTime().date();
    m_pickerDates = {today};
    HomeDialogs::DateRequest request{today, QDate(1970, 1, 1), QDate(today.year() + 50, 1, 1), today};
    const std::optional<QDate> picked = co_await m_dialogs.pickDate(request);
    if (!alive || !picked || !picked->isValid()) {
        co_return;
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
    update({kQueryGroup}); // no filtering: the list says it shows other picks
}

bool HomeController::checkStaffLinked(std::int64_t uid) const {
    return linkedStaff(uid) != nullptr;
}

const Staff* HomeController::linkedStaff(std::int64_t uid) const {
    return m_directory.linkedTo(uid);
}

const device::UserInfo* HomeController::userByUid(std::int64_t uid) const {
    for (const device::UserInfo& user : m_users) {
        if (user.uid && *user.uid == uid) {
            return &user;
        }
    }
    return nullptr;
}

void HomeController::assignStaffDialog(int uid) {
    // Only this user's own staff member is preselected, never the choice of
    // an earlier dialog, so that Enter cannot move another link.
    std::optional<QString> own;
    for (const Staff& staff : m_directory.staffs()) {
        if (staff.biometricEmployeeId == uid && staff.id) {
            own = QString::number(*staff.id); // the last match wins
        }
    }
    m_assignSuggested = false;
    if (!own) {
        if (const LinkSuggestion* suggestion = suggestionFor(uid)) {
            own = QString::number(suggestion->staffId);
            m_assignSuggested = true;
        }
    }
    m_assignStaffId = std::move(own);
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
    applyQuery(); // the new link's punches
    update({kAttendancesGroup});
}

void HomeController::goToSync() {
    const DayRange& days = m_query.picks().days;
    if (!days.first || !days.last) {
        return;
    }
    if (m_query.isPending() || m_rebuilding) {
        // What is uploaded is what the pickers say.
        applyQuery();
        update({kAttendancesGroup});
        if (m_filtered->empty()) {
            SnackBar(m_notifier).bottom(QStringLiteral("No attendances found for the picked range"));
            return;
        }
    }
    if (m_filtered->empty()) {
        return; // the Sync button is not shown then
    }
    // The flips made on the sync screen are kept here, for the same list.
    if (!m_syncCorrections) {
        m_syncCorrections = std::make_shared<SyncCorrections>();
    }
    m_routes.push(AppPages::kSync,
                  std::any(SyncArguments{&m_directory.staffs(), m_filtered, midnightOf(*days.first),
                                         midnightOf(*days.last), m_query.picks().staffId, m_syncCorrections,
                                         [this, alive = alive()]() -> std::shared_ptr<const PunchSubset> {
                                             return alive ? m_filtered : nullptr;
                                         }}));
}

QCoro::Task<> HomeController::logOut() {
    cancelReads(); // ends a running read; it still releases the terminal's buffer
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
    m_routes.replaceAll(AppPages::kLogin);
    co_return;
}

void HomeController::goToSettings() {
    m_routes.push(AppPages::kSetting);
}

void HomeController::cancelRead() {
    cancelReads();
}

void HomeController::tabTapped(int tab) {
    if (!m_isConnected) {
        SnackBar(m_notifier).bottom(QStringLiteral("Connect first"));
        return;
    }
    if (tab == 0) {
        launch(getUserData(), QStringLiteral("getUserData"));
    } else {
        launch(getAttendancesData(), QStringLiteral("getAttendancesData"));
    }
}

void HomeController::chooseFilterStaff(const QString& staffId) {
    m_query.setStaffId(staffId);
    update({kStaffFilterGroup, kQueryGroup});
}

void HomeController::chooseAssignStaff(const QString& staffId) {
    m_assignSuggested = m_assignSuggested && m_assignStaffId == staffId;
    m_assignStaffId = staffId;
    update({kStaffSelectGroup});
}

} // namespace app
