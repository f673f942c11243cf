#pragma once

#include "app/data/Staff.h"
#include "app/data/ValidatedAttendanceLog.h"
#include "app/logic/UploadOutcome.h"
#include "app/services/ApiService.h"

#include <vector>

namespace app {

// The staff list of the signed-in company, the linking of terminal users to
// staff members, and the upload of classified punches.
//
// Each call follows the outcome the server client decided for its request
// (app::requestOutcome). A refusal is shown as a red notification with the
// server's words and gives an empty list or false. An unknown outcome raises
// UnknownOutcomeError; a failed one, and a staff list of the wrong form, raise
// ApiError or
// RecordFormatError with the words; a call whose service or caller was
// discarded while it ran raises RequestCancelled and shows nothing.
//
// The upload shows nothing itself: it gives its outcome, accepted, refused
// with the server's words, unknown or failed, for the caller to tell. It is
// sent once and never again by itself, whatever happens to the connection.
class AttendanceService : public ApiService {
public:
    using ApiService::ApiService;

    // `caller`, when given, cancels the call once it dies (see ApiService).
    QCoro::Task<std::vector<Staff>> getStaffs(Caller caller = std::nullopt);
    // Links the terminal user `uid` to the staff member `staffId` (both
    // decimal texts).
    QCoro::Task<bool> assignStaff(QString uid, QString staffId, Caller caller = std::nullopt);
    // Uploads the punches of the range; the dates are "yyyy-MM-dd".
    QCoro::Task<UploadOutcome> syncToZel(QString fromDate, std::vector<ValidatedAttendanceLog> logs,
                                         QString toDate, Caller caller = std::nullopt);
    // The same upload with its body already written (app::syncBody). Raises
    // RequestCancelled only when the service was discarded; a caller that
    // went away gives an outcome marked cancelled (unknown when the body had
    // gone out) unless the reply had come first: then it is the reply's.
    QCoro::Task<UploadOutcome> uploadSyncBody(QByteArray body, Caller caller = std::nullopt);

private:
    // True when the request was accepted; shows a refusal's words and gives
    // false; raises for any other outcome.
    bool acceptedOrShown(const ApiResponse& response);
};

} // namespace app
