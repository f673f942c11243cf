/*
 * Links staff members to terminal users, one by one from a dialog or as a batch of name
 * suggestions. Both ways read the staff list afresh first, send the requests to the server, then
 * read the list again, so that what is shown comes from the server and not from a local edit. The
 * code suspends at every request and question, and the caller's token is tested after each before
 * members are touched. Results reach the administrator as notifications, and the hooks hold the
 * busy flag and announce a new staff list.
 */
#include "StaffLinker.h"

#include "StaffDirectory.h"
#include "app/logic/AttendanceFilter.h"
#include "app/modules/home/controllers/HomeDialogs.h"
#include "app/services/api/AttendanceService.h"
#include "app/utils/SnackBar.h"
#include "kit/DebugLog.h"

namespace app {
namespace {

QString nameOf(const Staff& staff) {
    return staff.name ? QString::fromStdString(*staff.name) : QString();
}

QString reasonOf(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

const QString kNothingLinked =
    QStringLiteral("The staff list could not be read before linking; nothing was linked: ");

} // namespace

StaffLinker::StaffLinker(AttendanceService& api, StaffDirectory& directory, HomeDialogs& dialogs,
                         kit::Notifier& notifier, Hooks hooks)
    : m_api(api), m_directory(directory), m_dialogs(dialogs), m_notifier(notifier),
      m_hooks(std::move(hooks)) {}

// Has to run again whenever the users or the staff list change, as the suggestions are computed
// from both. The user names are kept beside them so that linkSuggested() can name each pair
// without the users' table; the first user with a matching uid gives the name.
void StaffLinker::updateSuggestions(const std::vector<device::UserInfo>& users) {
    m_suggestions = suggestLinks(users, m_directory.staffs());
    m_userNames.clear();
    for (const LinkSuggestion& suggestion : m_suggestions) {
        for (const device::UserInfo& user : users) {
            if (user.uid == suggestion.uid) {
                m_userNames[suggestion.uid] = user.name.value_or(QString());
                break;
            }
        }
    }
}

// The pointer leads into m_suggestions and ends with the next updateSuggestions().
const LinkSuggestion* StaffLinker::suggestionFor(std::int64_t uid) const {
    for (const LinkSuggestion& suggestion : m_suggestions) {
        if (suggestion.uid == uid) {
            return &suggestion;
        }
    }
    return nullptr;
}

QString StaffLinker::moveQuestion(const QString& staffName, std::int64_t from, std::int64_t to) {
    return QStringLiteral("Move %1 from Employee ID %2 to Employee ID %3?").arg(staffName).arg(from).arg(to);
}

// An existing link goes before a suggestion: the suggestion is looked up only when no staff member
// holds this uid, and only then is `suggested` set. With neither, staffId stays empty.
StaffLinker::Preselection StaffLinker::preselection(int uid) const {
    Preselection chosen;
    for (const Staff& staff : m_directory.staffs()) {
        if (staff.biometricEmployeeId == uid && staff.id) {
            chosen.staffId = QString::number(*staff.id); // the last match wins
        }
    }
    if (!chosen.staffId) {
        if (const LinkSuggestion* suggestion = suggestionFor(uid)) {
            chosen.staffId = QString::number(suggestion->staffId);
            chosen.suggested = true;
        }
    }
    return chosen;
}

// Gives true only when the new list is in place, the hook has run and the caller is still there. A
// cancelled read or a caller that has gone ends silently; another failure is shown with
// `failurePrefix` in front, so the text can say what had already happened by then.
QCoro::Task<bool> StaffLinker::reread(kit::LifeGuard::Token caller, QString failurePrefix) {
    try {
        co_await m_directory.fetch(caller);
    } catch (const RequestCancelled&) {
        co_return false;
    } catch (const std::exception& error) {
        if (!caller) {
            co_return false;
        }
        kit::debugLog(QStringLiteral("WRN: reading the staff list failed: ") + reasonOf(error));
        SnackBar(m_notifier).error(QStringLiteral("Error"), failurePrefix + reasonOf(error));
        co_return false;
    }
    if (!caller) {
        co_return false;
    }
    m_hooks.staffChanged();
    co_return true;
}

// Gives true when the link is confirmed by the list read last, or stood already. False covers a
// refusal, a declined move and a failed read, even one that follows a successful assignment.
QCoro::Task<bool> StaffLinker::assign(int uid, QString staffId, kit::LifeGuard::Token caller) {
    // The flag is held through this pointer, so each early return below lets go of it without
    // further code.
    std::shared_ptr<void> busy = m_hooks.busy();
    if (!co_await reread(caller, kNothingLinked)) {
        co_return false;
    }
    // Points into the directory's list, which the next fetch replaces; it is not used past the
    // first suspension below.
    const Staff* chosen = findStaffById(m_directory.staffs(), staffId);
    if (!chosen) {
        SnackBar(m_notifier)
            .error(
                QStringLiteral("Error"),
                QStringLiteral("The chosen staff member is no longer in the staff list; nothing was linked"));
        co_return false;
    }
    // Copied: the list may be read again while the question is open.
    const QString name = nameOf(*chosen);
    const std::optional<std::int64_t> from = chosen->biometricEmployeeId;
    // An empty optional never equals a number, so an unlinked staff member goes on to the request.
    // With `from` 7 and `uid` 7 nothing is sent.
    if (from == uid) {
        SnackBar(m_notifier)
            .success(QStringLiteral("Success"),
                     QStringLiteral("%1 is linked to Employee ID %2 already").arg(name).arg(uid));
        co_return true;
    }
    if (from) {
        busy.reset(); // the list stays readable behind the question
        const bool move = co_await m_dialogs.confirmMove(moveQuestion(name, *from, uid));
        if (!caller || !move) {
            co_return false;
        }
        // Taken again for the request and the second read.
        busy = m_hooks.busy();
    }

    bool assigned = false;
    bool unclear = false;
    try {
        assigned = co_await m_api.assignStaff(QString::number(uid), staffId, caller);
    } catch (const RequestCancelled&) {
        // The specific handlers stand before the one for std::exception, which would otherwise
        // report a cancelled or unanswered request as a plain failure.
        co_return false;
    } catch (const UnknownOutcomeError& error) {
        if (!caller) {
            co_return false;
        }
        // The server may have made the link: the staff list read below shows
        // whether it did.
        kit::debugLog(QStringLiteral("WRN: assigning staff: no clear answer: ") + reasonOf(error));
        SnackBar(m_notifier)
            .error(
                QStringLiteral("Error"),
                QStringLiteral("It is not known whether the staff member was assigned (%1). The staff list "
                               "is read again to show it.")
                    .arg(reasonOf(error)));
        // Counted as assigned only to get past the check below and reach the second read;
        // `unclear` makes linkOf() decide there.
        assigned = true;
        unclear = true;
    } catch (const std::exception& error) {
        if (!caller) {
            co_return false;
        }
        kit::debugLog(QStringLiteral("WRN: assigning staff failed: ") + reasonOf(error));
        SnackBar(m_notifier)
            .error(QStringLiteral("Error"),
                   QStringLiteral("The staff member could not be assigned: ") + reasonOf(error));
        co_return false;
    }
    if (!caller || !assigned) {
        co_return false; // a refusal was shown by the server client
    }
    if (!co_await reread(caller, unclear
                                     ? QStringLiteral("It is not known whether the staff member was "
                                                      "assigned, and the staff list could not be reloaded: ")
                                     : QStringLiteral("The staff member was assigned, but the staff list "
                                                      "could not be reloaded: "))) {
        co_return false;
    }
    // linkOf() also gives nothing when the staff member has left the list, and that differs from
    // any uid, so it counts as not linked.
    if (unclear && m_directory.linkOf(staffId.toLongLong()) != uid) {
        co_return false; // not linked: the dialog stays open to try again
    }
    // The server keeps the terminal user's earlier staff member too: say so
    // rather than let the rows disagree with what the administrator meant.
    QStringList others;
    // If staff member 4 held uid 7 and 9 was just assigned to it, allLinkedTo(7) gives both and
    // only the name of 4 is listed.
    for (const Staff* staff : m_directory.allLinkedTo(uid)) {
        if (staff->id != staffId.toLongLong()) {
            others << nameOf(*staff);
        }
    }
    if (!others.isEmpty()) {
        SnackBar(m_notifier)
            .error(QStringLiteral("Staff Assigned Successfully"),
                   QStringLiteral("Employee ID %1 is still linked to %2 as well: the server keeps earlier "
                                  "links, so both are shown")
                       .arg(uid)
                       .arg(others.join(QStringLiteral(", "))));
        co_return true;
    }
    SnackBar(m_notifier).success(QStringLiteral("Success"), QStringLiteral("Staff Assigned Successfully"));
    co_return true;
}

QCoro::Task<bool> StaffLinker::linkSuggested(kit::LifeGuard::Token caller) {
    if (m_suggestions.empty()) {
        co_return false;
    }
    // A copy, because updateSuggestions() can replace m_suggestions while the question is open or
    // when the list is read again. The administrator's yes applies to exactly these pairs.
    const std::vector<LinkSuggestion> pairs = m_suggestions;
    QStringList lines;
    for (const LinkSuggestion& pair : pairs) {
        const auto name = m_userNames.find(pair.uid);
        lines << QStringLiteral("Employee ID %1 (%2) to %3")
                     .arg(pair.uid)
                     .arg(name == m_userNames.end() ? QString() : name->second, pair.staffName);
    }
    const bool confirmed = co_await m_dialogs.confirmLinks(lines);
    if (!caller || !confirmed) {
        co_return false;
    }
    // Taken only after the answer, so the open question does not hold the flag.
    const std::shared_ptr<void> busy = m_hooks.busy();
    if (!co_await reread(caller, kNothingLinked)) {
        co_return false;
    }
    // Each pair as the server holds it now: only a staff member and a
    // terminal user that are both still unlinked are linked.
    std::vector<LinkSuggestion> toLink;
    QStringList leftOut;
    int linked = 0;
    for (const LinkSuggestion& pair : pairs) {
        // Both pointers lead into the current list and stay valid through this pass, as nothing in
        // it suspends. The tests go from the staff member to the terminal user: gone, linked as
        // wanted, linked elsewhere, and last the uid held by someone else.
        const Staff* staff = findStaffById(m_directory.staffs(), QString::number(pair.staffId));
        const Staff* holder = m_directory.linkedTo(pair.uid);
        if (!staff) {
            leftOut << QStringLiteral("Employee ID %1 (%2 is no longer in the staff list)")
                           .arg(pair.uid)
                           .arg(pair.staffName);
        } else if (staff->biometricEmployeeId == pair.uid) {
            ++linked; // linked so meanwhile
        } else if (staff->biometricEmployeeId) {
            leftOut << QStringLiteral("Employee ID %1 (%2 is linked to Employee ID %3 now)")
                           .arg(pair.uid)
                           .arg(nameOf(*staff))
                           .arg(*staff->biometricEmployeeId);
        } else if (holder) {
            leftOut << QStringLiteral("Employee ID %1 (linked to %2 now)").arg(pair.uid).arg(nameOf(*holder));
        } else {
            toLink.push_back(pair);
        }
    }
    QString failure;
    // One request at a time, each awaited before the next, so a failure stops the batch with the
    // earlier links already made.
    for (const LinkSuggestion& pair : toLink) {
        try {
            const bool assigned =
                co_await m_api.assignStaff(QString::number(pair.uid), QString::number(pair.staffId), caller);
            if (!caller) {
                co_return false;
            }
            // A refused pair does not stop the loop; it leaves `linked` short of the total, which
            // turns the closing message into an error.
            linked += assigned ? 1 : 0; // a refusal was shown by the server client
        } catch (const RequestCancelled&) {
            co_return false;
        } catch (const std::exception& error) {
            if (!caller) {
                co_return false;
            }
            failure = reasonOf(error);
            break; // no answer: the rest would fail alike
        }
    }
    // Read even after a failure above, since earlier pairs may have been linked. It calls fetch()
    // and not reread(), so that a failed read joins the one closing message instead of showing its
    // own.
    if (!toLink.empty()) {
        try {
            co_await m_directory.fetch(caller);
            if (!caller) {
                co_return false;
            }
            m_hooks.staffChanged();
        } catch (const RequestCancelled&) {
            co_return false;
        } catch (const std::exception& error) {
            if (!caller) {
                co_return false;
            }
            failure = (failure.isEmpty() ? QString() : failure + QStringLiteral("; ")) +
                      QStringLiteral("the staff list could not be reloaded: ") + reasonOf(error);
        }
    }
    // Counted against all confirmed pairs, not just those sent: of 5 pairs with one linked
    // meanwhile, one left out and three sent of which one is refused, it says "Linked 3 of 5".
    QString done = QStringLiteral("Linked %1 of %2 terminal users").arg(linked).arg(pairs.size());
    if (!leftOut.isEmpty()) {
        done += QStringLiteral("; left out, as the staff list changed meanwhile: ") +
                leftOut.join(QStringLiteral("; "));
    }
    if (!failure.isEmpty()) {
        SnackBar(m_notifier).error(QStringLiteral("Error"), done + QStringLiteral("; ") + failure);
    } else if (linked == static_cast<int>(pairs.size())) {
        SnackBar(m_notifier).success(QStringLiteral("Success"), done);
    } else {
        SnackBar(m_notifier).error(QStringLiteral("Error"), done);
    }
    // True means the batch ran to its end, not that every pair was linked.
    co_return true;
}

} // namespace app
