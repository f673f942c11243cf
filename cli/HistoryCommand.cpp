/*
 * Shows the upload history as a table or as JSON, or repairs it, and words the error for a history
 * that cannot be read. runHistory picks the path: a repair is handed to runRepair before anything
 * is read, while both listings start from the same records, in the order entries() returns them.
 * What a listing needs is read in full before the first byte is printed, so a failed read leaves
 * an error line and exit code 1 but no partial output.
 */
#include "HistoryCommand.h"

#include "app/services/DayReview.h"
#include "app/services/UploadGate.h"
#include "app/services/UploadHistory.h"

#include <QDir>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace cli {
namespace {

// Qt::ISODate writes no offset for a plain local time, so the value is first converted to one with
// a fixed offset. A time of 09:00 in a zone two hours ahead of UTC then ends in "T09:00:00+02:00".
// The offset is taken from the moment itself, so times in summer and winter can differ.
QString isoWithOffset(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

int runRepair(const app::UploadHistory& history, const Console& console) {
    // No upload may write to the history while it is moved aside.
    app::UploadGate gate;
    // The claim is held in this local until the function returns, so it covers the whole repair
    // and the messages after it. Both the gate and the repair work on the history's own folder.
    const app::UploadGate::Attempt claimed = gate.tryClaim(history.folder());
    if (!claimed.claim) {
        // LockFailed brings its own reason, which is shown as it is; any other refusal is reported
        // as an upload in progress.
        console.error(claimed.refusal == app::UploadGate::Refusal::LockFailed
                          ? claimed.reason
                          : QStringLiteral("another upload is running; repair the upload history when it has "
                                           "ended"));
        return 1;
    }
    app::UploadHistory::Repair repaired;
    try {
        repaired = history.repair();
    } catch (const std::exception& e) {
        console.error(QStringLiteral("the upload history could not be repaired: ") +
                      QString::fromUtf8(e.what()));
        return 1;
    }
    const QString file = QDir::toNativeSeparators(history.filePath());
    // An empty keptAs means that no file was moved aside, which counts as success: exit code 0,
    // the same as after a repair.
    if (repaired.keptAs.isEmpty()) {
        console.print(QStringLiteral("The upload history %1 can be read; nothing was changed.\n").arg(file));
        return 0;
    }
    // The count picks the wording: 1 gives "1 upload was recovered", while 0 or 3 give "uploads
    // were". The last two texts go into one arg() call, which fills %3 and %4 in a single pass.
    console.print(
        QStringLiteral("The damaged upload history was kept as %1.\n"
                       "%2 %3 recovered into a new %4.\n")
            .arg(QDir::toNativeSeparators(repaired.keptAs))
            .arg(repaired.uploads)
            .arg(repaired.uploads == 1 ? QStringLiteral("upload was") : QStringLiteral("uploads were"),
                 file));
    return 0;
}

} // namespace

// The consequence, when given, follows the cause after a semicolon and comes before the advice:
// "the upload history cannot be read: X; Y. Run ...".
QString historyProblem(const std::exception& problem, const QString& consequence) {
    QString text = QStringLiteral("the upload history cannot be read: ") + QString::fromUtf8(problem.what());
    if (!consequence.isEmpty()) {
        text += QStringLiteral("; ") + consequence;
    }
    // The cast yields null for any other kind of exception, and those get the repair advice too.
    // It is withheld only when a DatabaseError says that it is not repairable.
    const auto* database = dynamic_cast<const app::DatabaseError*>(&problem);
    if (!database || database->repairable()) {
        text += QStringLiteral(". Run \"pelodex-cli history --repair\": it keeps the damaged file aside, "
                               "recovers the uploads it can and starts a new history");
    }
    return text;
}

int runHistory(const HistoryOptions& options, const app::UploadHistory& history, const Console& console) {
    if (options.repair) {
        return runRepair(history, console);
    }
    std::vector<app::UploadRecord> records;
    try {
        records = history.entries();
    } catch (const std::exception& e) {
        console.error(historyProblem(e));
        return 1;
    }
    if (options.json) {
        // The punches added by hand that went with each upload, with who
        // added them and when.
        std::unordered_map<QString, std::vector<app::HandPunch>> carried;
        // Read for the JSON form only, since the table has no column for these punches; a failure
        // here ends the command even though the records themselves were read.
        try {
            carried = app::DayReview::carriedHandPunches(history.folder());
        } catch (const std::exception& e) {
            console.error(historyProblem(e));
            return 1;
        }
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const app::UploadRecord& record : records) {
            // Starts as an explicit array, so an upload that carried no hand punches shows []
            // here.
            nlohmann::ordered_json hand = nlohmann::ordered_json::array();
            if (const auto found = carried.find(record.id); found != carried.end()) {
                for (const app::HandPunch& punch : found->second) {
                    // A braced list whose items are all pairs starting with a string becomes a
                    // JSON object, and the ordered type keeps the keys in the order written here.
                    hand.push_back({{"biometricEmployeeId", punch.employeeId},
                                    {"dateTime", punch.when.toIsoString().toStdString()},
                                    {"isOut", punch.isOut},
                                    {"addedBy", punch.addedBy.toStdString()},
                                    {"added", isoWithOffset(punch.added).toStdString()}});
                }
            }
            nlohmann::ordered_json terminals = nullptr; // not recorded
            // An empty recorded list gives [], which stays distinct from the null of an upload
            // whose terminals were not recorded.
            if (record.terminals) {
                terminals = nlohmann::ordered_json::array();
                for (const QString& name : *record.terminals) {
                    terminals.push_back(name.toStdString());
                }
            }
            // "staff" is null when the record names no staff member; the table writes "all" for
            // the same case.
            list.push_back({
                {"time", isoWithOffset(record.time).toStdString()},
                {"email", record.email.toStdString()},
                {"server", record.server.toStdString()},
                {"staff", record.staffId ? nlohmann::ordered_json(record.staffId->toStdString())
                                         : nlohmann::ordered_json(nullptr)},
                {"from", record.from.toString(Qt::ISODate).toStdString()},
                {"to", record.to.toString(Qt::ISODate).toStdString()},
                {"punches", record.punches},
                {"outcome", app::uploadResultName(record.outcome).toStdString()},
                {"hand_punches", std::move(hand)},
                {"terminals", terminals},
            });
        }
        // dump() already yields UTF-8 in a std::string, so it goes straight to out without a
        // detour through QString. An empty history prints [].
        console.out(list.dump(2) + "\n");
        return 0;
    }
    // The account column as wide as its longest entry, so the servers line up.
    qsizetype emailWidth = QStringLiteral("Account").size();
    for (const app::UploadRecord& record : records) {
        emailWidth = std::max(emailWidth, record.email.size());
    }
    // Starting from the heading's 5 characters also leaves room for "all", so records without a
    // staff member can count as empty here.
    qsizetype staffWidth = QStringLiteral("Staff").size();
    for (const app::UploadRecord& record : records) {
        staffWidth = std::max(staffWidth, record.staffId.value_or(QString()).size());
    }
    // The fixed widths match their contents: 16 for "yyyy-MM-dd HH:mm", 10 for an ISO date, 7 for
    // the "Punches" heading, with the numbers set to the right. Justifying pads but does not cut,
    // so a longer value pushes the rest of its row to the right. The server comes last and needs
    // no padding.
    const auto row = [emailWidth, staffWidth](const QString& time, const QString& from, const QString& to,
                                              const QString& staff, const QString& punches,
                                              const QString& outcome, const QString& email,
                                              const QString& server) {
        return time.leftJustified(16) + QStringLiteral("  ") + from.leftJustified(10) + QStringLiteral("  ") +
               to.leftJustified(10) + QStringLiteral("  ") + staff.leftJustified(staffWidth) +
               QStringLiteral("  ") + punches.rightJustified(7) + QStringLiteral("  ") +
               outcome.leftJustified(8) + QStringLiteral("  ") + email.leftJustified(emailWidth) +
               QStringLiteral("  ") + server + u'\n';
    };
    // The headings pass through the same function as the records, which keeps them aligned. With
    // no records the table is this row alone, and the exit code is still 0.
    QString table = row(QStringLiteral("Time"), QStringLiteral("From"), QStringLiteral("To"),
                        QStringLiteral("Staff"), QStringLiteral("Punches"), QStringLiteral("Outcome"),
                        QStringLiteral("Account"), QStringLiteral("Server"));
    for (const app::UploadRecord& record : records) {
        table += row(record.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                     record.from.toString(Qt::ISODate), record.to.toString(Qt::ISODate),
                     record.staffId.value_or(QStringLiteral("all")), QString::number(record.punches),
                     app::uploadResultName(record.outcome), record.email, record.server);
    }
    console.print(table);
    return 0;
}

} // namespace cli
