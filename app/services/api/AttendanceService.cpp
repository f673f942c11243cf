/*
 * Builds the request bodies, posts them through ApiService and turns the replies into results.
 * Staff calls pass their reply to acceptedOrShown(), which returns, shows or throws by outcome;
 * uploads hand the outcome back untouched. After each post, throwIfCancelled() runs before
 * anything else uses the service.
 */
#include "AttendanceService.h"

#include "app/logic/SyncBody.h"
#include "kit/DebugLog.h"

namespace app {

bool AttendanceService::acceptedOrShown(const ApiResponse& response) {
    const UploadOutcome& outcome = response.outcome;
    switch (outcome.result) {
    case UploadResult::Accepted:
        return true;
    case UploadResult::Refused:
        kit::debugLog(QStringLiteral("====> API Refused: ") + outcome.message);
        showErrorSnackBar(outcome.message);
        return false;
    // Kept apart from ApiError: the server may have carried out the request, so a caller should
    // not treat it as one that simply failed.
    case UploadResult::Unknown:
        throw UnknownOutcomeError(outcome.message.toStdString());
    case UploadResult::Failed:
        break;
    }
    throw ApiError(ApiResponse::kFailureText.toStdString() +
                   (outcome.message.isEmpty() ? std::string() : " (" + outcome.message.toStdString() + ")"));
}

QCoro::Task<std::vector<Staff>> AttendanceService::getStaffs(Caller caller) {
    // Taken before the co_await, because the service can be destroyed while the request runs. The
    // check after it has to precede acceptedOrShown(), which uses members of this object.
    const auto service = alive();
    const ApiResponse response = co_await postData(QStringLiteral("get-staffs"), Json::object(), caller);
    throwIfCancelled(service, caller);
    if (!acceptedOrShown(response)) {
        co_return std::vector<Staff>{};
    }
    if (!response.json() || !response.json()->is_object()) {
        throw ApiError("the staff list reply has no JSON object");
    }
    const Json& body = *response.json();
    const auto data = body.find("data");
    if (data == body.end()) {
        throw RecordFormatError("staff list: \"data\" is missing");
    }
    co_return Staff::fromListJson(*data);
}

QCoro::Task<bool> AttendanceService::assignStaff(QString uid, QString staffId, Caller caller) {
    Json body = Json::object();
    body["uid"] = uid.toStdString();
    body["staff_id"] = staffId.toStdString();
    const auto service = alive();
    const ApiResponse response = co_await postData(QStringLiteral("assign-staff"), std::move(body), caller);
    throwIfCancelled(service, caller);
    co_return acceptedOrShown(response);
}

QCoro::Task<UploadOutcome> AttendanceService::syncToZel(QString fromDate,
                                                        std::vector<ValidatedAttendanceLog> logs,
                                                        QString toDate, Caller caller) {
    QByteArray body = syncBody(fromDate, logs, toDate);
    // Swapping with an empty vector releases the memory, which clear() need not do; logs would
    // otherwise keep it for the whole upload.
    std::vector<ValidatedAttendanceLog>().swap(logs); // the body is all that is needed now
    co_return co_await uploadSyncBody(std::move(body), std::move(caller));
}

QCoro::Task<UploadOutcome> AttendanceService::uploadSyncBody(QByteArray body, Caller caller) {
    const auto service = alive();
    const ApiResponse response =
        co_await postJsonText(QStringLiteral("sync-to-zel"), std::move(body), std::move(caller));
    // Checks the service only. A caller that has gone away must not turn a known outcome into an
    // exception, so the outcome is still returned.
    throwIfCancelled(service, std::nullopt);
    co_return response.outcome;
}

} // namespace app
