#pragma once

#include "app/data/User.h"
#include "app/services/ApiResponse.h"

#include <QString>
#include <optional>

namespace app {

class LocalStorageService;

// What a sign-in reply says: the account to keep, or why there is none.
struct SignInOutcome {
    std::optional<User> user; // set on success
    // On failure: the words for the administrator (the server's own "msg"
    // for a refusal) and the reason for the debug log.
    QString message;
    QString why;
};

// Reads the reply of "login": a body whose "status" is the text "error" is a
// refusal with its words (refusalMessage); any other object must carry the
// account as its "data" object, and one without it that carries words is a
// refusal too. No reply, a reply that is not JSON and a malformed account
// are failures with a message of their own.
SignInOutcome readSignInReply(const ApiResponse& response);

// Writes the reply body to the debug log, every "token" and "password"
// masked; builds nothing when the log is off.
void logSignInReply(const ApiResponse& response);

// Keeps the signed-in account in the store (its token protected by the
// store), written to the file at once. The login screen and `pelodex-cli
// login` both keep it this way. Throws std::runtime_error with the reason
// when the store cannot be written.
void storeSignedInUser(LocalStorageService& store, const User& user);

} // namespace app
