#pragma once

#include "kit/LocalDateTime.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace app {

// A punch the terminal does not have, added by the administrator with its
// in/out (a forgotten check-out): the staff member's biometric employee id,
// the wall-clock time, and who added it when (empty and invalid for one that
// lives only for one run of the command line). Uploaded like any other
// punch, with the reason "added by hand".
struct HandPunch {
    std::int64_t employeeId = 0;
    kit::LocalDateTime when;
    bool isOut = false;
    QString id;      // its row in the local database; empty when not kept there
    QString addedBy; // the signed-in account's e-mail address
    QDateTime added; // UTC

    friend bool operator==(const HandPunch&, const HandPunch&) = default;
};

// "STAFF_ID=YYYY-MM-DDTHH:MM:SS/in" or ".../out", as `pelodex-cli sync --add`
// takes it: the staff member's id (the server's, in decimal) and the punch.
struct HandPunchArgument {
    QString staffId;
    kit::LocalDateTime when;
    bool isOut = false;

    friend bool operator==(const HandPunchArgument&, const HandPunchArgument&) = default;
};
std::optional<HandPunchArgument> parseHandPunchArgument(const QString& text);

} // namespace app
