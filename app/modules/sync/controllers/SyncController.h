#pragma once

#include "app/data/Staff.h"
#include "app/data/ValidatedAttendanceLog.h"
#include "app/logic/CheckedDays.h"
#include "app/logic/ClassificationSettings.h"
#include "app/logic/DaysToCheck.h"
#include "app/logic/HandPunch.h"
#include "app/logic/InOutClassifier.h"
#include "app/logic/PunchFacts.h"
#include "app/logic/PunchTally.h"
#include "app/logic/UploadOutcome.h"
#include "app/logic/UploadRecord.h"
#include "app/modules/sync/SyncArguments.h"
#include "app/modules/sync/SyncCorrections.h"
#include "app/services/DayReview.h"
#include "kit/Controller.h"
#include "kit/Notifier.h"
#include "kit/Observable.h"

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace app {

class AttendanceService;
class UploadGate;

// The sync screen's state: the punches the home screen filtered, classified
// as check-ins and check-outs per staff member and day, which the
// administrator may flip one by one and then uploads with the range in one
// request.
//
// Reads the home controller's lists only (through SyncArguments) and builds
// its own classified records; a long list is classified in portions so that
// the UI thread never stays busy for long. The confirmation dialog is opened
// through `openDialog`, given by the registration set, so the controller
// holds no widget.
//
// One state names where the screen is: Classifying, Ready, Uploading, then
// Done or Failed while the outcome is recorded and said, and Ready again for
// another try. "Sync to ZEL", the dialog's Sync and the export start only in
// Ready. The classified list is one immutable snapshot; the administrator's
// flips are kept on top of it, and in the home route's keeper for as long as
// the list of punches stays the same.
//
// The classification follows the site's settings (the work day, where
// check-in and check-out come from) and gives every row its reason. A punch
// whose date cannot be right is held back from the upload unless the
// administrator includes it anyway. On a day to check the administrator can
// add a punch by hand or mark the day as checked; both are kept in the
// local database (DayReview) and taken in by classifying the list again,
// with the flips kept on their punches.
//
// Every upload goes through the application's upload gate (one at a time,
// in this process and across processes) and is written to the upload
// history before it is sent. Its outcome is told in one of four ways:
// accepted, refused (the server's words), unknown (the server may have the
// punches) or failed.
class SyncController : public kit::Controller {
    Q_OBJECT
public:
    // Opens the confirmation dialog over the sync screen and gives back what
    // closes that very dialog (which does nothing once it has closed).
    using OpenDialog = std::function<std::function<void()>(SyncController&)>;

    // Punches classified before the event loop gets a turn.
    static constexpr std::size_t kPortion = 20'000;

    // The gate every upload goes through, the store's folder (where the
    // gate's lock and the upload history are) and whose upload it is.
    struct Upload {
        UploadGate& gate;
        QString folder;
        QString email;
    };

    static inline const QString kUploadRunningText =
        QStringLiteral("An upload is still running. Wait for its outcome before syncing again.");
    static inline const QString kOtherUploadRunningText =
        QStringLiteral("Another upload is running on this computer (Pelodex or pelodex-cli). Try again "
                       "when it has ended.");
    static inline const QString kOtherUploadRunningPidText =
        QStringLiteral("Another upload is running on this computer (Pelodex or pelodex-cli, process %1). "
                       "Try again when it has ended.");
    static inline const QString kUnknownTitle = QStringLiteral("Outcome unknown");
    static inline const QString kUnknownText =
        QStringLiteral("The punches were sent but no answer said whether the server took them. The server "
                       "may have received them: check in ZEL before sending them again.");
    // The words of an unknown outcome: the text above and what came.
    static QString unknownText(const UploadOutcome& outcome);
    static inline const QString kNotRecordedText =
        QStringLiteral("The upload could not be written to the upload history, so nothing was sent.");
    // Said when the upload history cannot be read, after what went wrong.
    static inline const QString kHistoryDamagedText = QStringLiteral(
        "Pelodex cannot tell which punches were already sent, so nothing is sent until the "
        "history is repaired. Repair keeps the damaged file aside, recovers the uploads it can "
        "and starts again.");
    static inline const QString kRepairTitle = QStringLiteral("Repair upload history");

    // Asks the administrator a yes/no question over the sync screen; yes is
    // true. Without one, leaving never asks.
    using Ask = std::function<QCoro::Task<bool>(QString question)>;

    // Reclassifying: the list stays shown while a hand punch, a mark or an
    // inclusion is taken in; nothing starts meanwhile.
    enum class State { Classifying, Ready, Reclassifying, Uploading, Done, Failed };

    // How the screen classifies, and what opens "Add punch…".
    struct Review {
        ClassificationSettings classification;
        // The computer's clock at the terminal's read: a punch dated later
        // (with a margin) is held back. Invalid: the clock when classifying.
        QDateTime readAt;
        // Opens the "Add punch…" dialog for the staff-day of `row`.
        std::function<void(SyncController&, std::size_t row)> openAddPunch;
        // The site's other terminals, which this screen does not read: the
        // confirmation names them, with Cancel the default.
        QStringList terminalsNotRead;
    };

    // The classification, made anew only when a hand punch is added and never changed afterwards.
    struct Classified {
        std::vector<ValidatedAttendanceLog> logs; // as classified, before any flip
        std::vector<StaffDayLastInOut> staffDays;
        std::size_t staff = 0; // distinct staff members among the punches
        SyncListKey key;
        std::vector<PunchFacts> facts; // per row, as classified
        // Per row: the terminal punch's position in the home screen's list,
        // or -1 - i for handPunches[i].
        std::vector<std::int64_t> origins;
        std::vector<HandPunch> handPunches; // those kept in the database, by time
        StaffDayDigests::Digests digests;
        QString notice; // the terminal records no keys: said once
    };

    SyncController(AttendanceService& service, kit::Notifier& notifier, SyncArguments arguments,
                   OpenDialog openDialog, Upload upload, Ask ask = {}, Review review = {});

    State state() const { return m_state; }
    // Whether an upload or an export may start now: only in Ready.
    bool canStart() const { return m_state == State::Ready && !m_repairing; }
    // What the "Sync to ZEL" button says: its name in Ready, otherwise why
    // it cannot be pressed ("Classifying…").
    QString syncButtonText() const;
    // The question asked before leaving would lose the flips ("Discard 4
    // changes?"), for `changes` flips.
    static QString discardQuestion(std::size_t changes);

    QCoro::Task<> onInit() override;
    // Fills staffDays and validatedLogs from attendances.
    QCoro::Task<> checkInOut();
    // Opens the confirmation dialog and returns at once; the earlier uploads
    // it names are read meanwhile. Only in Ready.
    void syncToZel();
    // Whether the screen may be left now. The flips stay kept when the home
    // screen's list is still the one classified here; when it has changed,
    // they would be lost, and the administrator is asked first ("Discard 4
    // changes?"): yes drops them, no keeps the screen.
    QCoro::Task<bool> mayLeave();
    // The rows whose check-out flag the administrator changed.
    std::size_t changeCount() const { return m_flips.size(); }
    // Reads the upload history: the earlier uploads that this one may send
    // again, or why the history cannot be read. Refreshes "sync".
    QCoro::Task<> readEarlierUploads();
    // Keeps a damaged history aside and starts a new one with what could be
    // read from it, says how it went and reads the history again. Not while
    // an upload runs.
    QCoro::Task<> repairHistory();
    // The upload, run by the dialog's Sync button: posts the range and every
    // classified punch as it is now. Success closes the dialog that is open
    // and says so; a refusal, an unknown outcome or an error leaves it open,
    // and each is said in its own words. Nothing is sent while another
    // upload runs, nor when the history cannot be written.
    QCoro::Task<> upload();
    // Sets one entry's check-out flag; nothing else is reclassified. The
    // days to check follow the flip.
    void setIsOut(std::size_t row, bool isOut);

    // Why a row is in or out: a flipped row is "changed by you".
    PunchReason reason(std::size_t row) const;
    // Whether a row is held back by its date, and whether the administrator
    // included it anyway; a held-back row not included is not uploaded.
    HeldBack heldBack(std::size_t row) const;
    bool isIncluded(std::size_t row) const;
    bool isSent(std::size_t row) const { return heldBack(row) == HeldBack::No || isIncluded(row); }
    // Whether the row's staff-day is marked as checked (and its punches are
    // still the same).
    bool isChecked(std::size_t row) const;
    // What identifies a row's punch across classifications: the terminal
    // punch's position in the home screen's list, or its hand punch.
    std::uint64_t rowKey(std::size_t row) const;
    // The row's words after its In/Out: the reason, the held-back note
    // ("dated in the future: the terminal's clock may be wrong", with
    // "included" once included), and "To check: …" or "checked" for its day.
    QString rowNote(std::size_t row) const;
    // The part about the row's day: "To check: …" (without the held-back
    // note of a row that says it itself), "checked", or nothing.
    QString dayNote(std::size_t row) const;
    // The line that says the terminal records no keys; empty otherwise.
    const QString& notice() const { return m_classified->notice; }
    // What the upload sends: every row but the held-back ones not included.
    const PunchTally& uploadTally() const { return m_uploadTally; }

    // The row's actions, each only in Ready: "Add punch…" and "Mark as
    // checked" on a day to check, "Include it anyway" on a held-back row.
    bool canAddPunch(std::size_t row) const;
    bool canMarkChecked(std::size_t row) const;
    bool canInclude(std::size_t row) const;
    // Opens the "Add punch…" dialog for the row's staff-day.
    void askAddPunch(std::size_t row);
    // The row's staff member and work day, as "Add punch…" names them.
    struct StaffDay {
        std::int64_t employeeId = 0;
        QDate workDay;
        QString staffName;
    };
    StaffDay staffDayOf(std::size_t row) const;
    // The wall-clock time of a punch at `time` on `workDay` (the next
    // calendar day for a time before the work day's start).
    kit::LocalDateTime punchTime(const QDate& workDay, const QTime& time) const;
    // Adds a punch by hand for that staff member and work day, keeps it in
    // the local database until it is uploaded, and classifies the list again
    // with it. False (and said) when it cannot be kept or is outside the
    // range.
    QCoro::Task<bool> addHandPunch(std::int64_t employeeId, QDate workDay, QTime time, bool isOut);
    // Marks the row's staff-day as checked, for as long as its punches stay
    // the same.
    QCoro::Task<> markChecked(std::size_t row);
    // Uploads a held-back row after all (for this screen only).
    QCoro::Task<> includeAnyway(std::size_t row);
    const ClassificationSettings& classification() const { return m_review.classification; }

    // The staff-days that want a look before the upload, for the list as it
    // is now, and the line that counts them ("3 days to check").
    const DaysToCheck& checks() const { return m_checks; }
    QString checksSummary() const;
    // Narrows the shown rows to the days to check as they are when it is
    // switched on (a flip does not make rows vanish under the keyboard).
    // The upload is always the whole list.
    void setOnlyDaysToCheck(bool only);
    bool onlyDaysToCheck() const { return m_onlyDaysToCheck; }
    // The rows the list shows, and the entry of validatedLogs behind each.
    std::size_t shownRowCount() const;
    std::size_t logIndex(std::size_t shownRow) const;
    // Writes the classified rows as CSV (as `pelodex-cli sync --csv` does) to
    // `path`, whole or not at all, on a worker thread, and says how it went.
    QCoro::Task<bool> exportCsv(QString path);

    // The name of the first staff member with that biometric employee id; an
    // empty text when there is none.
    QString staffName(int64_t biometricEmployeeId) const;

    const PunchSubset& attendances() const { return *m_attendances; }
    const std::vector<Staff>& staffs() const { return *m_staffs; }
    const kit::LocalDateTime& fromDate() const { return m_fromDate; }
    const kit::LocalDateTime& toDate() const { return m_toDate; }
    const QString& fromDateParam() const { return m_fromDateParam; }
    const QString& toDateParam() const { return m_toDateParam; }
    const QString& fromDateLabel() const { return m_fromDateLabel; }
    const QString& toDateLabel() const { return m_toDateLabel; }
    const std::vector<StaffDayLastInOut>& staffDays() const { return m_classified->staffDays; }
    // The classified punches as they are now, row by row (the flips applied).
    std::size_t rowCount() const { return m_classified->logs.size(); }
    ValidatedAttendanceLog log(std::size_t row) const;
    // The whole list as it is now: a pass over every row, for the worker
    // threads and the tests, never for the UI thread.
    static std::vector<ValidatedAttendanceLog> withFlips(const Classified& classified,
                                                         const SyncCorrections::Flips& flips);
    std::vector<ValidatedAttendanceLog> validatedLogs() const { return withFlips(*m_classified, m_flips); }
    const std::shared_ptr<const Classified>& classified() const { return m_classified; }
    // What this upload covers (server, account, days, staff filter).
    UploadScope uploadScope() const;
    // Every recorded upload that this one may send again (accepted or
    // unknown, same server and account, a shared day and staff member),
    // newest first, as of the last read of the history.
    const std::vector<UploadRecord>& earlierUploads() const { return m_earlierUploads; }
    // The confirmation's line about the terminals this screen does not read.
    static QString terminalsNotReadText(const QStringList& names);
    // Why the upload history cannot be read, in words; empty when it can.
    // While it is set nothing is uploaded and the dialog offers the repair.
    const QString& historyProblem() const { return m_historyProblem; }
    bool isRepairing() const { return m_repairing; }
    // The confirmation's words for the list as it is now: what goes, the
    // days still to check and the earlier uploads; Cancel is the default
    // while either is there, or the earlier uploads are still being read.
    UploadQuestion question() const;
    // The pattern of the rows' times, as the settings chose.
    const QString& timePattern() const { return m_timePattern; }
    void setTimePattern(QString pattern) { m_timePattern = std::move(pattern); }

    kit::ObservableBool isLoading{false};
    kit::ObservableBool isSyncing{false};

    static inline const QString kListGroup = QStringLiteral("filtered-attendances");
    static inline const QString kSyncGroup = QStringLiteral("sync");
    // The days-to-check line and the rows' marks.
    static inline const QString kChecksGroup = QStringLiteral("checks");
    // The state: the "Sync to ZEL" button and the export.
    static inline const QString kStateGroup = QStringLiteral("sync-state");

private:
    struct PreparedUpload {
        QByteArray body;
        QString digest;
    };

    // The request body for `logs` and its digest, made on a worker thread.
    static QFuture<PreparedUpload> prepareUpload(QString fromDate,
                                                 std::shared_ptr<const Classified> classified,
                                                 SyncCorrections::Flips flips,
                                                 std::unordered_set<std::uint64_t> included, QString toDate);
    // The one place the state changes, with the busy flags and refreshes
    // that follow from it.
    void setState(State state);
    // The rows' facts as they are now: a flipped row is "changed by you".
    static std::vector<PunchFacts> factsWithFlips(const Classified& classified,
                                                  const SyncCorrections::Flips& flips);
    static std::uint64_t keyOf(const Classified& classified, std::size_t row);
    // The days to check and what the upload sends, for `classified` with
    // `flips` and the marks and inclusions as they are; in portions. False
    // when the screen went meanwhile.
    QCoro::Task<bool> findChecks(std::shared_ptr<const Classified> classified, SyncCorrections::Flips flips);
    // Classifies again (a hand punch was added) while the list stays shown.
    QCoro::Task<> reclassify();
    DayReview dayReview() const;

    AttendanceService& m_service;
    kit::Notifier& m_notifier;
    SyncArguments m_arguments;
    OpenDialog m_openDialog;
    Upload m_upload;
    Ask m_ask;
    State m_state = State::Classifying;
    bool m_asking = false;
    bool m_classifyFailed = false;
    std::function<void()> m_closeDialog;
    std::vector<UploadRecord> m_earlierUploads;
    QString m_historyProblem;
    bool m_repairing = false;
    bool m_earlierUploadsRead = false;
    QString m_timePattern = QStringLiteral("hh:mm a");

    const std::vector<Staff>* m_staffs;
    const PunchSubset* m_attendances;
    kit::LocalDateTime m_fromDate;
    kit::LocalDateTime m_toDate;
    QString m_fromDateParam;
    QString m_toDateParam;
    QString m_fromDateLabel;
    QString m_toDateLabel;
    std::shared_ptr<const Classified> m_classified;
    SyncCorrections::Flips m_flips;
    DaysToCheck m_checks;
    bool m_onlyDaysToCheck = false;
    std::vector<std::size_t> m_shownRows; // while only days to check are shown
    std::unordered_map<int64_t, QString> m_names;
    Review m_review;
    std::vector<DayMark> m_marks;
    CheckedDays m_checked;
    std::unordered_set<std::uint64_t> m_included; // row keys of held-back rows included
    PunchTally m_uploadTally;
    // Hand punches an upload from this screen carried that the server took
    // or may have taken.
    std::unordered_set<QString> m_carried;
};

} // namespace app
