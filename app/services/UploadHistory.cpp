/*
 * Records upload attempts as rows of the uploads table and reads them back. Each operation calls
 * open(), which connects to the database and first brings in the old JSON history if that has not
 * been done. add() inserts a row and returns its id, which setOutcome() later needs to update that
 * row. insert() serves both new records and imported ones, and entries() reverses its text
 * formats, so the two have to change together.
 */
#include "UploadHistory.h"

#include "LocalStorageService.h"
#include "kit/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace app {
namespace {

using Json = nlohmann::ordered_json;

// A missing field and one that is not a string both give an empty text; fromJson then decides
// which fields may be empty.
QString text(const Json& entry, const char* name) {
    const auto it = entry.find(name);
    return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// One entry of the old history file; none when it is not a whole entry.
// The old file has no staff: its uploads were of everyone.
std::optional<UploadRecord> fromJson(const Json& entry) {
    if (!entry.is_object()) {
        return std::nullopt;
    }
    UploadRecord record;
    record.id = text(entry, "id");
    record.time = QDateTime::fromString(text(entry, "time"), Qt::ISODateWithMs);
    record.email = text(entry, "email");
    record.server = text(entry, "server");
    record.from = QDate::fromString(text(entry, "from"), Qt::ISODate);
    record.to = QDate::fromString(text(entry, "to"), Qt::ISODate);
    const auto punches = entry.find("punches");
    // A missing or non-integer count becomes 0 and the entry is kept, while a negative one makes
    // the check below drop it: "12" gives 0, -3 loses the entry.
    record.punches = punches != entry.end() && punches->is_number_integer() ? punches->get<qint64>() : 0;
    record.digest = text(entry, "digest");
    const std::optional<UploadResult> outcome = uploadResultFromName(text(entry, "outcome"));
    // Only the id, the time, both days and the outcome are required. Email, server and digest may
    // be empty.
    if (record.id.isEmpty() || !record.time.isValid() || !record.from.isValid() || !record.to.isValid() ||
        !outcome || record.punches < 0) {
        return std::nullopt;
    }
    record.outcome = *outcome;
    return record;
}

// Stored as a JSON array in one column, so names may contain commas or quotes: the names A and B
// become ["A","B"], and an empty list becomes [].
QString terminalsText(const QStringList& names) {
    Json list = Json::array();
    for (const QString& name : names) {
        list.push_back(name.toStdString());
    }
    return QString::fromStdString(list.dump());
}

// None when the text is not a list of names.
std::optional<QStringList> terminalsFromText(const QString& text) {
    // With exceptions turned off, a text that is not JSON gives a discarded value, which
    // is_array() rejects as well.
    const Json list = Json::parse(text.toStdString(), nullptr, false);
    if (!list.is_array()) {
        return std::nullopt;
    }
    QStringList names;
    for (const Json& name : list) {
        if (!name.is_string()) {
            return std::nullopt;
        }
        names << QString::fromStdString(name.get<std::string>());
    }
    return names;
}

// Always UTC in one fixed format, because entries() sorts this column as text. 09:30 at UTC+2 is
// written as 07:30:00.000Z and so sorts before 08:00:00.000Z of the same day.
QString timeText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// With orIgnore, a row that conflicts with a constraint of the table is skipped without an error,
// so one such entry does not stop an import. Without it the conflict is an error, as add() needs.
void insert(LocalDatabase& database, const UploadRecord& record, bool orIgnore) {
    LocalDatabase::Statement add(database, orIgnore
                                               ? "INSERT OR IGNORE INTO uploads (id, started, email, server, "
                                                 "staff_id, from_day, to_day, punches, digest, outcome, "
                                                 "terminals) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                                                 "?10, ?11)"
                                               : "INSERT INTO uploads (id, started, email, server, staff_id, "
                                                 "from_day, to_day, punches, digest, outcome, terminals) "
                                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    add.bind(1, record.id)
        .bind(2, timeText(record.time))
        .bind(3, record.email)
        .bind(4, record.server)
        .bind(5, record.staffId ? QVariant(*record.staffId) : QVariant())
        .bind(6, record.from.toString(Qt::ISODate))
        .bind(7, record.to.toString(Qt::ISODate))
        .bind(8, record.punches)
        .bind(9, record.digest)
        .bind(10, uploadResultName(record.outcome))
        .bind(11, record.terminals ? QVariant(terminalsText(*record.terminals)) : QVariant());
    add.run();
}

} // namespace

UploadHistory::UploadHistory(QString folder) : m_folder(std::move(folder)) {}

UploadHistory UploadHistory::besideStore(const LocalStorageService& store) {
    if (!store.store()) {
        throw std::logic_error("the upload history is asked for before the store was opened");
    }
    return UploadHistory(QFileInfo(store.store()->filePath()).absolutePath());
}

QString UploadHistory::filePath() const {
    return LocalDatabase::filePathIn(m_folder);
}

QString UploadHistory::legacyFilePath() const {
    return QDir(m_folder).filePath(kLegacyFileName);
}

std::unique_ptr<LocalDatabase> UploadHistory::open() const {
    auto database = std::make_unique<LocalDatabase>(m_folder);
    // Asked twice: once as a quick way out on every open, and again inside the transaction, where
    // the answer decides.
    const auto imported = [&database] {
        LocalDatabase::Statement seen(*database, "SELECT 1 FROM imported_files WHERE name = ?1");
        seen.bind(1, kLegacyFileName);
        return seen.step();
    };
    // Without an old file no mark is written, so a file that turns up later is still imported.
    if (imported() || !QFileInfo::exists(legacyFilePath())) {
        return database;
    }
    QFile file(legacyFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        kit::debugLog(QStringLiteral("WRN: the old upload history %1 cannot be read: %2")
                          .arg(QDir::toNativeSeparators(legacyFilePath()), file.errorString()));
        // No mark is written here either: the next open() tries the file again, and the database
        // is usable meanwhile.
        return database;
    }
    const QByteArray bytes = file.readAll();
    const Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    // Points into parsed, which therefore has to live until the loop below is done. It stays null
    // when the file is not an object with an "uploads" array.
    const Json* uploads = nullptr;
    if (!parsed.is_discarded() && parsed.is_object()) {
        const auto found = parsed.find("uploads");
        if (found != parsed.end() && found->is_array()) {
            uploads = &*found;
        }
    }
    // Whole or not at all, and once: another process may import it at the
    // same instant.
    LocalDatabase::Transaction importing(*database);
    // Another process may have finished the import between the first check and the start of this
    // transaction. Nothing has been written yet, so leaving without a commit loses nothing.
    if (imported()) {
        return database;
    }
    qint64 rows = 0;
    qint64 skipped = 0;
    if (uploads) {
        for (const Json& entry : *uploads) {
            if (const std::optional<UploadRecord> record = fromJson(entry)) {
                insert(*database, *record, true);
                ++rows;
            } else {
                ++skipped;
            }
        }
    }
    // Written even when the file was no upload history, with 0 rows, so that it is not parsed
    // again on every open. The mark and the imported rows share one commit: neither can exist
    // without the other.
    LocalDatabase::Statement mark(*database,
                                  "INSERT INTO imported_files (name, imported, rows) VALUES (?1, ?2, ?3)");
    mark.bind(1, kLegacyFileName).bind(2, timeText(QDateTime::currentDateTimeUtc())).bind(3, rows);
    mark.run();
    importing.commit();
    kit::debugLog(uploads ? QStringLiteral("✔ %1 uploads imported from %2 (%3 unreadable entries left out)")
                                .arg(rows)
                                .arg(QDir::toNativeSeparators(legacyFilePath()))
                                .arg(skipped)
                          : QStringLiteral("WRN: %1 is not an upload history; nothing was imported from it")
                                .arg(QDir::toNativeSeparators(legacyFilePath())));
    return database;
}

// Any id the caller set is replaced. The returned copy carries the new one, which setOutcome()
// needs to find the row.
UploadRecord UploadHistory::add(UploadRecord record) {
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::unique_ptr<LocalDatabase> database = open();
    insert(*database, record, false);
    return record;
}

void UploadHistory::setOutcome(const QString& id, UploadResult outcome) {
    const std::unique_ptr<LocalDatabase> database = open();
    LocalDatabase::Statement set(*database, "UPDATE uploads SET outcome = ?2 WHERE id = ?1");
    set.bind(1, id).bind(2, uploadResultName(outcome));
    set.run();
}

std::vector<UploadRecord> UploadHistory::entries() const {
    const std::unique_ptr<LocalDatabase> database = open();
    // The columns are read below by their position in this list, counted from 0, whereas bind()
    // counts from 1. rowid settles ties: of two uploads started in the same millisecond, the one
    // inserted later normally comes first.
    LocalDatabase::Statement read(*database, "SELECT id, started, email, server, staff_id, from_day, to_day, "
                                             "punches, digest, outcome, terminals FROM uploads ORDER BY "
                                             "started DESC, "
                                             "rowid DESC");
    std::vector<UploadRecord> records;
    while (read.step()) {
        UploadRecord record;
        record.id = read.text(0);
        record.time = QDateTime::fromString(read.text(1), Qt::ISODateWithMs);
        record.email = read.text(2);
        record.server = read.text(3);
        if (!read.isNull(4)) {
            record.staffId = read.text(4);
        }
        record.from = QDate::fromString(read.text(5), Qt::ISODate);
        record.to = QDate::fromString(read.text(6), Qt::ISODate);
        record.punches = read.integer(7);
        record.digest = read.text(8);
        // Null means that no terminals were recorded. A text that is not a list of names also
        // gives none and, unlike a bad time, day or outcome, does not fail the read.
        if (!read.isNull(10)) {
            record.terminals = terminalsFromText(read.text(10));
        }
        const std::optional<UploadResult> outcome = uploadResultFromName(read.text(9));
        // One bad row fails the whole call, so a caller never gets a list with a silent gap.
        if (!record.time.isValid() || !record.from.isValid() || !record.to.isValid() || !outcome) {
            // What is written is always whole: a row that cannot be read is
            // damage that the check did not see.
            throw DatabaseError(DatabaseError::Kind::Damaged, database->filePath(),
                                QStringLiteral("%1 is damaged (upload %2 cannot be read)")
                                    .arg(QDir::toNativeSeparators(database->filePath()), record.id));
        }
        record.outcome = *outcome;
        records.push_back(std::move(record));
    }
    return records;
}

UploadHistory::Repair UploadHistory::repair() const {
    // Has to come before open(), which raises DatabaseError on a damaged database.
    const LocalDatabase::Repair repaired = LocalDatabase::repair(m_folder);
    open(); // the old history file is imported again when its mark was lost
    // Counts only rows recovered from the database, not those that open() has just imported; 0
    // when the repair lists no uploads table.
    return {repaired.keptAs, repaired.recovered.value(QStringLiteral("uploads"), 0)};
}

} // namespace app
