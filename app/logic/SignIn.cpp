#include "SignIn.h"

#include "app/services/LocalStorageService.h"
#include "kit/DebugLog.h"
#include "kit/Redact.h"

#include <exception>

namespace app {
namespace {

const QString kUnreadableReply = QStringLiteral("The server's reply could not be read.");

// `user` stays unset, which is what marks the outcome as a failure.
SignInOutcome failure(const QString& message, const QString& why) {
    SignInOutcome outcome;
    outcome.message = message;
    outcome.why = why;
    return outcome;
}

} // namespace

SignInOutcome readSignInReply(const ApiResponse& response) {
    const Json* body = response.json();
    const UploadOutcome& outcome = response.outcome;
    if (outcome.result == UploadResult::Refused && (!body || !refusalMessage(*body))) {
        // A 4xx without words of its own: its status line says it.
        return failure(outcome.message, QStringLiteral("refused: ") + outcome.message);
    }
    if (!body) {
        // No connection, no answer in time, or an answer that is not JSON.
        // An answer that came and cannot be read (an error page, a reply cut
        // short or past the time limit) says what came.
        if (outcome.result == UploadResult::Unknown && !outcome.message.isEmpty()) {
            return failure(QStringLiteral("The server's reply could not be read: %1.").arg(outcome.message),
                           outcome.message);
        }
        return failure(response.isFailure() ? ApiResponse::kFailureText : kUnreadableReply,
                       response.statusText.value_or(QStringLiteral("no reply body")));
    }
    if (!body->is_object()) {
        return failure(kUnreadableReply, QStringLiteral("the reply is not an object"));
    }
    const auto status = body->find("status");
    if (status != body->end() && *status == "error") {
        if (const auto text = refusalMessage(*body)) {
            return failure(*text, QStringLiteral("refused: ") + *text);
        }
        return failure(kUnreadableReply, QStringLiteral("a refusal without a message"));
    }
    const auto data = body->find("data");
    if (data == body->end() || !data->is_object()) {
        // A refusal in another form (a 401 or 429 that carries only
        // "message") still says why.
        const bool success = status != body->end() && *status == true;
        if (const auto text = refusalMessage(*body); text && !success) {
            return failure(*text, QStringLiteral("refused: ") + *text);
        }
        return failure(kUnreadableReply, QStringLiteral("the reply has no \"data\" object"));
    }
    try {
        SignInOutcome outcome;
        outcome.user = User::fromJson(*data);
        return outcome;
    } catch (const std::exception& e) {
        return failure(kUnreadableReply, QString::fromUtf8(e.what()));
    }
}

void logSignInReply(const ApiResponse& response) {
    if (!kit::DebugLog::isEnabled()) {
        return;
    }
    QString body = QStringLiteral("(none)");
    if (const Json* json = response.json()) {
        // Masking works on the parsed JSON, before it becomes text. The replace handler
        // substitutes invalid UTF-8, where the default one would throw out of a mere logging call.
        body = QString::fromStdString(
            kit::maskSecrets(*json).dump(-1, ' ', false, Json::error_handler_t::replace));
    } else if (const QString* text = response.text()) {
        body = *text;
    }
    kit::debugLog(QStringLiteral("Login reply: ") + body);
}

void storeSignedInUser(LocalStorageService& store, const User& user) {
    // The account is set before the save, which writes the file.
    store.user(user);
    store.save();
}

} // namespace app
