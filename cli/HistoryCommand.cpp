/*
 * Turns the stored upload records into text for standard output, either as one JSON array or as a
 * table with aligned columns. The records are fetched once and written in the order the history
 * returns them, without sorting or filtering here. The table needs two passes over them, one to
 * measure the account column and one to write the rows. Both forms show local time, the JSON with
 * seconds and offset, the table to the minute.
 */
#include "HistoryCommand.h"

#include "app/services/UploadHistory.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace cli {
namespace {

// Qt::ISODate writes no offset for a plain local time, so the time is first tied to its own
// offset: 12:00 UTC in a zone two hours ahead ends in "T14:00:00+02:00".
QString isoWithOffset(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

int runHistory(const HistoryOptions& options, const app::UploadHistory& history, const Console& console) {
    const std::vector<app::UploadRecord> records = history.entries();
    if (options.json) {
        // ordered_json keeps the keys in the order given below; the plain json type would sort
        // them by name.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const app::UploadRecord& record : records) {
            list.push_back({
                {"time", isoWithOffset(record.time).toStdString()},
                {"email", record.email.toStdString()},
                {"server", record.server.toStdString()},
                {"from", record.from.toString(Qt::ISODate).toStdString()},
                {"to", record.to.toString(Qt::ISODate).toStdString()},
                {"punches", record.punches},
                {"outcome", app::uploadResultName(record.outcome).toStdString()},
            });
        }
        console.out(list.dump(2) + "\n");
        return 0;
    }
    // The account column as wide as its longest entry, so the servers line up.
    qsizetype emailWidth = QStringLiteral("Account").size();
    for (const app::UploadRecord& record : records) {
        emailWidth = std::max(emailWidth, record.email.size());
    }
    // The header and the records share this one layout, so their columns agree. The widths are
    // minimums: a longer value is not cut but pushes the rest of its row to the right.
    const auto row = [emailWidth](const QString& time, const QString& from, const QString& to,
                                  const QString& punches, const QString& outcome, const QString& email,
                                  const QString& server) {
        return time.leftJustified(16) + QStringLiteral("  ") + from.leftJustified(10) + QStringLiteral("  ") +
               to.leftJustified(10) + QStringLiteral("  ") + punches.rightJustified(7) +
               QStringLiteral("  ") + outcome.leftJustified(8) + QStringLiteral("  ") +
               email.leftJustified(emailWidth) + QStringLiteral("  ") + server + u'\n';
    };
    QString table =
        row(QStringLiteral("Time"), QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Punches"),
            QStringLiteral("Outcome"), QStringLiteral("Account"), QStringLiteral("Server"));
    for (const app::UploadRecord& record : records) {
        table += row(record.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                     record.from.toString(Qt::ISODate), record.to.toString(Qt::ISODate),
                     QString::number(record.punches), app::uploadResultName(record.outcome), record.email,
                     record.server);
    }
    console.print(table);
    return 0;
}

} // namespace cli
