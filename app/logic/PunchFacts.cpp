/*
 * Gives the fixed English words for a punch's reason and held-back state, and judges from a
 * punch's timestamp whether its date can be right. HeldBackRule works out its upper limit once, in
 * the constructor, and `of` compares the punches with it.
 */
#include "PunchFacts.h"

namespace app {

QString punchReasonText(PunchReason reason) {
    switch (reason) {
    case PunchReason::Alternation:
        return QStringLiteral("alternation");
    case PunchReason::TerminalKey:
        return QStringLiteral("terminal key");
    case PunchReason::ChangedByYou:
        return QStringLiteral("changed by you");
    case PunchReason::AddedByHand:
        return QStringLiteral("added by hand");
    case PunchReason::TerminalRole:
        return QStringLiteral("terminal role");
    }
    return {};
}

QString heldBackText(HeldBack held) {
    switch (held) {
    case HeldBack::No:
        return {};
    case HeldBack::FutureDate:
        return QStringLiteral("dated in the future: the terminal's clock may be wrong");
    case HeldBack::ResetClock:
        return QStringLiteral("impossible date");
    }
    return {};
}

QString heldBackNote(HeldBack held) {
    switch (held) {
    case HeldBack::No:
        return {};
    case HeldBack::FutureDate:
        return QStringLiteral("dated in the future (the terminal's clock may be wrong), held back");
    case HeldBack::ResetClock:
        return QStringLiteral("impossible date, held back");
    }
    return {};
}

// The margin is added before the change to local time: a read at 09:00:00 sets the limit to
// 09:10:00.
HeldBackRule::HeldBackRule(const QDateTime& readAt)
    : m_latest(kit::LocalDateTime::fromQDateTime(readAt.addSecs(kFutureMarginSeconds).toLocalTime())) {}

HeldBack HeldBackRule::of(const kit::LocalDateTime& when) const {
    static const QDate kResetDay(2000, 1, 1);
    if (!when.isValid()) {
        return HeldBack::No;
    }
    // Does not use m_latest, so a default-made rule gives this answer too.
    if (when.date() == kResetDay) {
        return HeldBack::ResetClock;
    }
    // Strictly later: with a limit of 09:10:00, 09:10:00 passes and 09:10:01 is held back.
    return m_latest.isValid() && when > m_latest ? HeldBack::FutureDate : HeldBack::No;
}

} // namespace app
