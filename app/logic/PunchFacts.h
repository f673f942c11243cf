#pragma once

#include "kit/LocalDateTime.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace app {

// Why a classified punch is a check-in or a check-out.
enum class PunchReason : std::uint8_t {
    Alternation,  // in, out, in, out per staff member and work day
    TerminalKey,  // the key pressed on the terminal
    ChangedByYou, // flipped by the administrator before the upload
    AddedByHand,  // a punch the terminal does not have, added with its in/out
    TerminalRole, // made on a terminal that takes only check-ins or only check-outs
};

// "alternation", "terminal key", "changed by you", "added by hand",
// "terminal role".
QString punchReasonText(PunchReason reason);

// Why a punch is held back from the upload: its date cannot be right.
enum class HeldBack : std::uint8_t {
    No,
    FutureDate, // later than the computer's clock at the read (with a margin)
    ResetClock, // 1 January 2000, where a terminal's reset clock starts
};

// For the screen: "dated in the future: the terminal's clock may be wrong"
// or "impossible date"; empty for No.
QString heldBackText(HeldBack held);
// For a note: "dated in the future (the terminal's clock may be wrong), held
// back" or "impossible date, held back"; empty for No.
QString heldBackNote(HeldBack held);

// The decision whether a punch's date can be trusted, made once for a read.
// A punch more than ten minutes after the computer's clock at the read
// (whose clock may be a little behind the terminal's) or on 2000-01-01 is
// held back; exactly ten minutes after is not. The limit is taken once, as
// wall-clock time in the local zone, so a punch costs one comparison.
class HeldBackRule {
public:
    static constexpr int kFutureMarginSeconds = 10 * 60;

    // Holds nothing back (a rule that was never made).
    HeldBackRule() = default;
    // The rule for a read made at `readAt`.
    explicit HeldBackRule(const QDateTime& readAt);

    HeldBack of(const kit::LocalDateTime& when) const;

private:
    kit::LocalDateTime m_latest; // invalid: no future limit
};

// What the classification knows of one punch besides its in/out: its work
// day, why it is in or out, and whether it is held back. One per classified
// punch, beside its ValidatedAttendanceLog.
struct PunchFacts {
    std::int64_t workDay = 0;   // Julian day number of the punch's work day
    std::uint32_t staffDay = 0; // the classification's staff-day record
    PunchReason reason = PunchReason::Alternation;
    HeldBack held = HeldBack::No;

    QDate workDate() const { return QDate::fromJulianDay(workDay); }

    friend bool operator==(const PunchFacts&, const PunchFacts&) = default;
};

} // namespace app
