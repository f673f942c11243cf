#pragma once

#include "cli/CliArguments.h"
#include "cli/CliContext.h"

#include <QCoroTask>

namespace cli {

// "pelodex-cli login": signs in with the e-mail address and the password
// (read from standard input by the caller) and keeps the account in the store
// exactly as the sign-in screen does, its token protected. The password is
// never written anywhere: not to the store, the output or the debug log.
// Exit code 0 signed in, 1 refused or no answer (one "error: ..." line).
class LoginCommand {
public:
    LoginCommand(LoginOptions options, QString password, CliContext& context);
    ~LoginCommand();

    QCoro::Task<int> run();

private:
    LoginOptions m_options;
    QString m_password;
    CliContext& m_context;
};

} // namespace cli
