#include "HomeController.h"

#include "app/logic/AttendanceFilter.h"
#include "app/logic/TerminalSettings.h"
#include "app/modules/sync/SyncArguments.h"
#include "app/routes/AppPages.h"
#include "app/services/LocalStorageService.h"
#include "app/services/api/AttendanceService.h"
#include "app/utils/SnackBar.h"
#include "device/Connect.h"
#include "device/ZKTeco.h"
#include "device/error/ZKError.h"
#include "kit/DateText.h"
#include "kit/DebugLog.h"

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

kit::LocalDateTime midnightOf(const QDate& day) {
    return kit::LocalDateTime::fromFields(day.year(), day.month(), day.day());
}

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
      m_sessionFactory(std::move(options.sessionFactory)), m_pickerDates{
                                                               m_clock->now().toLocalTime().date()} {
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
    const TerminalSettings settings = storedTerminalSettings(m_store);
    m_ipAddress = settings.ipAddress;
    m_port = settings.port;
    m_useTcp = settings.useTcp;
    setCurrentMonth();

    std::vector<Staff> staffs = co_await m_api.getStaffs(alive);
    if (!alive) {
        co_return;
    }
    m_staffs = std::move(staffs);
    update({kUserGroup, kStaffFilterGroup});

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

void HomeController::setCurrentMonth() {
    const DateRange range = currentMonthRange(*m_clock);
    m_fromDate = range.fromDate;
    m_toDate = range.toDate;
    fromDateText.set(kit::DateText::format(range.fromDate, kit::DateText::dayPattern));
    toDateText.set(kit::DateText::format(range.toDate, kit::DateText::dayPattern));
}

QCoro::Task<> HomeController::connectFp() {
    if (m_connecting) {
        co_return; // one attempt at a time
    }
    auto alive = this->alive();
    m_connecting = true;
    bool connected = false;
    QString failure;
    try {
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
            failure = QStringLiteral("Can't connect to the terminal at %1:%2").arg(*m_ipAddress).arg(*port);
        }
    } catch (const std::exception& error) {
        if (!alive) {
            co_return;
        }
        failure = reasonOf(error);
        kit::debugLog(QStringLiteral("WRN: connecting to the terminal failed: ") + failure);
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
    if (const std::shared_ptr<Terminal> terminal = m_terminal) {
        try {
            co_await device::Connect::disconnect(*terminal->session);
        } catch (const std::exception& error) {
            if (!alive) {
                co_return;
            }
            kit::debugLog(QStringLiteral("WRN: disconnecting the terminal failed: ") + reasonOf(error));
            SnackBar(m_notifier).error(QStringLiteral("Disconnect failed"), reasonOf(error));
            co_return;
        }
        if (!alive) {
            co_return;
        }
    }
    m_isConnected = false;
    update();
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
    SnackBar(m_notifier).error(QStringLiteral("Reading the terminal failed"), reasonOf(error));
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
    if (m_allAttendances.empty() && !m_readingAttendances) {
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
                m_allAttendances = std::move(result.attendances);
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
        for (const std::int64_t id : app::linkedEmployeeIds(m_staffs)) {
            if (std::find(m_linkedEmployeeIds.begin(), m_linkedEmployeeIds.end(), id) ==
                m_linkedEmployeeIds.end()) {
                m_linkedEmployeeIds.push_back(id);
            }
        }
    }
    applyDateAndLinkFilter();
    update({kAttendancesGroup});
}

void HomeController::applyDateAndLinkFilter() {
    m_filteredAttendances = filterByDateAndLink(m_allAttendances, m_fromDate, m_toDate, m_linkedEmployeeIds);
}

QCoro::Task<> HomeController::filterAttendances() {
    Busy busy(*this, {kAttendancesGroup});
    applyDateAndLinkFilter();
    if (m_filterStaffId) {
        const Staff* staff = findStaffById(m_staffs, *m_filterStaffId);
        if (staff && staff->biometricEmployeeId) {
            m_filteredAttendances = filterByStaff(m_filteredAttendances, *staff);
        } else {
            // Only possible when the staff list changed under the filter.
            kit::debugLog(QStringLiteral("WRN: staff %1 of the staff filter is not in the staff list")
                              .arg(*m_filterStaffId));
            SnackBar(m_notifier)
                .error(QStringLiteral("Error"),
                       QStringLiteral("The selected staff member is no longer in the staff list"));
        }
    }
    co_return;
}

QCoro::Task<> HomeController::resetFilter() {
    Busy busy(*this, {kAttendancesGroup, kStaffFilterGroup});
    setCurrentMonth();
    m_filterStaffId.reset();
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
    const kit::LocalDateTime day = midnightOf(*picked);
    const QString text = kit::DateText::format(day, kit::DateText::pickedDayPattern);
    if (isFromDate) {
        m_fromDate = day;
        fromDateText.set(text);
    } else {
        m_toDate = day;
        toDateText.set(text);
    }
}

bool HomeController::checkStaffLinked(std::int64_t uid) const {
    return linkedStaff(uid) != nullptr;
}

const Staff* HomeController::linkedStaff(std::int64_t uid) const {
    return findStaffByEmployeeId(m_staffs, uid);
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
    for (const Staff& staff : m_staffs) {
        if (staff.biometricEmployeeId == uid && staff.id) {
            m_assignStaffId = QString::number(*staff.id); // the last match wins
        }
    }
    m_dialogs.openAssignStaff(*this, uid);
}

QCoro::Task<> HomeController::assignStaff(int uid, std::optional<QString> staffId) {
    if (!staffId || staffId->isEmpty()) {
        SnackBar(m_notifier).bottom(QStringLiteral("Select staff first"));
        co_return; // nothing to send
    }
    auto alive = this->alive();
    Busy busy(*this, {kUserGroup});
    bool assigned = false;
    try {
        assigned = co_await m_api.assignStaff(QString::number(uid), *staffId, alive);
    } catch (const std::exception& error) {
        if (!alive) {
            co_return;
        }
        kit::debugLog(QStringLiteral("WRN: assigning staff failed: ") + QString::fromUtf8(error.what()));
        SnackBar(m_notifier)
            .error(QStringLiteral("Error"),
                   QStringLiteral("The staff member could not be assigned: ") + reasonOf(error));
        co_return;
    }
    if (!alive || !assigned) {
        co_return; // a refusal was shown by the server client; the dialog stays open
    }
    try {
        std::vector<Staff> staffs = co_await m_api.getStaffs(alive);
        if (!alive) {
            co_return;
        }
        m_staffs = std::move(staffs);
    } catch (const std::exception& error) {
        if (!alive) {
            co_return;
        }
        kit::debugLog(QStringLiteral("WRN: reloading the staff list failed: ") +
                      QString::fromUtf8(error.what()));
        SnackBar(m_notifier)
            .error(QStringLiteral("Error"),
                   QStringLiteral("The staff member was assigned, but the staff list could not be "
                                  "reloaded: ") +
                       reasonOf(error));
        co_return;
    }
    m_dialogs.closeAssignStaff();
    update({kStaffFilterGroup, kStaffSelectGroup});
    SnackBar(m_notifier).success(QStringLiteral("Success"), QStringLiteral("Staff Assigned Successfully"));
}

void HomeController::goToSync() {
    if (m_filteredAttendances.empty() || !m_fromDate || !m_toDate) {
        return; // the Sync button is not shown then
    }
    m_routes.push(AppPages::kSync,
                  std::any(SyncArguments{&m_staffs, &m_filteredAttendances, *m_fromDate, *m_toDate}));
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
        SnackBar(m_notifier).error(QStringLiteral("Error"),
                                   QStringLiteral("Logging out could not be saved: %1").arg(reason));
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
    m_filterStaffId = staffId;
    update({kStaffFilterGroup});
}

void HomeController::chooseAssignStaff(const QString& staffId) {
    m_assignStaffId = staffId;
    update({kStaffSelectGroup});
}

} // namespace app
