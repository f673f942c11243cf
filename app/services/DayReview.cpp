/*
 * Stores hand punches and checked-day marks as rows in SQLite tables and reads them back as
 * HandPunch and DayMark values. Each method that touches the data opens a connection, prepares one
 * statement, binds its values by number and then runs it or steps through the rows. Times and
 * dates are written as ISO text, so the queries can compare and sort them as plain strings. A
 * punch is inserted first and tied to an upload later through attachToUpload; from then on the
 * outcome stored in the uploads table decides whether it still counts as pending.
 */
#include "DayReview.h"

#include "LocalStorageService.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <stdexcept>

namespace app {
namespace {

// Converting to UTC first makes the stored text independent of the machine's time zone; Qt ends it
// with "Z", so reading it back gives the same instant.
QString timeText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Wall-clock times sort as texts: "2024-03-04T17:00:00.000".
QString wallText(const kit::LocalDateTime& when) {
    return when.toIsoString();
}

// Read field by field: a wall-clock time of an hour the clock skips is no
// point in time, and stays as it was written.
kit::LocalDateTime wallTime(const QString& text) {
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    const QTime time = QTime::fromString(text.mid(11, 12), Qt::ISODateWithMs);
    // The text needs at least 23 characters: ten for the date, the "T" at index 10 and twelve for
    // "17:00:00.000". The size is tested first because at(10) must not be reached on a shorter
    // text. Text that fails gives a default value instead of an exception, and readPunch then
    // judges it by isValid().
    if (text.size() < 23 || text.at(10) != u'T' || !date.isValid() || !time.isValid()) {
        return {};
    }
    // The last field is in microseconds: a text ending in ".250" gives msec() 250, passed as
    // 250000.
    return kit::LocalDateTime::fromFields(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                                          time.second(), time.msec() * 1000);
}

// The row the statement is on: columns id, employee_id, punched, is_out,
// added_by, added.
HandPunch readPunch(const LocalDatabase::Statement& read, const QString& path) {
    HandPunch punch;
    punch.id = read.text(0);
    punch.employeeId = read.integer(1);
    punch.when = wallTime(read.text(2));
    punch.isOut = read.integer(3) != 0;
    punch.addedBy = read.text(4);
    punch.added = QDateTime::fromString(read.text(5), Qt::ISODateWithMs);
    // The exception passes through the reading loops, so one unreadable row ends the whole read
    // and the caller gets no partial list.
    if (!punch.when.isValid() || !punch.added.isValid()) {
        throw DatabaseError(DatabaseError::Kind::Damaged, path,
                            QStringLiteral("%1 is damaged (hand punch %2 cannot be read)")
                                .arg(QDir::toNativeSeparators(path), punch.id));
    }
    return punch;
}

// The statement must already have its values bound and must select the columns in the order
// readPunch expects. No rows gives an empty vector.
std::vector<HandPunch> readPunches(LocalDatabase::Statement& read, const QString& path) {
    std::vector<HandPunch> punches;
    while (read.step()) {
        punches.push_back(readPunch(read, path));
    }
    return punches;
}

} // namespace

DayReview::DayReview(QString folder, QString server)
    : m_folder(std::move(folder)), m_server(std::move(server)) {}

DayReview DayReview::besideStore(const LocalStorageService& store, QString server) {
    if (!store.store()) {
        throw std::logic_error("the day review is asked for before the store was opened");
    }
    // The database folder is the one that holds the store's file: for "/data/a/store.db" it is
    // "/data/a".
    return DayReview(QFileInfo(store.store()->filePath()).absolutePath(), std::move(server));
}

HandPunch DayReview::addHandPunch(HandPunch punch) {
    // An id set by the caller is overwritten. The insert names no upload_id, and NULL there is
    // what pendingHandPunches takes as never carried.
    punch.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto database = open();
    LocalDatabase::Statement add(*database,
                                 "INSERT INTO hand_punches (id, server, employee_id, punched, is_out, "
                                 "added_by, added) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    add.bind(1, punch.id)
        .bind(2, m_server)
        .bind(3, qint64(punch.employeeId))
        .bind(4, wallText(punch.when))
        .bind(5, punch.isOut ? 1 : 0)
        .bind(6, punch.addedBy)
        .bind(7, timeText(punch.added));
    add.run();
    return punch;
}

// An id that is unknown or belongs to another server matches no row, which is not an error.
void DayReview::removeHandPunch(const QString& id) {
    const auto database = open();
    LocalDatabase::Statement remove(*database, "DELETE FROM hand_punches WHERE id = ?1 AND server = ?2 AND "
                                               "upload_id IS NULL");
    remove.bind(1, id).bind(2, m_server);
    remove.run();
}

// The LEFT JOIN keeps punches that have no uploads row. The range is half open, so a punch at
// exactly 2024-03-05T00:00:00.000 falls in the range starting there, not in the one ending there.
// The rowid settles the order of punches with equal times.
std::vector<HandPunch> DayReview::pendingHandPunches(const kit::LocalDateTime& from,
                                                     const kit::LocalDateTime& until) const {
    const auto database = open();
    // Pending: never carried, or carried by an upload the server refused or
    // that failed before it left whole. One whose upload a repair lost is
    // not: what became of it cannot be told.
    LocalDatabase::Statement read(
        *database, "SELECT h.id, h.employee_id, h.punched, h.is_out, h.added_by, h.added FROM hand_punches h "
                   "LEFT JOIN uploads u ON u.id = h.upload_id WHERE h.server = ?1 AND h.punched >= ?2 AND "
                   "h.punched < ?3 AND (h.upload_id IS NULL OR u.outcome IN ('refused', 'failed')) "
                   "ORDER BY h.punched, h.rowid");
    read.bind(1, m_server).bind(2, wallText(from)).bind(3, wallText(until));
    return readPunches(read, database->filePath());
}

std::vector<HandPunch> DayReview::handPunchesOf(const QString& uploadId) const {
    const auto database = open();
    LocalDatabase::Statement read(
        *database, "SELECT id, employee_id, punched, is_out, added_by, added FROM hand_punches "
                   "WHERE upload_id = ?1 ORDER BY punched, rowid");
    read.bind(1, uploadId);
    return readPunches(read, database->filePath());
}

std::unordered_map<QString, std::vector<HandPunch>> DayReview::carriedHandPunches(const QString& folder) {
    LocalDatabase database(folder);
    LocalDatabase::Statement read(database,
                                  "SELECT id, employee_id, punched, is_out, added_by, added, upload_id "
                                  "FROM hand_punches WHERE upload_id IS NOT NULL ORDER BY punched, "
                                  "rowid");
    std::unordered_map<QString, std::vector<HandPunch>> carried;
    while (read.step()) {
        // The upload id is selected seventh, after the six columns readPunch reads by position.
        // Indexing creates the vector at an upload's first punch, so an upload without hand
        // punches has no key, and each vector keeps the query's time order.
        carried[read.text(6)].push_back(readPunch(read, database.filePath()));
    }
    return carried;
}

// Attaching overwrites an earlier upload_id: a punch from a refused upload moves to the new one,
// and handPunchesOf no longer lists it under the old. The commit comes only after every id has
// been updated.
void DayReview::attachToUpload(const std::vector<QString>& ids, const QString& uploadId) {
    if (ids.empty()) {
        return;
    }
    const auto database = open();
    LocalDatabase::Transaction attaching(*database);
    LocalDatabase::Statement attach(*database, "UPDATE hand_punches SET upload_id = ?2 WHERE id = ?1");
    for (const QString& id : ids) {
        attach.bind(1, id).bind(2, uploadId);
        attach.run();
        // One prepared statement serves all ids, and SQLite accepts new values only once a
        // statement that ran has been reset.
        attach.reset();
    }
    attaching.commit();
}

// On a clash with a unique key, OR REPLACE deletes the old row and inserts the new one whole, so
// the digest, the marker and the time change together.
void DayReview::mark(const DayMark& mark) {
    const auto database = open();
    LocalDatabase::Statement add(
        *database, "INSERT OR REPLACE INTO checked_days (server, employee_id, work_day, digest, "
                   "checked_by, checked) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    add.bind(1, m_server)
        .bind(2, qint64(mark.employeeId))
        .bind(3, mark.workDay.toString(Qt::ISODate))
        .bind(4, mark.digest)
        .bind(5, mark.markedBy)
        .bind(6, timeText(mark.marked));
    add.run();
}

void DayReview::unmark(std::int64_t employeeId, const QDate& workDay) {
    const auto database = open();
    LocalDatabase::Statement remove(*database,
                                    "DELETE FROM checked_days WHERE server = ?1 AND employee_id = ?2 "
                                    "AND work_day = ?3");
    remove.bind(1, m_server).bind(2, qint64(employeeId)).bind(3, workDay.toString(Qt::ISODate));
    remove.run();
}

// Both ends are included, unlike in pendingHandPunches: the same date for first and last gives
// that one day. The digest is returned as stored, and comparing it with the day's punches is left
// to the caller.
std::vector<DayMark> DayReview::marks(const QDate& first, const QDate& last) const {
    const auto database = open();
    LocalDatabase::Statement read(*database, "SELECT employee_id, work_day, digest, checked_by, checked FROM "
                                             "checked_days WHERE server = ?1 AND work_day >= ?2 AND work_day "
                                             "<= ?3 ORDER BY work_day, employee_id");
    read.bind(1, m_server).bind(2, first.toString(Qt::ISODate)).bind(3, last.toString(Qt::ISODate));
    std::vector<DayMark> marks;
    while (read.step()) {
        DayMark mark;
        mark.employeeId = read.integer(0);
        mark.workDay = QDate::fromString(read.text(1), Qt::ISODate);
        mark.digest = read.text(2);
        mark.markedBy = read.text(3);
        mark.marked = QDateTime::fromString(read.text(4), Qt::ISODateWithMs);
        if (!mark.workDay.isValid() || !mark.marked.isValid()) {
            throw DatabaseError(DatabaseError::Kind::Damaged, database->filePath(),
                                QStringLiteral("%1 is damaged (a checked day cannot be read)")
                                    .arg(QDir::toNativeSeparators(database->filePath())));
        }
        marks.push_back(std::move(mark));
    }
    return marks;
}

} // namespace app
