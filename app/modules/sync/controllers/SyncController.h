#pragma once

#include "app/data/Staff.h"
#include "app/data/ValidatedAttendanceLog.h"
#include "app/logic/DaysToCheck.h"
#include "app/logic/InOutClassifier.h"
#include "app/modules/sync/SyncArguments.h"
#include "kit/Controller.h"
#include "kit/Notifier.h"
#include "kit/Observable.h"

#include <QString>
#include <functional>
#include <unordered_map>
#include <vector>

namespace app {

class AttendanceService;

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
class SyncController : public kit::Controller {
    Q_OBJECT
public:
    // Opens the confirmation dialog over the sync screen and gives back what
    // closes that very dialog (which does nothing once it has closed).
    using OpenDialog = std::function<std::function<void()>(SyncController&)>;

    // Punches classified before the event loop gets a turn.
    static constexpr std::size_t kPortion = 20'000;

    SyncController(AttendanceService& service, kit::Notifier& notifier, SyncArguments arguments,
                   OpenDialog openDialog);

    QCoro::Task<> onInit() override;
    // Fills staffDays and validatedLogs from attendances.
    QCoro::Task<> checkInOut();
    // Opens the confirmation dialog and returns at once.
    void syncToZel();
    // The upload, run by the dialog's Sync button: posts the range and every
    // classified punch as it is now. Success closes the dialog that is open
    // and says so; a refusal or an error leaves it open, and either is said
    // in words.
    QCoro::Task<> upload();
    // Sets one entry's check-out flag; nothing else is reclassified. The
    // days to check follow the flip.
    void setIsOut(std::size_t row, bool isOut);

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
    // `path`, whole or not at all, and says how it went.
    bool exportCsv(const QString& path);

    // The name of the first staff member with that biometric employee id; an
    // empty text when there is none.
    QString staffName(int64_t biometricEmployeeId) const;

    const std::vector<device::AttendanceLog>& attendances() const { return *m_attendances; }
    const std::vector<Staff>& staffs() const { return *m_staffs; }
    const kit::LocalDateTime& fromDate() const { return m_fromDate; }
    const kit::LocalDateTime& toDate() const { return m_toDate; }
    const QString& fromDateParam() const { return m_fromDateParam; }
    const QString& toDateParam() const { return m_toDateParam; }
    const QString& fromDateLabel() const { return m_fromDateLabel; }
    const QString& toDateLabel() const { return m_toDateLabel; }
    const std::vector<StaffDayLastInOut>& staffDays() const { return m_staffDays; }
    const std::vector<ValidatedAttendanceLog>& validatedLogs() const { return m_validatedLogs; }

    kit::ObservableBool isLoading{false};
    kit::ObservableBool isSyncing{false};

    static inline const QString kListGroup = QStringLiteral("filtered-attendances");
    static inline const QString kSyncGroup = QStringLiteral("sync");
    // The days-to-check line and the rows' marks.
    static inline const QString kChecksGroup = QStringLiteral("checks");

private:
    AttendanceService& m_service;
    kit::Notifier& m_notifier;
    SyncArguments m_arguments;
    OpenDialog m_openDialog;
    std::function<void()> m_closeDialog;

    const std::vector<Staff>* m_staffs;
    const std::vector<device::AttendanceLog>* m_attendances;
    kit::LocalDateTime m_fromDate;
    kit::LocalDateTime m_toDate;
    QString m_fromDateParam;
    QString m_toDateParam;
    QString m_fromDateLabel;
    QString m_toDateLabel;
    std::vector<StaffDayLastInOut> m_staffDays;
    std::vector<ValidatedAttendanceLog> m_validatedLogs;
    DaysToCheck m_checks;
    bool m_onlyDaysToCheck = false;
    std::vector<std::size_t> m_shownRows; // while only days to check are shown
    std::unordered_map<int64_t, QString> m_names;
};

} // namespace app
