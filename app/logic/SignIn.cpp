#include "SignIn.h"

#include "app/services/LocalStorageService.h"
#include "kit/Redact.h"

#include <exception>

namespace app {
namespace {

const QString kUnreadableReply = QStringLiteral("The server's reply could not be read.");

SignInOutcome failure(const QString& message, const QString& why) {
    SignInOutcome outcome;
    outcome.message = message;
    outcome.why = why;
    return outcome;
}

} // namespace

SignInOutcome readSignInReply(const ApiResponse& response) {
    const Json* body = response.json();
    if (!body) {
        // No connection, no answer in time, or an answer that is not JSON.
        return failure(response.isFailure() ? ApiResponse::kFailureText : kUnreadableReply,
                       response.statusText.value_or(QStringLiteral("no reply body")));
    }
    if (!body->is_object()) {
        return failure(kUnreadableReply, QStringLiteral("the reply is not an object"));
    }
    const auto status = body->find("status");
    if (status != body->end() && *status == "error") {
        const auto msg = body->find("msg");
        if (msg != body->end() && msg->is_string()) {
            const QString text = QString::fromStdString(msg->get<std::string>());
            return failure(text, QStringLiteral("refused: ") + text);
        }
        return failure(kUnreadableReply, QStringLiteral("a refusal without a message"));
    }
    const auto data = body->find("data");
    if (data == body->end() || !data->is_object()) {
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

QString signInReplyForLog(const ApiResponse& response) {
    if (const Json* json = response.json()) {
        return QString::fromStdString(kit::maskSecrets(*json).dump());
    }
    if (const QString* text = response.text()) {
        return *text;
    }
    return QStringLiteral("(none)");
}

void storeSignedInUser(LocalStorageService& store, const User& user) {
    store.user(user);
}

} // namespace app
