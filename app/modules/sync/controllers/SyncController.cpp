#include "SyncController.h"

#include "app/logic/PunchCsv.h"
#include "app/logic/SyncBody.h"
#include "app/services/ApiResponse.h"
#include "app/services/ApiService.h"
#include "app/services/UploadGate.h"
#include "app/services/UploadHistory.h"
#include "app/services/api/AttendanceService.h"
#include "app/utils/SnackBar.h"
#include "kit/DateText.h"
#include "kit/DebugLog.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <unordered_set>

namespace app {
namespace {

const std::vector<Staff> kNoStaff;
const PunchSubset kNoPunches;

} // namespace

namespace {

// Why the upload gate held an upload or a repair back, in the words the
// screen shows: the same for both, with the process that runs the other
// upload when it is known.
QString gateRefusalText(const UploadGate::Attempt& gate) {
    switch (gate.refusal) {
    case UploadGate::Refusal::RunningHere:
        return SyncController::kUploadRunningText;
    case UploadGate::Refusal::RunningElsewhere:
        return gate.holder ? SyncController::kOtherUploadRunningPidText.arg(*gate.holder)
                           : SyncController::kOtherUploadRunningText;
    case UploadGate::Refusal::LockFailed:
    case UploadGate::Refusal::None:
        break;
    }
    return QStringLiteral(
               "The upload did not start: %1. Nothing was sent; check that the folder can be written, "
               "then try again.")
        .arg(gate.reason);
}

// What a piece of work on a worker thread gave: its value, or the words of
// the exception it threw.
template <typename Value> struct WorkerOutcome {
    std::optional<Value> value;
    QString error;
};

// Runs `work` on a worker thread; the future finishes with its outcome.
template <typename Work> QFuture<WorkerOutcome<std::invoke_result_t<Work>>> onWorker(Work work) {
    using Outcome = WorkerOutcome<std::invoke_result_t<Work>>;
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        Outcome outcome;
        try {
            outcome.value = work();
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        }
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    return future;
}

} // namespace

QFuture<SyncController::PreparedUpload>
SyncController::prepareUpload(QString fromDate, std::shared_ptr<const Classified> classified,
                              SyncCorrections::Flips flips, QString toDate) {
    auto promise = std::make_shared<QPromise<PreparedUpload>>();
    QFuture<PreparedUpload> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, fromDate, classified, flips = std::move(flips), toDate] {
        PreparedUpload prepared;
        prepared.body = syncBody(fromDate, withFlips(*classified, flips), toDate);
        prepared.digest = uploadDigest(prepared.body);
        promise->addResult(std::move(prepared));
        promise->finish();
    });
    return future;
}

SyncController::SyncController(AttendanceService& service, kit::Notifier& notifier, SyncArguments arguments,
                               OpenDialog openDialog, Upload upload, Ask ask)
    : m_service(service), m_notifier(notifier), m_arguments(arguments), m_openDialog(std::move(openDialog)),
      m_upload(std::move(upload)), m_ask(std::move(ask)), m_staffs(&kNoStaff), m_attendances(&kNoPunches),
      m_classified(std::make_shared<const Classified>()) {
    isLoading.set(true); // nothing can be uploaded before the list is classified
}

void SyncController::setState(State state) {
    if (m_state == state) {
        return;
    }
    const bool wasClassifying = m_state == State::Classifying;
    m_state = state;
    isLoading.set(state == State::Classifying);
    // Done and Failed end an upload while its outcome is recorded; a list
    // that could not be classified is Failed with no upload at all.
    isSyncing.set(state == State::Uploading ||
                  ((state == State::Done || state == State::Failed) && !m_classifyFailed));
    QStringList groups{kStateGroup, kSyncGroup};
    if (wasClassifying) {
        groups << kListGroup << kChecksGroup;
    }
    update(groups);
}

QString SyncController::syncButtonText() const {
    switch (m_state) {
    case State::Classifying:
        return QStringLiteral("Classifying…");
    case State::Ready:
        return QStringLiteral("Sync to ZEL");
    case State::Uploading:
    case State::Done:
        return QStringLiteral("Uploading…");
    case State::Failed:
        // Failed for good only when the list could not be classified; after
        // an upload it is the moment its outcome is recorded.
        return m_classifyFailed ? QStringLiteral("Not classified") : QStringLiteral("Uploading…");
    }
    return {};
}

QString SyncController::discardQuestion(std::size_t changes) {
    return changes == 1 ? QStringLiteral("Discard 1 change?")
                        : QStringLiteral("Discard %1 changes?").arg(changes);
}

ValidatedAttendanceLog SyncController::log(std::size_t row) const {
    ValidatedAttendanceLog log = m_classified->logs.at(row);
    if (const auto flip = m_flips.find(row); flip != m_flips.end()) {
        log.isOut = flip->second;
    }
    return log;
}

std::vector<ValidatedAttendanceLog> SyncController::withFlips(const Classified& classified,
                                                              const SyncCorrections::Flips& flips) {
    std::vector<ValidatedAttendanceLog> logs = classified.logs;
    for (const auto& [row, isOut] : flips) {
        if (row < logs.size()) {
            logs[row].isOut = isOut;
        }
    }
    return logs;
}

QCoro::Task<> SyncController::onInit() {
    auto alive = this->alive();
    update({kListGroup, kStateGroup}); // the busy indicator while the punches are classified
    try {
        m_staffs = m_arguments.staffs ? m_arguments.staffs : &kNoStaff;
        m_attendances = m_arguments.attendances ? m_arguments.attendances.get() : &kNoPunches;
        m_fromDate = m_arguments.fromDate;
        m_toDate = m_arguments.toDate;
        m_fromDateParam = kit::DateText::format(m_fromDate, kit::DateText::requestDayPattern);
        m_toDateParam = kit::DateText::format(m_toDate, kit::DateText::requestDayPattern);
        m_fromDateLabel = kit::DateText::format(m_fromDate, kit::DateText::dayPattern);
        m_toDateLabel = kit::DateText::format(m_toDate, kit::DateText::dayPattern);
        for (const Staff& staff : *m_staffs) {
            if (staff.biometricEmployeeId) {
                m_names.try_emplace(*staff.biometricEmployeeId,
                                    QString::fromStdString(staff.name.value_or(std::string())));
            }
        }
        co_await checkInOut();
    } catch (const std::exception& e) {
        if (alive) {
            kit::debugLog(QStringLiteral("WRN: classification failed: %1").arg(QString::fromUtf8(e.what())));
            m_classifyFailed = true;
        }
    }
    if (!alive) {
        co_return;
    }
    if (m_state == State::Classifying) {
        setState(m_classifyFailed ? State::Failed : State::Ready);
    }
}

QCoro::Task<> SyncController::checkInOut() {
    auto alive = this->alive();
    // The punches are immutable and kept alive by this frame.
    const std::shared_ptr<const PunchSubset> held = m_arguments.attendances;
    const PunchSubset& punches = held ? *held : kNoPunches;
    InOutClassifier classifier;
    PunchDigest digest;
    classifier.reserve(punches.size());
    for (std::size_t next = 0; next < punches.size();) {
        if (next > 0) {
            // Give the event loop a turn between portions.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!alive) {
                co_return;
            }
        }
        const std::size_t end = std::min(punches.size(), next + kPortion);
        for (; next < end; ++next) {
            classifier.add(punches[next]);
            digest.add(punches[next]);
        }
    }
    if (classifier.skipped() > 0) {
        kit::debugLog(QStringLiteral("WRN: %1 punches without a decimal user id left out of the sync")
                          .arg(classifier.skipped()));
    }
    auto classified = std::make_shared<Classified>();
    classified->staffDays = classifier.takeStaffDays();
    classified->logs = classifier.takeValidatedLogs();
    {
        std::unordered_set<int64_t> staff;
        for (const StaffDayLastInOut& day : classified->staffDays) {
            staff.insert(day.biometricEmployeeId);
        }
        classified->staff = staff.size();
    }
    classified->key = {digest.finish(), m_fromDate.date(), m_toDate.date(), m_arguments.staffId};
    const std::vector<ValidatedAttendanceLog>& logs = classified->logs;
    DaysToCheckFinder finder(logs.size());
    for (std::size_t next = 0; next < logs.size();) {
        if (next > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!alive) {
                co_return;
            }
        }
        const std::size_t end = std::min(logs.size(), next + kPortion);
        for (; next < end; ++next) {
            finder.add(logs[next]);
        }
    }
    m_checks = finder.finish();
    // The flips kept from an earlier visit of this very list.
    SyncCorrections::Flips flips;
    if (m_arguments.corrections) {
        for (const auto& [row, isOut] : m_arguments.corrections->flipsFor(classified->key)) {
            if (row < logs.size() && logs[row].isOut != isOut) {
                flips.emplace(row, isOut);
                ValidatedAttendanceLog flipped = logs[row];
                flipped.isOut = isOut;
                followFlip(m_checks, row, flipped);
            }
        }
        m_arguments.corrections->keep(classified->key, flips);
    }
    m_flips = std::move(flips);
    m_classified = std::move(classified);
}

void SyncController::syncToZel() {
    if (!canStart()) {
        return; // the button says why
    }
    m_earlierUploadsRead = false; // Cancel is the default until they are known
    if (m_openDialog) {
        m_closeDialog = m_openDialog(*this);
    }
    launch(readEarlierUploads(), QStringLiteral("Read the upload history"));
}

UploadScope SyncController::uploadScope() const {
    return {m_service.config().baseAddress.toString(), m_upload.email, m_fromDate.date(), m_toDate.date(),
            m_arguments.staffId};
}

QCoro::Task<> SyncController::readEarlierUploads() {
    auto alive = this->alive();
    // The database may be held by another process's write for a moment: the
    // read waits for it on a worker thread, never on the UI thread.
    auto reading = onWorker([history = UploadHistory(m_upload.folder), scope = uploadScope()] {
        return overlappingUploads(history.entries(), scope);
    });
    auto read = co_await reading;
    if (!alive) {
        co_return;
    }
    m_earlierUploads = read.value ? std::move(*read.value) : std::vector<UploadRecord>();
    m_historyProblem = read.value ? QString() : read.error;
    m_earlierUploadsRead = true;
    if (!read.value) {
        kit::debugLog(QStringLiteral("WRN: the upload history cannot be read: %1").arg(read.error));
    }
    update({kSyncGroup});
}

QCoro::Task<> SyncController::repairHistory() {
    if (isSyncing() || m_repairing) {
        co_return;
    }
    auto alive = this->alive();
    kit::Notifier& notifier = m_notifier;
    // No upload may write to the history while it is moved aside.
    UploadGate::Attempt gate = m_upload.gate.tryClaim(m_upload.folder);
    if (!gate.claim) {
        SnackBar(notifier).error(QStringLiteral("Error"), gateRefusalText(gate));
        co_return;
    }
    m_repairing = true;
    update({kSyncGroup});
    auto repairing = onWorker([history = UploadHistory(m_upload.folder)] { return history.repair(); });
    const auto repaired = co_await repairing;
    gate.claim.reset();
    if (!repaired.value) {
        kit::debugLog(QStringLiteral("WRN: the upload history was not repaired: %1").arg(repaired.error));
        SnackBar(notifier).error(QStringLiteral("Error"),
                                 QStringLiteral("The upload history could not be repaired: ") +
                                     repaired.error);
    } else if (repaired.value->keptAs.isEmpty()) {
        SnackBar(notifier).success(QStringLiteral("Success"),
                                   QStringLiteral("The upload history can be read; nothing was changed."));
    } else {
        SnackBar(notifier).success(
            QStringLiteral("Success"),
            QStringLiteral("Upload history repaired: %1 %2 recovered. The damaged file was kept as %3.")
                .arg(repaired.value->uploads)
                .arg(repaired.value->uploads == 1 ? QStringLiteral("upload") : QStringLiteral("uploads"),
                     QDir::toNativeSeparators(repaired.value->keptAs)));
    }
    if (!alive) {
        co_return;
    }
    m_repairing = false;
    update({kSyncGroup});
    co_await readEarlierUploads();
}

QCoro::Task<> SyncController::upload() {
    if (!canStart()) {
        co_return; // one upload at a time, of a classified list; the button says why
    }
    auto alive = this->alive();
    // What the outcome needs, kept here: the notification is shown even when
    // the screen has been left meanwhile, so that the administrator learns
    // whether the punches reached the server.
    kit::Notifier& notifier = m_notifier;
    const std::function<void()> closeDialog = m_closeDialog;
    UploadHistory history(m_upload.folder);

    UploadGate::Attempt gate = m_upload.gate.tryClaim(m_upload.folder);
    if (!gate.claim) {
        kit::debugLog(QStringLiteral("WRN: sync to ZEL not started: %1").arg(gate.reason));
        SnackBar(notifier).error(QStringLiteral("Error"), gateRefusalText(gate));
        co_return;
    }
    const std::unique_ptr<UploadGate::Claim> claim = std::move(gate.claim);
    setState(State::Uploading);
    // Back to Ready on every way out, for another try, while the screen is
    // there.
    struct BackToReady {
        SyncController* controller;
        kit::LifeGuard::Token alive;
        ~BackToReady() {
            if (alive) {
                controller->setState(State::Ready);
            }
        }
    } backToReady{this, alive};
    const auto ended = [this, &alive](UploadResult result) {
        if (alive) {
            setState(result == UploadResult::Accepted ? State::Done : State::Failed);
        }
    };
    // The home route's service: reached after a wait only while it is there.
    AttendanceService* service = &m_service;
    const kit::LifeGuard::Token serviceAlive = m_service.alive();

    UploadRecord record;
    record.time = QDateTime::currentDateTimeUtc();
    record.email = m_upload.email;
    record.server = m_service.config().baseAddress.toString();
    record.from = m_fromDate.date();
    record.to = m_toDate.date();
    record.staffId = m_arguments.staffId;
    record.punches = static_cast<qint64>(m_classified->logs.size());
    const std::size_t punches = m_classified->logs.size();
    // The body of a long list is megabytes of JSON and its digest a pass over
    // them: both are made on a worker thread, from the list as it is now.
    // Work handed to another thread is started in a statement of its own and
    // only its future is awaited: this compiler may destroy twice an object
    // made inside an awaited expression.
    QFuture<PreparedUpload> preparing = prepareUpload(m_fromDateParam, m_classified, m_flips, m_toDateParam);
    auto [body, digest] = co_await preparing;
    record.digest = std::move(digest);
    // The history is written and flushed to disk before the send and again
    // after it; a flush can take tens of milliseconds, so it happens on a
    // worker thread while the upload waits for it.
    auto adding = onWorker([history, record]() mutable { return history.add(record); });
    const auto added = co_await adding;
    if (!added.value) {
        kit::debugLog(QStringLiteral("WRN: sync to ZEL not sent: %1").arg(added.error));
        ended(UploadResult::Failed);
        SnackBar(notifier).error(QStringLiteral("Error"), kNotRecordedText + u' ' + added.error);
        if (alive) {
            m_historyProblem = added.error; // the dialog offers the repair
            update({kSyncGroup});
        }
        co_return;
    }
    record = *added.value;

    UploadOutcome outcome;
    try {
        if (!serviceAlive) {
            throw RequestCancelled("the request was not sent: its service was discarded");
        }
        // Not tied to this screen: the request runs to its end even when the
        // screen is left, and its outcome is told.
        outcome = co_await service->uploadSyncBody(std::move(body));
    } catch (const RequestCancelled& e) {
        // The home route and its service went away: the application is
        // closing or the account signed out. The history keeps "unknown".
        kit::debugLog(QStringLiteral("WRN: sync to ZEL cancelled: %1").arg(QString::fromUtf8(e.what())));
        co_return;
    } catch (const std::exception& e) {
        // Whether the body went out is not known here.
        outcome = {UploadResult::Unknown, QString::fromUtf8(e.what()), false};
        kit::debugLog(QStringLiteral("WRN: sync to ZEL failed: %1").arg(QString::fromUtf8(e.what())));
    }
    ended(outcome.result);
    auto recording = onWorker([history, id = record.id, result = outcome.result]() mutable {
        history.setOutcome(id, result);
        return true;
    });
    const auto recorded = co_await recording;
    if (!recorded.value) {
        kit::debugLog(QStringLiteral("WRN: the upload's outcome was not recorded: %1").arg(recorded.error));
    }
    if (alive) {
        co_await readEarlierUploads();
    }
    switch (outcome.result) {
    case UploadResult::Accepted:
        if (alive && closeDialog) {
            closeDialog();
        }
        SnackBar(notifier).success(QStringLiteral("Success"), acceptedText(punches, outcome.message));
        break;
    case UploadResult::Refused:
        SnackBar(notifier).error(QStringLiteral("Error"), outcome.message);
        break;
    case UploadResult::Unknown:
        SnackBar(notifier).error(kUnknownTitle, unknownText(outcome));
        break;
    case UploadResult::Failed:
        SnackBar(notifier).error(QStringLiteral("Error"), ApiResponse::kFailureText);
        break;
    }
}

UploadQuestion SyncController::question() const {
    const PunchTally tally{rowCount(), m_classified ? m_classified->staff : 0};
    UploadQuestion asked = uploadQuestion(tally, DayRange{m_fromDate.date(), m_toDate.date()},
                                          m_checks.days.size(), m_earlierUploads);
    asked.cancelIsDefault = asked.cancelIsDefault || !m_earlierUploadsRead;
    return asked;
}

QString SyncController::unknownText(const UploadOutcome& outcome) {
    return outcome.message.isEmpty() ? kUnknownText
                                     : kUnknownText + QStringLiteral(" (") + outcome.message + u')';
}

void SyncController::setIsOut(std::size_t row, bool isOut) {
    if (m_state == State::Classifying || row >= rowCount() || log(row).isOut == isOut) {
        return;
    }
    if (m_classified->logs[row].isOut == isOut) {
        m_flips.erase(row); // back as classified
    } else {
        m_flips[row] = isOut;
    }
    followFlip(m_checks, row, log(row));
    if (m_arguments.corrections) {
        m_arguments.corrections->keep(m_classified->key, m_flips);
    }
    update({kChecksGroup});
}

QCoro::Task<bool> SyncController::mayLeave() {
    if (m_asking) {
        co_return false; // the question is already up
    }
    if (m_flips.empty() || !m_arguments.currentPunches) {
        co_return true;
    }
    const std::shared_ptr<const PunchSubset> current = m_arguments.currentPunches();
    if (!current || current == m_arguments.attendances) {
        co_return true; // the same list: the flips stay kept for it
    }
    auto alive = this->alive();
    m_asking = true;
    // A list rebuilt meanwhile may hold the same punches; its digest is made
    // on a worker thread.
    auto digesting = onWorker([current] { return PunchDigest::of(*current); });
    const auto digest = co_await digesting;
    if (!alive) {
        co_return false;
    }
    if (digest.value && *digest.value == m_classified->key.punches) {
        m_asking = false;
        co_return true;
    }
    bool discard = true;
    if (m_ask) {
        auto asking = m_ask(discardQuestion(m_flips.size()));
        discard = co_await asking;
        if (!alive) {
            co_return false;
        }
    }
    m_asking = false;
    if (discard && m_arguments.corrections) {
        m_arguments.corrections->clear();
    }
    co_return discard;
}

QString SyncController::checksSummary() const {
    return daysToCheckSummary(m_checks.days.size());
}

void SyncController::setOnlyDaysToCheck(bool only) {
    m_onlyDaysToCheck = only;
    m_shownRows.clear();
    if (only) {
        for (std::size_t row = 0; row < rowCount(); ++row) {
            if (m_checks.isFlagged(row)) {
                m_shownRows.push_back(row);
            }
        }
    }
    update({kListGroup});
}

std::size_t SyncController::shownRowCount() const {
    return m_onlyDaysToCheck ? m_shownRows.size() : rowCount();
}

std::size_t SyncController::logIndex(std::size_t shownRow) const {
    return m_onlyDaysToCheck ? m_shownRows.at(shownRow) : shownRow;
}

QCoro::Task<bool> SyncController::exportCsv(QString path) {
    if (!canStart()) {
        co_return false; // the button says why
    }
    // The rows as they are now are written on a worker thread: the CSV of a
    // long list is megabytes. The outcome is told even when the screen has
    // been left meanwhile.
    kit::Notifier& notifier = m_notifier;
    const std::size_t punches = rowCount();
    struct Written {
        bool ok = false;
        QString error;
    };
    auto promise = std::make_shared<QPromise<Written>>();
    QFuture<Written> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path, classified = m_classified, flips = m_flips,
                                          checks = std::make_shared<const DaysToCheck>(m_checks),
                                          staffs = std::make_shared<const std::vector<Staff>>(*m_staffs)] {
        QSaveFile file(path);
        bool written = file.open(QIODevice::WriteOnly);
        if (written) {
            writePunchCsv(withFlips(*classified, flips), *checks, *staffs,
                          [&file, &written](std::string_view bytes) {
                              written = written && file.write(bytes.data(), qint64(bytes.size())) ==
                                                       qint64(bytes.size());
                          });
            written = written && file.commit();
        }
        promise->addResult(Written{written, written ? QString() : file.errorString()});
        promise->finish();
    });
    const Written written = co_await future;
    if (!written.ok) {
        kit::debugLog(QStringLiteral("WRN: CSV export to %1 failed: %2").arg(path, written.error));
        SnackBar(notifier).error(QStringLiteral("Error"),
                                 QStringLiteral("The CSV file could not be written: ") + written.error);
        co_return false;
    }
    SnackBar(notifier).success(
        QStringLiteral("Success"),
        QStringLiteral("%1 punches exported to %2").arg(punches).arg(QDir::toNativeSeparators(path)));
    co_return true;
}

QString SyncController::staffName(int64_t biometricEmployeeId) const {
    const auto found = m_names.find(biometricEmployeeId);
    return found == m_names.end() ? QString() : found->second;
}

} // namespace app
