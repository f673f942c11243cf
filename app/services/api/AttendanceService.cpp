/*
 * Each call here is one POST followed by a check that the service and caller still exist and a
 * reading of the JSON reply. The staff calls read it through acceptedOrShown, which shows a
 * refusal and lets ApiError out when there is no usable body. The upload reads it through
 * uploadOutcome, which turns every kind of reply into a value. Each coroutine that posts takes
 * alive() before its wait, so that the check afterwards can tell whether the service was discarded
 * meanwhile.
 */
#include "AttendanceService.h"

#include "app/logic/SyncBody.h"
#include "kit/DebugLog.h"

namespace app {

namespace {

// The reply envelope {"status", "data", "msg"}; anything else means the body
// the call needs is missing.
const Json& envelope(const ApiResponse& response) {
    const Json* json = response.json();
    if (!json) {
        throw ApiError(response.isFailure() ? response.statusText->toStdString()
                                            : "the reply has no JSON body");
    }
    if (!json->is_object()) {
        throw ApiError("the reply body is not a JSON object");
    }
    return *json;
}

// Only the JSON boolean true counts: a missing key, the text "true" or the number 1 gives false
// and takes the refusal path.
bool statusIsTrue(const Json& body) {
    const auto it = body.find("status");
    return it != body.end() && it->is_boolean() && it->get<bool>();
}

QString refusalWords(const Json& body) {
    std::optional<QString> message = refusalMessage(body);
    if (!message) {
        throw ApiError("the server refused without a message");
    }
    return std::move(*message);
}

} // namespace

bool AttendanceService::acceptedOrShown(const ApiResponse& response) {
    const Json& body = envelope(response);
    if (statusIsTrue(body)) {
        return true;
    }
    // Throws when refusalMessage finds no text, so such a refusal shows no snack bar and reaches
    // the caller as ApiError, not as false.
    const QString message = refusalWords(body);
    kit::debugLog(QStringLiteral("====> API Refused: ") + message);
    showErrorSnackBar(message);
    return false;
}

QCoro::Task<std::vector<Staff>> AttendanceService::getStaffs(Caller caller) {
    const auto service = alive();
    const ApiResponse response = co_await postData(QStringLiteral("get-staffs"), Json::object(), caller);
    // Must come before acceptedOrShown, which works through this object and may show a snack bar
    // for a screen that has gone.
    throwIfCancelled(service, caller);
    if (!acceptedOrShown(response)) {
        co_return std::vector<Staff>{};
    }
    const Json& body = *response.json();
    const auto data = body.find("data");
    // An accepted reply without the list is an error, so that it can't pass for a company with no
    // staff.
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
    // Swapping with an empty vector gives the memory back, which clear() would not; otherwise the
    // coroutine would hold the punches for the whole upload.
    std::vector<ValidatedAttendanceLog>().swap(logs); // the body is all that is needed now
    co_return co_await uploadSyncBody(std::move(body), std::move(caller));
}

QCoro::Task<UploadOutcome> AttendanceService::uploadSyncBody(QByteArray body, Caller caller) {
    const auto service = alive();
    const ApiResponse response =
        co_await postJsonText(QStringLiteral("sync-to-zel"), std::move(body), caller);
    // The caller is left out here on purpose: its loss is recorded in `cancelled` below, so the
    // result of the upload still gets reported.
    throwIfCancelled(service, std::nullopt);
    UploadOutcome outcome = uploadOutcome(response);
    outcome.cancelled = caller && !*caller;
    if (outcome.result != UploadResult::Accepted) {
        kit::debugLog(
            QStringLiteral("====> Upload %1: %2").arg(uploadResultName(outcome.result), outcome.message));
    }
    co_return outcome;
}

UploadOutcome AttendanceService::uploadOutcome(const ApiResponse& response) {
    if (response.isFailure()) {
        // Once the body has gone out, a failure can't tell whether the server stored the punches;
        // before that, nothing can have arrived.
        return {response.bodySent ? UploadResult::Unknown : UploadResult::Failed,
                response.statusText.value_or(QString()), false};
    }
    const Json* json = response.json();
    if (!json || !json->is_object()) {
        return {UploadResult::Failed, QStringLiteral("the reply is not a JSON object"), false};
    }
    if (statusIsTrue(*json)) {
        return {UploadResult::Accepted, {}, false};
    }
    if (std::optional<QString> words = refusalMessage(*json)) {
        return {UploadResult::Refused, std::move(*words), false};
    }
    return {UploadResult::Failed, QStringLiteral("the server refused without a message"), false};
}

} // namespace app
