/*
 * Classifies the punches handed over by the home screen as check-ins and check-outs, lets rows be
 * corrected, and uploads or exports the result. checkInOut builds a Classified list that is not
 * changed afterwards, and findChecks derives from it the days to check and the upload tally. Flips
 * live in a map of their own, laid over the list when rows are read. One State governs what may
 * run, and changes to the list pass through Reclassifying back to Ready. Slow work runs on pool
 * threads with copies, and after a wait the life token is tested before members are touched.
 */
#include "SyncController.h"

#include "app/logic/AttendanceFilter.h"
#include "app/logic/DayRange.h"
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
#include <QCryptographicHash>
#include <QDir>
#include <QHash>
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

// These empty lists stand in when nothing was handed over, so that m_staffs and m_attendances can
// be dereferenced without a null test.
const std::vector<Staff> kNoStaff;
const PunchSubset kNoPunches;

} // namespace

namespace {

// Why the upload gate held an upload or a repair back, in the words the
// screen shows: the same for both, with the process that runs the other
// upload when it is known.
QString gateRefusalText(const UploadGate::Attempt& gate) {
    // The switch has no default, so a compiler can warn when a new refusal is not handled. The
    // last two cases leave it for the general text below, which carries the gate's own reason.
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
    // Callers test this value, not the error text, to learn whether the work succeeded, because an
    // exception may carry an empty message. Work that has nothing to give returns true, since an
    // optional of void does not exist.
    std::optional<Value> value;
    QString error;
};

// Runs `work` on a worker thread; the future finishes with its outcome.
template <typename Work> QFuture<WorkerOutcome<std::invoke_result_t<Work>>> onWorker(Work work) {
    using Outcome = WorkerOutcome<std::invoke_result_t<Work>>;
    // A QPromise can be moved but not copied; the shared pointer lets the task hold it while the
    // caller keeps only the future.
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        Outcome outcome;
        try {
            // Only exceptions derived from std::exception become an outcome. The work handed in
            // must not throw anything else, as that would leave the task on the pool thread.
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

// Makes the request body and its digest on a pool thread. It works on copies and on the shared
// list, which does not change, because rows can still be flipped while an upload runs: setIsOut
// refuses only during classification. What is sent is therefore the list as it was when the upload
// began.
QFuture<SyncController::PreparedUpload>
SyncController::prepareUpload(QString fromDate, std::shared_ptr<const Classified> classified,
                              SyncCorrections::Flips flips, std::unordered_set<std::uint64_t> included,
                              QString toDate) {
    auto promise = std::make_shared<QPromise<PreparedUpload>>();
    QFuture<PreparedUpload> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, fromDate, classified, flips = std::move(flips),
                                          included = std::move(included), toDate] {
        PreparedUpload prepared;
        std::vector<ValidatedAttendanceLog> logs = withFlips(*classified, flips);
        // A held-back punch goes only when it was included.
        std::size_t kept = 0;
        // Closes the gaps in place. With four rows of which row 1 is held back, row 0 stays, row 2
        // moves to 1, row 3 moves to 2, and the list is cut to three. Facts and keys are looked up
        // by the original row, because `classified` itself is not compacted.
        for (std::size_t row = 0; row < logs.size(); ++row) {
            if (classified->facts[row].held == HeldBack::No || included.contains(keyOf(*classified, row))) {
                // Avoids moving an element onto itself, which could leave it emptied.
                if (kept != row) {
                    logs[kept] = std::move(logs[row]);
                }
                ++kept;
            }
        }
        logs.resize(kept);
        prepared.body = syncBody(fromDate, logs, toDate);
        // The digest is taken from the very bytes that are sent, so it has to follow the last
        // change to the body.
        prepared.digest = uploadDigest(prepared.body);
        promise->addResult(std::move(prepared));
        promise->finish();
    });
    return future;
}

// Starts with an empty classified list instead of a null pointer, so that row readers work before
// the first classification has ended.
SyncController::SyncController(AttendanceService& service, kit::Notifier& notifier, SyncArguments arguments,
                               OpenDialog openDialog, Upload upload, Ask ask, Review review)
    : m_service(service), m_notifier(notifier), m_arguments(arguments), m_openDialog(std::move(openDialog)),
      m_upload(std::move(upload)), m_ask(std::move(ask)), m_staffs(&kNoStaff), m_attendances(&kNoPunches),
      m_classified(std::make_shared<const Classified>()), m_review(std::move(review)) {
    isLoading.set(true); // nothing can be uploaded before the list is classified
}

void SyncController::setState(State state) {
    if (m_state == state) {
        return;
    }
    // Read before m_state is overwritten. Only the way out of the first classification refreshes
    // the list and the checks from here; after Reclassifying, the methods that changed them send
    // those groups themselves.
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
    case State::Reclassifying:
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

// Returns a copy of the row with its flip, if any, laid over it; the classified list keeps its own
// answer, which setIsOut needs to tell when a flip is undone. A row outside the list throws.
ValidatedAttendanceLog SyncController::log(std::size_t row) const {
    ValidatedAttendanceLog log = m_classified->logs.at(row);
    if (const auto flip = m_flips.find(row); flip != m_flips.end()) {
        log.isOut = flip->second;
    }
    return log;
}

// Does for the whole list what log does for one row. It touches no members, so worker threads can
// call it with their copies.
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

// Resolves the arguments and runs the first classification. An exception ends in Failed, so the
// screen does not stay busy for ever; reclassify, by contrast, falls back to the list it had.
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
                // When two staff members share a number, the first one keeps it. A member without
                // a name is entered with an empty one, because the mere presence of a number here
                // marks it as linked for checkInOut and addHandPunch.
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

namespace {

// What the local database keeps for the range: the pending hand punches and
// the marks.
struct Kept {
    std::vector<HandPunch> handPunches;
    std::vector<DayMark> marks;
};

// Turns the minute of the day into hours and minutes: a start minute of 330 gives 5 and 30, so the
// work day begins at 05:30.
kit::LocalDateTime startOfWorkDay(const QDate& day, const WorkDay& workDay) {
    return kit::LocalDateTime::fromFields(day.year(), day.month(), day.day(), workDay.startMinute / 60,
                                          workDay.startMinute % 60);
}

} // namespace

// Makes a fresh object for each use, so that it can be moved into a worker task without reaching
// back to the controller.
DayReview SyncController::dayReview() const {
    return DayReview(m_upload.folder, m_service.config().baseAddress.toString());
}

// Names a punch independently of its row, so that flips and inclusions survive a new
// classification. An origin of 0 or more is the index in the terminal's list, which stays the
// same. A negative one encodes an index into handPunches as -1 - index, so -1 is the first and -3
// the third. The top bit keeps the keys of hand punches apart from the terminal's indexes.
std::uint64_t SyncController::keyOf(const Classified& classified, std::size_t row) {
    const std::int64_t origin = classified.origins.at(row);
    if (origin >= 0) {
        return std::uint64_t(origin);
    }
    const HandPunch& punch = classified.handPunches.at(std::size_t(-1 - origin));
    return (std::uint64_t(1) << 63) | std::uint64_t(qHash(punch.id));
}

// Gives the export the same reasons that reason() shows on the screen, again without touching
// members.
std::vector<PunchFacts> SyncController::factsWithFlips(const Classified& classified,
                                                       const SyncCorrections::Flips& flips) {
    std::vector<PunchFacts> facts = classified.facts;
    for (const auto& [row, isOut] : flips) {
        if (row < facts.size()) {
            facts[row].reason = PunchReason::ChangedByYou;
        }
    }
    return facts;
}

// Reads hand punches and marks, merges them with the terminal's punches into the classifier,
// carries the flips over and has findChecks work out the days to check. The new list and its flips
// replace the old ones only at the very end, so a stop on the way leaves the former list in place.
// After each wait the life token is tested, since the screen may have been closed.
QCoro::Task<> SyncController::checkInOut() {
    auto alive = this->alive();
    // The punches are immutable and kept alive by this frame.
    const std::shared_ptr<const PunchSubset> held = m_arguments.attendances;
    const PunchSubset& punches = held ? *held : kNoPunches;
    const WorkDay workDay = m_review.classification.dayStart;
    const QDate first = m_fromDate.date();
    const QDate last = m_toDate.date();

    // The hand punches not uploaded yet and the marks of the range, read on
    // a worker thread (another process may hold the database for a moment).
    auto reading = onWorker([review = dayReview(), from = startOfWorkDay(first, workDay),
                             until = startOfWorkDay(last.addDays(1), workDay), first, last] {
        return Kept{review.pendingHandPunches(from, until), review.marks(first, last)};
    });
    auto read = co_await reading;
    if (!alive) {
        co_return;
    }
    std::vector<HandPunch> hand;
    if (read.value) {
        // Only those of the staff members the list is for.
        std::optional<std::int64_t> picked;
        if (m_arguments.staffId) {
            const Staff* staff = findStaffById(*m_staffs, *m_arguments.staffId);
            // A pick that is not found or has no number becomes -1 instead of staying empty,
            // because an empty pick lets everyone through.
            picked = staff && staff->biometricEmployeeId ? *staff->biometricEmployeeId : -1;
        }
        for (HandPunch& punch : read.value->handPunches) {
            if (m_names.contains(punch.employeeId) && (!picked || *picked == punch.employeeId)) {
                hand.push_back(std::move(punch));
            }
        }
        m_marks = std::move(read.value->marks);
    } else {
        // A failed read does not stop the classification: it goes on without hand punches, and
        // m_marks keeps what it held before.
        kit::debugLog(
            QStringLiteral("WRN: hand punches and checked days cannot be read: %1").arg(read.error));
    }

    ClassifyOptions options;
    options.inOutFrom = m_review.classification.inOutFrom;
    options.workDay = workDay;
    // Without a known time of reading, the present moment is the limit for holding punches back.
    options.heldBack =
        HeldBackRule(m_review.readAt.isValid() ? m_review.readAt : QDateTime::currentDateTimeUtc());
    if (options.inOutFrom == InOutFrom::Terminal) {
        // Whether the terminal records keys is judged on its whole table.
        TerminalKeysWatch watch;
        if (const auto& all = punches.all()) {
            for (std::size_t next = 0; next < all->size(); ++next) {
                // This loop runs on the UI thread, so it pauses after each kPortion entries. The
                // first test avoids a pause before any work is done.
                if (next > 0 && next % kPortion == 0) {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // a turn for the event loop
                    if (!alive) {
                        co_return;
                    }
                }
                watch.add((*all)[next].state);
            }
        }
        options.terminalRecordsKeys = watch.recordsKeys();
    }

    InOutClassifier classifier(options);
    HandPunchQueue queue(hand, workDay);
    StaffDayDigests digests(workDay);
    PunchDigest digest;
    std::vector<std::int64_t> origins;
    origins.reserve(punches.size() + hand.size());
    // Marks a row as added by hand until its punch is found further down. The smallest 64-bit
    // number cannot clash with a real origin, which is an index or a small negative number.
    constexpr std::int64_t kByHand = std::numeric_limits<std::int64_t>::min();
    classifier.reserve(punches.size() + hand.size());
    for (std::size_t next = 0; next < punches.size(); ++next) {
        if (next > 0 && next % kPortion == 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // a turn for the event loop
            if (!alive) {
                co_return;
            }
        }
        const device::AttendanceLog& punch = punches[next];
        // The queue first adds the hand punches that come before this one, so they get their rows
        // in order.
        queue.before(punch, classifier);
        // Keeps origins parallel to the classifier's rows. After punch 0 it holds [0]; if one hand
        // punch then goes in, the resize makes it [0, kByHand], and accepting punch 1 gives [0,
        // kByHand, 1]. A punch that the classifier refuses gets neither a row nor an origin.
        origins.resize(classifier.validatedLogs().size(), kByHand);
        if (classifier.add(punch)) {
            origins.push_back(std::int64_t(next));
            digests.add(*punchUserNumber(punch.id), punch);
        }
        // Refused punches are hashed too, so the result equals PunchDigest::of for the same list,
        // which mayLeave relies on.
        digest.add(punch);
    }
    // Adds the hand punches later than the last terminal punch; the resize after it gives their
    // rows an origin as well.
    queue.rest(classifier);
    origins.resize(classifier.validatedLogs().size(), kByHand);
    classifier.finish();
    if (classifier.skipped() > 0) {
        kit::debugLog(QStringLiteral("WRN: %1 punches without a decimal user id left out of the sync")
                          .arg(classifier.skipped()));
    }
    auto classified = std::make_shared<Classified>();
    classified->notice = classifier.notice();
    classified->staffDays = classifier.takeStaffDays();
    classified->logs = classifier.takeValidatedLogs();
    classified->facts = classifier.takeFacts();
    // The rows added by hand, matched to their punches: the queue keeps the
    // order of a staff-day's hand punches, which are by time.
    {
        std::unordered_map<QString, std::vector<std::size_t>> waiting;
        // Filled from the last punch to the first, because matches are taken from the back. Two
        // equal punches at indexes 0 and 1 are stored as {1, 0}, so the earlier row gets index 0
        // and the later one index 1.
        for (std::size_t i = hand.size(); i-- > 0;) {
            const HandPunch& punch = hand[i];
            waiting[QString::number(punch.employeeId) + u' ' + punch.when.toIsoString() +
                    (punch.isOut ? u'o' : u'i')]
                .push_back(i);
        }
        for (std::size_t row = 0; row < origins.size(); ++row) {
            if (origins[row] != kByHand) {
                continue;
            }
            const ValidatedAttendanceLog& log = classified->logs[row];
            auto& found = waiting[QString::number(log.biometricEmployeeId) + u' ' +
                                  log.dateTime.toIsoString() + (log.isOut ? u'o' : u'i')];
            origins[row] = found.empty() ? -1 : -1 - std::int64_t(found.back());
            if (!found.empty()) {
                found.pop_back();
            }
        }
    }
    classified->origins = std::move(origins);
    {
        QCryptographicHash handDigest(QCryptographicHash::Sha256);
        for (const HandPunch& punch : hand) {
            digests.add(punch);
            handDigest.addData(punch.id.toUtf8());
            handDigest.addData(QByteArrayView("\n", 1));
        }
        classified->key.handPunches = hand.empty() ? QByteArray() : handDigest.result();
    }
    // Moved only here, because the matching of rows and both digests above still read `hand`.
    classified->handPunches = std::move(hand);
    classified->digests = digests.finish();
    {
        // Counts each staff member once, however many work days the list holds for them.
        std::unordered_set<int64_t> staff;
        for (const StaffDayLastInOut& day : classified->staffDays) {
            staff.insert(day.biometricEmployeeId);
        }
        classified->staff = staff.size();
    }
    classified->key.punches = digest.finish();
    classified->key.from = first;
    classified->key.to = last;
    classified->key.staffId = m_arguments.staffId;

    // The flips: those of the list classified before on this screen, on
    // their punches; on the first classification, those kept from an
    // earlier visit of this very list.
    SyncCorrections::Flips wanted;
    if (m_classified && !m_classified->logs.empty()) {
        std::unordered_map<std::uint64_t, bool> byKey;
        // Rows move when a hand punch goes in, so flips are carried by key. A flip on row 5 lands
        // on row 6 after a new punch has taken row 2.
        for (const auto& [row, isOut] : m_flips) {
            byKey.emplace(keyOf(*m_classified, row), isOut);
        }
        for (std::size_t row = 0; row < classified->logs.size() && !byKey.empty(); ++row) {
            if (const auto found = byKey.find(keyOf(*classified, row)); found != byKey.end()) {
                wanted.emplace(row, found->second);
                // A key is used once; when none is left, the loop above ends early.
                byKey.erase(found);
            }
        }
    } else if (m_arguments.corrections) {
        wanted = m_arguments.corrections->flipsFor(classified->key);
    }
    SyncCorrections::Flips flips;
    for (const auto& [row, isOut] : wanted) {
        // Drops a flip that the new classification already agrees with. If a row was flipped to
        // out and an added punch now makes it out anyway, nothing is left to correct. The map thus
        // holds real differences only, and its size can serve as the number of changes in the
        // discard question.
        if (row < classified->logs.size() && classified->logs[row].isOut != isOut) {
            flips.emplace(row, isOut);
        }
    }
    if (m_arguments.corrections) {
        // Stored under the new key, since added hand punches change the key and the flips would
        // not be found under the former one.
        m_arguments.corrections->keep(classified->key, flips);
    }
    // False means that the controller has gone during a pause, so no member may be touched any
    // more.
    if (!co_await findChecks(classified, flips)) {
        co_return;
    }
    // Flips and list are exchanged without a wait between them, so nothing on the UI thread can
    // see the flips of one list laid over the rows of the other.
    m_flips = std::move(flips);
    m_classified = std::move(classified);
    if (m_onlyDaysToCheck) {
        setOnlyDaysToCheck(true); // the rows moved
    }
}

// Goes through the rows in portions and works out the days to check, the marks that hold and what
// an upload would send. The parameters are taken by value because a coroutine's references could
// dangle across its pauses. The results are stored together at the end; it returns false, with
// nothing stored, when the controller has gone.
QCoro::Task<bool> SyncController::findChecks(std::shared_ptr<const Classified> classified,
                                             SyncCorrections::Flips flips) {
    auto alive = this->alive();
    const CheckedDays checked(m_marks, classified->digests);
    const std::unordered_set<std::uint64_t> included = m_included;
    const std::vector<ValidatedAttendanceLog>& logs = classified->logs;
    DaysToCheckFinder finder(logs.size());
    std::unordered_set<int64_t> staff;
    std::size_t sent = 0;
    for (std::size_t row = 0; row < logs.size(); ++row) {
        if (row > 0 && row % kPortion == 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // a turn for the event loop
            if (!alive) {
                co_return false;
            }
        }
        PunchFacts facts = classified->facts[row];
        // A punch included after all is the administrator's decision: it no
        // longer makes its day one to check.
        if (facts.held != HeldBack::No && included.contains(keyOf(*classified, row))) {
            facts.held = HeldBack::No;
        }
        finder.add(logs[row], facts);
        // Only rows that would be sent count. Of ten rows with two held back and one of those
        // included, nine are counted.
        if (facts.held == HeldBack::No) {
            ++sent;
            staff.insert(logs[row].biometricEmployeeId);
        }
    }
    DaysToCheck checks = finder.finish(checked);
    // The finder sees the rows as classified, and the flips are applied afterwards through
    // followFlip, the same step that setIsOut uses for a single change.
    for (const auto& [row, isOut] : flips) {
        ValidatedAttendanceLog flipped = logs[row];
        flipped.isOut = isOut;
        followFlip(checks, row, flipped);
    }
    m_checks = std::move(checks);
    m_checked = checked;
    m_uploadTally = {sent, staff.size()};
    co_return true;
}

// Builds the list again after a hand punch was added. When that throws, the former list and flips
// are still in place, so the state goes back to Ready and not to Failed.
QCoro::Task<> SyncController::reclassify() {
    auto alive = this->alive();
    setState(State::Reclassifying);
    try {
        co_await checkInOut();
    } catch (const std::exception& e) {
        if (alive) {
            kit::debugLog(QStringLiteral("WRN: classification failed: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    if (!alive) {
        co_return;
    }
    setState(State::Ready);
    update({kListGroup, kChecksGroup});
}

PunchReason SyncController::reason(std::size_t row) const {
    return m_flips.contains(row) ? PunchReason::ChangedByYou : m_classified->facts.at(row).reason;
}

// A row beyond the list counts as not held back, whereas reason() throws for one.
HeldBack SyncController::heldBack(std::size_t row) const {
    return row < m_classified->facts.size() ? m_classified->facts[row].held : HeldBack::No;
}

bool SyncController::isIncluded(std::size_t row) const {
    return heldBack(row) != HeldBack::No && m_included.contains(keyOf(*m_classified, row));
}

// Goes from the row to its staff-day and from there to the mark. The table is empty until
// findChecks has run once, hence the test of the bounds.
bool SyncController::isChecked(std::size_t row) const {
    if (row >= m_checks.rowStaffDay.size()) {
        return false;
    }
    return m_checks.staffDays[m_checks.rowStaffDay[row]].checked;
}

std::uint64_t SyncController::rowKey(std::size_t row) const {
    return keyOf(*m_classified, row);
}

// Joins up to three parts in a fixed order: the reason for the direction, why the row is held back
// (with "included" when it goes anyway), and the note on its day.
QString SyncController::rowNote(std::size_t row) const {
    QStringList parts{punchReasonText(reason(row))};
    if (const HeldBack held = heldBack(row); held != HeldBack::No) {
        parts << (isIncluded(row) ? heldBackText(held) + QStringLiteral(", included") : heldBackText(held));
    }
    if (const QString day = dayNote(row); !day.isEmpty()) {
        parts << day;
    }
    return parts.join(QStringLiteral(", "));
}

QString SyncController::dayNote(std::size_t row) const {
    if (m_checks.isFlagged(row)) {
        // The index is valid only for a flagged row, so the test above has to come first.
        const DayToCheck& day = m_checks.days[std::size_t(m_checks.rowDay[row])];
        // A held-back row says so itself; its day's other reasons remain.
        DayToCheck others = day;
        if (heldBack(row) != HeldBack::No) {
            others.held = HeldBack::No;
        }
        const QString reason = dayToCheckReason(others);
        return reason.isEmpty() ? QString() : QStringLiteral("To check: ") + reason;
    }
    return isChecked(row) ? QStringLiteral("checked") : QString();
}

bool SyncController::canAddPunch(std::size_t row) const {
    return canStart() && m_checks.isFlagged(row);
}

bool SyncController::canMarkChecked(std::size_t row) const {
    return canStart() && m_checks.isFlagged(row);
}

bool SyncController::canInclude(std::size_t row) const {
    return canStart() && row < rowCount() && heldBack(row) != HeldBack::No && !isIncluded(row);
}

void SyncController::askAddPunch(std::size_t row) {
    if (canAddPunch(row) && m_review.openAddPunch) {
        m_review.openAddPunch(*this, row);
    }
}

// Takes the work day from the facts and not from the date of the punch, because a punch after
// midnight can belong to the day before.
SyncController::StaffDay SyncController::staffDayOf(std::size_t row) const {
    const ValidatedAttendanceLog& log = m_classified->logs.at(row);
    return {log.biometricEmployeeId, m_classified->facts.at(row).workDate(),
            staffName(log.biometricEmployeeId)};
}

// Finds the calendar day on which a time of the work day falls. With a day start of 05:00 (minute
// 300), 01:30 is minute 90 and belongs to the next date, while 05:00 and 08:00 stay on the work
// day's own date.
kit::LocalDateTime SyncController::punchTime(const QDate& workDay, const QTime& time) const {
    const int minute = time.hour() * 60 + time.minute();
    const QDate day = minute < m_review.classification.dayStart.startMinute ? workDay.addDays(1) : workDay;
    return kit::LocalDateTime::fromFields(day.year(), day.month(), day.day(), time.hour(), time.minute(),
                                          time.second());
}

// Stores the punch in the local database first and then classifies the whole list again, which
// reads it back from there. One more punch can turn the direction of those after it, so adding a
// single row would not do.
QCoro::Task<bool> SyncController::addHandPunch(std::int64_t employeeId, QDate workDay, QTime time,
                                               bool isOut) {
    if (!canStart()) {
        co_return false;
    }
    auto alive = this->alive();
    kit::Notifier& notifier = m_notifier;
    HandPunch punch;
    punch.employeeId = employeeId;
    punch.when = punchTime(workDay, time);
    punch.isOut = isOut;
    punch.addedBy = m_upload.email;
    punch.added = QDateTime::currentDateTimeUtc();
    // Nothing has been stored at this point. The limits follow what checkInOut reads back: a punch
    // outside the range or of an unlinked number would not appear in the list.
    if (!time.isValid() || !m_names.contains(employeeId) || workDay < m_fromDate.date() ||
        workDay > m_toDate.date()) {
        SnackBar(notifier).error(
            QStringLiteral("Error"),
            QStringLiteral("A punch can be added only for a linked staff member on a day "
                           "from %1 to %2.")
                .arg(m_fromDateLabel, m_toDateLabel));
        co_return false;
    }
    // Set before the first wait, so that setIsOut refuses changes while the list is being rebuilt.
    setState(State::Reclassifying);
    auto adding = onWorker([review = dayReview(), punch]() mutable { return review.addHandPunch(punch); });
    auto added = co_await adding;
    if (!alive) {
        co_return false;
    }
    if (!added.value) {
        kit::debugLog(QStringLiteral("WRN: the hand punch was not kept: %1").arg(added.error));
        SnackBar(notifier).error(QStringLiteral("Error"),
                                 QStringLiteral("The punch could not be kept in the local database, so it "
                                                "was not added: ") +
                                     added.error);
        // The list was not touched, so it is ready again without a new classification.
        setState(State::Ready);
        co_return false;
    }
    co_await reclassify();
    co_return bool(alive);
}

// Stores a mark for the staff-day of this row and works out the checks again. The directions do
// not depend on marks, so the list is not classified anew.
QCoro::Task<> SyncController::markChecked(std::size_t row) {
    if (!canMarkChecked(row)) {
        co_return;
    }
    auto alive = this->alive();
    kit::Notifier& notifier = m_notifier;
    const StaffDay day = staffDayOf(row);
    DayMark mark;
    mark.employeeId = day.employeeId;
    mark.workDay = day.workDay;
    // The mark carries the digest of the punches it was made on, and findChecks hands the marks to
    // CheckedDays together with the current digests. They are looked up by employee number and
    // Julian day.
    if (const auto digest = m_classified->digests.find({day.employeeId, day.workDay.toJulianDay()});
        digest != m_classified->digests.end()) {
        mark.digest = digest->second;
    }
    mark.markedBy = m_upload.email;
    mark.marked = QDateTime::currentDateTimeUtc();
    setState(State::Reclassifying);
    auto marking = onWorker([review = dayReview(), mark]() mutable {
        review.mark(mark);
        return true;
    });
    const auto marked = co_await marking;
    if (!alive) {
        co_return;
    }
    if (!marked.value) {
        kit::debugLog(QStringLiteral("WRN: the day was not marked as checked: %1").arg(marked.error));
        SnackBar(notifier).error(QStringLiteral("Error"),
                                 QStringLiteral("The day could not be marked as checked in the local "
                                                "database: ") +
                                     marked.error);
    } else {
        // Takes out a former mark of the same staff-day, so that the new one replaces it in memory
        // and no second entry piles up.
        std::erase_if(m_marks, [&mark](const DayMark& kept) {
            return kept.employeeId == mark.employeeId && kept.workDay == mark.workDay;
        });
        m_marks.push_back(mark);
        if (!co_await findChecks(m_classified, m_flips)) {
            co_return;
        }
    }
    setState(State::Ready);
    update({kChecksGroup});
}

QCoro::Task<> SyncController::includeAnyway(std::size_t row) {
    if (!canInclude(row)) {
        co_return;
    }
    auto alive = this->alive();
    // The key is remembered and not the row, so the choice still fits after a hand punch has moved
    // the rows.
    m_included.insert(rowKey(row));
    setState(State::Reclassifying);
    if (!co_await findChecks(m_classified, m_flips)) {
        co_return;
    }
    setState(State::Ready);
    update({kChecksGroup});
}

// Opens the confirmation at once and reads the history behind it. The flag is reset before the
// dialog opens because question() looks at it, and readEarlierUploads refreshes the dialog's group
// when it has ended.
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
    // Moving the list out leaves the optional engaged, so the tests below still tell success from
    // failure. A failed read gives an empty list and puts its words in m_historyProblem.
    m_earlierUploads = read.value ? std::move(*read.value) : std::vector<UploadRecord>();
    m_historyProblem = read.value ? QString() : read.error;
    m_earlierUploadsRead = true;
    if (!read.value) {
        kit::debugLog(QStringLiteral("WRN: the upload history cannot be read: %1").arg(read.error));
    }
    update({kSyncGroup});
}

// Holds the same gate as an upload while the history is repaired on a worker thread, then reads
// the history again so that the dialog shows what was recovered.
QCoro::Task<> SyncController::repairHistory() {
    if (isSyncing() || m_repairing) {
        co_return;
    }
    auto alive = this->alive();
    // Kept in the coroutine's frame so that the outcome can be told before the life token is
    // tested, also when the screen has been left.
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
    // Released as soon as the repair has ended, before the messages and the new read, so other
    // uploads are not held up by them.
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

// Runs in a strict order: claim the gate, make the body, enter the upload in the history, tie the
// hand punches to that entry, send, record the outcome. If a step before the send fails, nothing
// is sent. An end in the middle of the send still leaves an entry in the history, which can warn
// before the next upload.
QCoro::Task<> SyncController::upload() {
    if (!canStart()) {
        co_return; // one upload at a time, of a classified list; the button says why
    }
    auto alive = this->alive();
    // What the outcome needs, kept here: the notification is shown even when
    // the screen has been left meanwhile, so that the administrator learns
    // whether the punches reached the server.
    kit::Notifier& notifier = m_notifier;
    // Copied because m_closeDialog belongs to the controller and a later syncToZel can replace it.
    const std::function<void()> closeDialog = m_closeDialog;
    UploadHistory history(m_upload.folder);

    UploadGate::Attempt gate = m_upload.gate.tryClaim(m_upload.folder);
    if (!gate.claim) {
        kit::debugLog(QStringLiteral("WRN: sync to ZEL not started: %1").arg(gate.reason));
        SnackBar(notifier).error(QStringLiteral("Error"), gateRefusalText(gate));
        co_return;
    }
    // The frame owns the claim, so it lasts through the recording of the outcome and is given up
    // on each way out.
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
    // A token of its own, apart from the screen's: the screen can be left while the home route
    // keeps the service, and then the request still goes out.
    const kit::LifeGuard::Token serviceAlive = m_service.alive();

    UploadRecord record;
    record.time = QDateTime::currentDateTimeUtc();
    record.email = m_upload.email;
    record.server = m_service.config().baseAddress.toString();
    record.from = m_fromDate.date();
    record.to = m_toDate.date();
    record.staffId = m_arguments.staffId;
    record.punches = static_cast<qint64>(m_uploadTally.punches);
    // Copied for the success message, which may be shown after the controller has gone.
    const std::size_t punches = m_uploadTally.punches;
    // The hand punches this upload carries, tied to it once it is recorded.
    std::vector<QString> handIds;
    for (std::size_t row = 0; row < m_classified->origins.size(); ++row) {
        // A negative origin marks a row added by hand; only those that are really sent are to be
        // tied to the upload.
        if (const std::int64_t origin = m_classified->origins[row]; origin < 0 && isSent(row)) {
            // One that went with an upload the server took (or may have
            // taken) stays linked to that one.
            const QString& id = m_classified->handPunches[std::size_t(-1 - origin)].id;
            if (!m_carried.contains(id)) {
                handIds.push_back(id);
            }
        }
    }
    DayReview review = dayReview();
    // The body of a long list is megabytes of JSON and its digest a pass over
    // them: both are made on a worker thread, from the list as it is now.
    // Work handed to another thread is started in a statement of its own and
    // only its future is awaited: this compiler may destroy twice an object
    // made inside an awaited expression.
    QFuture<PreparedUpload> preparing =
        prepareUpload(m_fromDateParam, m_classified, m_flips, m_included, m_toDateParam);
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
    // Takes over the record as the history stored it, because its id is what the attachment and
    // the later outcome refer to.
    record = *added.value;
    // From now on the hand punches go with this upload: never sent again by
    // ourselves, unless it is refused or fails.
    auto attaching = onWorker([review, handIds, id = record.id, history]() mutable {
        try {
            review.attachToUpload(handIds, id);
        } catch (const std::exception&) {
            try {
                history.setOutcome(id, UploadResult::Failed);
            } catch (const std::exception&) {
                // It stays "unknown", which warns before the next upload.
            }
            // The inner handler has ended by now, so this throws the attachment's error again, not
            // one from setOutcome. onWorker turns it into the text shown below.
            throw;
        }
        return true;
    });
    const auto attached = co_await attaching;
    if (!attached.value) {
        kit::debugLog(QStringLiteral("WRN: sync to ZEL not sent: %1").arg(attached.error));
        ended(UploadResult::Failed);
        SnackBar(notifier).error(QStringLiteral("Error"),
                                 QStringLiteral("The punches added by hand could not be tied to the upload, "
                                                "so nothing was sent: ") +
                                     attached.error);
        co_return;
    }

    UploadOutcome outcome;
    try {
        // The token is tested right before the call, since the waits above gave the service time
        // to go. Throwing here joins the path of a request cancelled on its way.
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
    if (alive && (outcome.result == UploadResult::Accepted || outcome.result == UploadResult::Unknown)) {
        m_carried.insert(handIds.begin(), handIds.end());
    }
    // Recorded whether or not the screen is still there. When the recording fails it is only
    // logged, and the administrator is still told the real outcome.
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
    // Only an accepted upload closes the dialog; after the other outcomes it stays open for
    // another try. The notification appears in each case, with or without the screen.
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

// Cancel becomes the default when one of three things holds: the question itself asks for it, the
// history has not been read yet, or some terminals are not in the list. None of the later steps
// takes it back.
UploadQuestion SyncController::question() const {
    UploadQuestion asked = uploadQuestion(m_uploadTally, DayRange{m_fromDate.date(), m_toDate.date()},
                                          m_checks.days.size(), m_earlierUploads);
    asked.cancelIsDefault = asked.cancelIsDefault || !m_earlierUploadsRead;
    if (!m_review.terminalsNotRead.isEmpty()) {
        asked.notes.prepend(terminalsNotReadText(m_review.terminalsNotRead));
        asked.cancelIsDefault = true;
    }
    return asked;
}

QString SyncController::terminalsNotReadText(const QStringList& names) {
    return QStringLiteral("Only the first terminal is read on this screen: the punches of %1 are not in "
                          "this upload (pelodex-cli sync reads every terminal).")
        .arg(names.join(QStringLiteral(", ")));
}

QString SyncController::unknownText(const UploadOutcome& outcome) {
    return outcome.message.isEmpty() ? kUnknownText
                                     : kUnknownText + QStringLiteral(" (") + outcome.message + u')';
}

// Keeps m_flips down to real differences: a row classified as in and set to out gets an entry, and
// setting it to in again removes it. Changes are refused during classification because the running
// work holds a copy of the flips and would replace the map when it ends.
void SyncController::setIsOut(std::size_t row, bool isOut) {
    if (m_state == State::Classifying || m_state == State::Reclassifying || row >= rowCount() ||
        log(row).isOut == isOut) {
        return;
    }
    if (m_classified->logs[row].isOut == isOut) {
        m_flips.erase(row); // back as classified
    } else {
        m_flips[row] = isOut;
    }
    // Has to follow the change of m_flips, because log(row) reads the new direction from it.
    followFlip(m_checks, row, log(row));
    // Handed over at each change and not on leaving, so the home route already has the flips
    // whichever way the screen is closed.
    if (m_arguments.corrections) {
        m_arguments.corrections->keep(m_classified->key, m_flips);
    }
    update({kChecksGroup});
}

// Asks only when flips would really be lost: there are some, the home screen has another list by
// now, and the punches in it differ. The cheap comparisons come first and the digest last.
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
    // Set before the first wait, so that a second attempt to leave is turned away instead of
    // opening another question.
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
    // Where no way to ask was given, the flips are dropped and leaving is allowed.
    bool discard = true;
    if (m_ask) {
        auto asking = m_ask(discardQuestion(m_flips.size()));
        discard = co_await asking;
        if (!alive) {
            co_return false;
        }
    }
    m_asking = false;
    // Cleared only after a yes. On a no the kept flips remain and the screen stays.
    if (discard && m_arguments.corrections) {
        m_arguments.corrections->clear();
    }
    co_return discard;
}

QString SyncController::checksSummary() const {
    return daysToCheckSummary(m_checks.days.size());
}

// Collects the rows of flagged days as a snapshot. It changes only through a call of this method,
// which checkInOut makes once the rows have moved.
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

// Translates a row on the screen into a row of the list. With m_shownRows = {4, 7}, shown row 1 is
// row 7; without the filter both are the same.
std::size_t SyncController::logIndex(std::size_t shownRow) const {
    return m_onlyDaysToCheck ? m_shownRows.at(shownRow) : shownRow;
}

// Writes the rows with their flips to a CSV file on a pool thread. The state stays as it is, and
// after the wait nothing of the controller is used, so no life token is needed.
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
    // The task gets copies of the checks and the staff list, because it may outlast this
    // controller and the list that m_staffs points to. The shared pointers keep the closure itself
    // cheap to copy.
    QThreadPool::globalInstance()->start([promise, path, classified = m_classified, flips = m_flips,
                                          checks = std::make_shared<const DaysToCheck>(m_checks),
                                          staffs = std::make_shared<const std::vector<Staff>>(*m_staffs)] {
        // QSaveFile writes to a temporary file and puts it in place of the target only on commit,
        // so a failed export leaves an existing file as it was.
        QSaveFile file(path);
        bool written = file.open(QIODevice::WriteOnly);
        if (written) {
            writePunchCsv(withFlips(*classified, flips), factsWithFlips(*classified, flips), *checks, *staffs,
                          [&file, &written](std::string_view bytes) {
                              // After the first short write the flag stays false: further pieces
                              // are skipped, and the commit below is not made.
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

// Gives an empty text both for a number that is not linked and for a linked member without a name.
QString SyncController::staffName(int64_t biometricEmployeeId) const {
    const auto found = m_names.find(biometricEmployeeId);
    return found == m_names.end() ? QString() : found->second;
}

} // namespace app
