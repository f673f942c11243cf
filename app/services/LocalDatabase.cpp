/*
 * Opens one SQLite connection and makes it ready for use: the constructor opens the file, checks
 * its integrity and then runs the missing migrations, in that order. Statement and Transaction
 * work on that connection and must not outlive the LocalDatabase they refer to. Result codes go
 * through check(), which turns a failure into a DatabaseError whose kind tells damage from other
 * trouble.
 */
#include "LocalDatabase.h"

#include "kit/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sqlite3.h>

namespace app {
namespace {

// One entry per schema version: entry i brings a database from version i to
// i + 1. Only ever appended to.
constexpr const char* kMigrations[] = {
    // 1: the upload history, and the files imported into the database.
    R"sql(
CREATE TABLE uploads (
    id TEXT PRIMARY KEY NOT NULL,
    started TEXT NOT NULL,
    email TEXT NOT NULL,
    server TEXT NOT NULL,
    staff_id TEXT,
    from_day TEXT NOT NULL,
    to_day TEXT NOT NULL,
    punches INTEGER NOT NULL CHECK (punches >= 0),
    digest TEXT NOT NULL,
    outcome TEXT NOT NULL CHECK (outcome IN ('accepted', 'refused', 'unknown', 'failed'))
);
CREATE INDEX uploads_by_start ON uploads (started);
CREATE TABLE imported_files (
    name TEXT PRIMARY KEY NOT NULL,
    imported TEXT NOT NULL,
    rows INTEGER NOT NULL
);
)sql",
    // 2: punches added by hand (kept after their upload, which upload_id
    // names), and the staff-days marked as checked with the digest of their
    // punches then.
    R"sql(
CREATE TABLE hand_punches (
    id TEXT PRIMARY KEY NOT NULL,
    server TEXT NOT NULL,
    employee_id INTEGER NOT NULL,
    punched TEXT NOT NULL,
    is_out INTEGER NOT NULL CHECK (is_out IN (0, 1)),
    added_by TEXT NOT NULL,
    added TEXT NOT NULL,
    upload_id TEXT
);
CREATE INDEX hand_punches_by_time ON hand_punches (server, punched);
CREATE TABLE checked_days (
    server TEXT NOT NULL,
    employee_id INTEGER NOT NULL,
    work_day TEXT NOT NULL,
    digest TEXT NOT NULL,
    checked_by TEXT NOT NULL,
    checked TEXT NOT NULL,
    PRIMARY KEY (server, employee_id, work_day)
);
)sql",
    // 3: the terminals whose punches an upload held, as a JSON array of
    // their names (null for uploads made before it was recorded).
    R"sql(
ALTER TABLE uploads ADD COLUMN terminals TEXT;
)sql",
};

// The newest schema version is the number of entries, so appending a migration raises it: three
// entries make version 3.
constexpr int kVersions = int(std::size(kMigrations));

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Extended result codes keep the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779, and
// 779 & 0xff is 11, SQLITE_CORRUPT.
bool isDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

} // namespace

DatabaseError::DatabaseError(Kind kind, QString path, const QString& text)
    : std::runtime_error(text.toStdString()), m_kind(kind), m_path(std::move(path)) {}

// The length -1 has SQLite read up to the terminating zero. When preparing fails, check() throws
// and the destructor does not run, but SQLite has then left m_statement null, so nothing leaks.
LocalDatabase::Statement::Statement(LocalDatabase& database, const char* sql) : m_database(database) {
    database.check(sqlite3_prepare_v2(database.m_db, sql, -1, &m_statement, nullptr), "reading");
}

LocalDatabase::Statement::~Statement() {
    sqlite3_finalize(m_statement);
}

// The variant's type picks the SQLite type, and a type without a branch of its own is bound as its
// text: a bool true becomes 'true', not 1.
LocalDatabase::Statement& LocalDatabase::Statement::bind(int position, const QVariant& value) {
    int code = SQLITE_OK;
    if (value.isNull()) {
        code = sqlite3_bind_null(m_statement, position);
    } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        code = sqlite3_bind_int64(m_statement, position, value.toLongLong());
    } else if (value.typeId() == QMetaType::Double) {
        code = sqlite3_bind_double(m_statement, position, value.toDouble());
    } else {
        const QByteArray text = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because text is gone at the end of this
        // block, before the statement runs.
        code = sqlite3_bind_text(m_statement, position, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    m_database.check(code, "writing");
    return *this;
}

bool LocalDatabase::Statement::step() {
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code == SQLITE_DONE) {
        return false;
    }
    // Throws for whatever code arrives here, since rows and the normal end were handled above.
    m_database.check(code, "reading");
    return false;
}

// Steps until SQLite reports the end and discards the rows on the way.
void LocalDatabase::Statement::run() {
    while (step()) {
    }
}

// Makes the statement ready for another round, as the insert loop in repair() needs. SQLite keeps
// bound values across a reset, so they are cleared too: a position not bound again is null instead
// of holding the previous row's value.
void LocalDatabase::Statement::reset() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

bool LocalDatabase::Statement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 LocalDatabase::Statement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

QString LocalDatabase::Statement::text(int column) const {
    // The text is asked for before its size, because this call may convert the value to UTF-8 and
    // the size must be that of the result. The pointer is SQLite's own and short-lived, hence the
    // copy into a QString; a null column gives a null QString.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column)) : QString();
}

int LocalDatabase::Statement::columnCount() const {
    return sqlite3_column_count(m_statement);
}

QString LocalDatabase::Statement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(m_statement, column));
}

// Follows the type stored in this row, not the one declared for the column, so that a value read
// here can be handed back to bind().
QVariant LocalDatabase::Statement::value(int column) const {
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    default:
        return QVariant(text(column));
    }
}

// If BEGIN fails, the exception leaves the constructor and the destructor does not run, so no
// rollback is tried for a transaction that never started.
LocalDatabase::Transaction::Transaction(LocalDatabase& database, bool deferred) : m_database(database) {
    database.execute(deferred ? "BEGIN" : "BEGIN IMMEDIATE");
}

LocalDatabase::Transaction::~Transaction() {
    if (m_open) {
        // Called directly and its result ignored: this may run while another exception unwinds,
        // where a throw from execute() would end the program.
        sqlite3_exec(m_database.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void LocalDatabase::Transaction::commit() {
    m_database.execute("COMMIT");
    // Reached only when COMMIT succeeded. After a failed one m_open is still true, and the
    // destructor rolls back.
    m_open = false;
}

LocalDatabase::LocalDatabase(const QString& folder) : m_path(filePathIn(folder)) {
    try {
        open();
        integrityCheck();
        migrate();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the connection is
        // closed here. Closing a null handle does nothing, which covers a failure before the file
        // was opened.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
}

LocalDatabase::~LocalDatabase() {
    sqlite3_close_v2(m_db);
}

QString LocalDatabase::filePathIn(const QString& folder) {
    return QDir(folder).filePath(kFileName);
}

int LocalDatabase::currentVersion() {
    return kVersions;
}

// SQLite gives 0 for a file in which the number was never set, which makes a new database start at
// the first migration.
int LocalDatabase::version() {
    Statement read(*this, "PRAGMA user_version");
    return read.step() ? int(read.integer(0)) : 0;
}

// Runs all the statements in the text, one after another, and stops at the first that fails; the
// migrations rely on this.
void LocalDatabase::execute(const char* sql) {
    check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), "writing");
}

void LocalDatabase::check(int code, const char* doing) {
    const int primary = code & 0xff;
    if (primary == SQLITE_OK || primary == SQLITE_ROW || primary == SQLITE_DONE) {
        return;
    }
    // The message belongs to the latest call on the connection, so check() has to follow the
    // failed call directly. Without a connection only the general text for the code is available.
    const QString why = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code));
    if (isDamage(code)) {
        throw DatabaseError(DatabaseError::Kind::Damaged, m_path,
                            QStringLiteral("%1 is damaged (%2)").arg(native(m_path), why));
    }
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        throw DatabaseError(DatabaseError::Kind::Failed, m_path,
                            QStringLiteral("%1 stayed in use by another program for %2 s")
                                .arg(native(m_path))
                                .arg(kBusyTimeout.count() / 1000));
    }
    throw DatabaseError(
        DatabaseError::Kind::Failed, m_path,
        QStringLiteral("%1 could not be %2 (%3)").arg(native(m_path), QString::fromLatin1(doing), why));
}

void LocalDatabase::open() {
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw DatabaseError(DatabaseError::Kind::CannotOpen, m_path,
                            QStringLiteral("the folder %1 cannot be created").arg(native(folder)));
    }
    // Asked before opening, since SQLite creates a missing file.
    const bool fresh = !QFileInfo::exists(m_path);
    const int opened = sqlite3_open_v2(m_path.toUtf8().constData(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Not left to check(), which would report Failed: CannotOpen and Damaged are the kinds that
    // repairable() accepts.
    if (opened != SQLITE_OK) {
        const QString why = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(opened));
        throw DatabaseError(isDamage(opened) ? DatabaseError::Kind::Damaged : DatabaseError::Kind::CannotOpen,
                            m_path, QStringLiteral("%1 cannot be opened (%2)").arg(native(m_path), why));
    }
    // Only a file made just now is limited to its owner; an existing one keeps its permissions.
    if (fresh) {
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // From here on codes may carry extra detail above the low byte, which is why check() and
    // isDamage() mask them.
    sqlite3_extended_result_codes(m_db, 1);
    // Set before the first statement, so that this one too waits up to 10 seconds for a lock.
    sqlite3_busy_timeout(m_db, int(kBusyTimeout.count()));
    // A rollback journal works on every file system the Documents folder may
    // be on (network folders too); every commit reaches the disk.
    execute("PRAGMA synchronous = FULL");
}

// A sound file yields the single row "ok", a damaged one a row for each problem found. Damage bad
// enough to stop the check itself is raised by step(), also as Damaged.
void LocalDatabase::integrityCheck() {
    Statement check(*this, "PRAGMA quick_check");
    QStringList problems;
    while (check.step()) {
        const QString line = check.text(0);
        if (line != QStringLiteral("ok")) {
            problems << line;
        }
    }
    if (!problems.isEmpty()) {
        kit::debugLog(QStringLiteral("WRN: the integrity check of %1 says: %2")
                          .arg(native(m_path), problems.join(QStringLiteral("; "))));
        throw DatabaseError(
            DatabaseError::Kind::Damaged, m_path,
            QStringLiteral("%1 is damaged (it fails its integrity check)").arg(native(m_path)));
    }
}

void LocalDatabase::migrate() {
    // A first look without the write lock, so that opening a current database does not wait for
    // writers. A newer one passes on to the loop and is refused there.
    if (version() == kVersions) {
        return;
    }
    // Every step under the write lock, read again there: two processes that
    // open a new file at once migrate it once.
    for (;;) {
        Transaction step(*this);
        const int at = version();
        if (at > kVersions) {
            throw DatabaseError(DatabaseError::Kind::Newer, m_path,
                                QStringLiteral("%1 was made by a newer version of Pelodex (schema %2; this "
                                               "version knows up to %3): use that version")
                                    .arg(native(m_path))
                                    .arg(at)
                                    .arg(kVersions));
        }
        // Leaving here rolls back a transaction that wrote nothing.
        if (at == kVersions) {
            return;
        }
        // The version found is the index of the step to run: at version 1, kMigrations[1] runs and
        // 2 is recorded, the next round goes from 2 to 3, and the one after that returns.
        execute(kMigrations[at]);
        execute(QStringLiteral("PRAGMA user_version = %1").arg(at + 1).toUtf8().constData());
        step.commit();
        kit::debugLog(QStringLiteral("✔ %1 at schema version %2").arg(native(m_path)).arg(at + 1));
    }
}

} // namespace app
