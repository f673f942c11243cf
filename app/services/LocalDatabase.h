#pragma once

#include <QMap>
#include <QString>
#include <QVariant>
#include <chrono>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace app {

// A database that cannot be used: it cannot be opened, or it is not a
// database or fails its integrity check (`damaged`), or a newer version of
// the program made it. The text says which file and why, in words.
class DatabaseError : public std::runtime_error {
public:
    enum class Kind { CannotOpen, Damaged, Newer, Failed };
    DatabaseError(Kind kind, QString path, const QString& text);

    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    // Repair can help: the file is there and is damaged or unreadable.
    bool repairable() const { return m_kind == Kind::Damaged || m_kind == Kind::CannotOpen; }

private:
    Kind m_kind;
    QString m_path;
};

// The program's own database, one SQLite file beside the store
// ("pelodex.sqlite"), shared by the application and pelodex-cli at the same
// time. An object is one connection: opening it checks the file's integrity
// and brings its schema up to the current version (PRAGMA user_version), one
// migration per version, each in a transaction of its own, so that a
// database is always at one version or the next, never in between.
//
// Processes share the file through SQLite's own file locks (a rollback
// journal, synchronous writes, a busy timeout): a process killed in the
// middle of a write leaves only a journal that the next opener rolls back,
// and the system releases its locks. A connection is used by one thread at a
// time; make one per thread.
//
// The tables of every feature that keeps something here are added by a new
// migration at the end of the list in LocalDatabase.cpp, never by changing an
// earlier one.
class LocalDatabase {
public:
    static inline const QString kFileName = QStringLiteral("pelodex.sqlite");
    // How long a writer waits for another process's transaction to end.
    static constexpr std::chrono::milliseconds kBusyTimeout{10'000};

    // One prepared statement; values bound by position from 1.
    class Statement {
    public:
        Statement(LocalDatabase& database, const char* sql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        // Binds a null, qint64, int, double or QString (text) value.
        Statement& bind(int position, const QVariant& value);
        // The next row: true while there is one. Raises DatabaseError.
        bool step();
        // Runs it to its end.
        void run();
        void reset();

        bool isNull(int column) const;
        qint64 integer(int column) const;
        QString text(int column) const;
        int columnCount() const;
        QString columnName(int column) const;
        QVariant value(int column) const;

    private:
        LocalDatabase& m_database;
        sqlite3_stmt* m_statement = nullptr;
    };

    // BEGIN IMMEDIATE (the write lock at once, so that two writers never
    // deadlock; `deferred`: at the first write) ... COMMIT; rolled back when
    // left without commit().
    class Transaction {
    public:
        explicit Transaction(LocalDatabase& database, bool deferred = false);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        LocalDatabase& m_database;
        bool m_open = true;
    };

    // What repair did: where the damaged file was kept (empty when it was
    // sound and nothing was done), and how many rows of each table could be
    // read back from it into the new database.
    struct Repair {
        QString keptAs;
        QMap<QString, qint64> recovered;
    };

    // Opens (creating it when missing), checks and migrates the database in
    // `folder`. Raises DatabaseError.
    explicit LocalDatabase(const QString& folder);
    ~LocalDatabase();
    LocalDatabase(const LocalDatabase&) = delete;
    LocalDatabase& operator=(const LocalDatabase&) = delete;

    static QString filePathIn(const QString& folder);
    const QString& filePath() const { return m_path; }
    // The schema version this program makes.
    static int currentVersion();
    int version();

    void execute(const char* sql);
    // Raises DatabaseError for a failed call, with what was being done.
    void check(int code, const char* doing);

    // Keeps the damaged database in `folder` aside as
    // "pelodex.sqlite.damaged-<time>" (with its journal), makes a new one and
    // copies into it every row of the old one that can still be read.
    // Nothing is moved when the database opens and passes its check (then
    // keptAs is empty). Raises DatabaseError when the file cannot be moved.
    // In LocalDatabaseRepair.cpp.
    static Repair repair(const QString& folder);

private:
    void open();
    void integrityCheck();
    void migrate();

    QString m_path;
    sqlite3* m_db = nullptr;
};

} // namespace app
