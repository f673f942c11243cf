/*
 * Sends the sign-in request, reads the reply and stores the account, with each step returning
 * early on failure. run() overwrites the password as soon as the request has ended, so one object
 * serves one sign-in. Success is printed only after the store has taken the account.
 */
#include "LoginCommand.h"

#include "app/logic/SignIn.h"
#include "app/services/LocalStorageService.h"
#include "app/services/api/AuthService.h"
#include "cli/DeviceCommand.h"
#include "kit/DebugLog.h"

namespace cli {

LoginCommand::LoginCommand(LoginOptions options, QString password, CliContext& context)
    : m_options(std::move(options)), m_password(std::move(password)), m_context(context) {}

// Covers the ways out that miss the overwrite in run(), such as an exception from the request or a
// command that was never run.
LoginCommand::~LoginCommand() {
    m_password.fill(QChar(u'\0'));
}

QCoro::Task<int> LoginCommand::run() {
    const Console& console = m_context.console;
    if (m_password.isEmpty()) {
        console.error(
            QStringLiteral("Please fill both email & password (the password comes on standard input)"));
        co_return 1;
    }
    CollectingNotifier notifier;
    app::AuthService auth(m_context.store, notifier, m_context.transport, m_context.api);
    const app::ApiResponse response =
        co_await auth.login(m_options.email, m_password, m_context.cancellation.token());
    m_password.fill(QChar(u'\0'));
    // Tested before the reply is read, so even a successful answer is dropped once the user has
    // cancelled.
    if (m_context.cancellation.isCancelled()) {
        console.error(QStringLiteral("cancelled; nothing was stored"));
        co_return kCancelledExitCode;
    }
    app::logSignInReply(response);

    const app::SignInOutcome outcome = app::readSignInReply(response);
    if (!outcome.user) {
        // The outcome carries two texts: the reason goes to the debug log, the message to the
        // user.
        kit::debugLog(QStringLiteral("Login failed: ") + outcome.why);
        console.error(QStringLiteral("Login Failed: ") + outcome.message);
        co_return 1;
    }
    try {
        app::storeSignedInUser(m_context.store, *outcome.user);
    } catch (const std::exception& e) {
        console.error(QStringLiteral("The account could not be stored: ") + QString::fromUtf8(e.what()));
        co_return 1;
    }
    // Each of these fields may be absent. Without a name the address stands alone, not in angle
    // brackets, and without an address in the reply the one given on the command line is shown.
    const app::User& user = *outcome.user;
    const QString name = QString::fromStdString(user.name.value_or(std::string()));
    const QString email = QString::fromStdString(user.email.value_or(m_options.email.toStdString()));
    const QString company = QString::fromStdString(user.company.value_or(std::string()));
    QString line = QStringLiteral("Login Success: signed in as ");
    line += name.isEmpty() ? email : name + QStringLiteral(" <") + email + QStringLiteral(">");
    if (!company.isEmpty()) {
        line += QStringLiteral(", ") + company;
    }
    console.print(line + QStringLiteral("\n"));
    co_return 0;
}

} // namespace cli
