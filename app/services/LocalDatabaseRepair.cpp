#include "LocalDatabase.h"
#include "kit/DebugLog.h"
#include "kit/SyncFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <limits>
#include <sqlite3.h>
#include <vector>

// The repair of a damaged database: kept aside, started again, and every row
// that can still be read copied into the new one.

namespace app {
namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString stamp() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
}

// The names of a table's columns in `schema` ("main" or an attached one).
QStringList columnsOf(LocalDatabase& database, const QString& schema, const QString& table) {
    LocalDatabase::Statement info(
        database, QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2)").toUtf8().constData());
    info.bind(1, table).bind(2, schema);
    QStringList columns;
    while (info.step()) {
        columns << info.text(0);
    }
    return columns;
}

QString quoted(const QString& name) {
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

LocalDatabase::Repair LocalDatabase::repair(const QString& folder) {
    const QString path = filePathIn(folder);
    try {
        LocalDatabase sound(folder);
        return {};
    } catch (const DatabaseError& e) {
        if (!e.repairable()) {
            throw;
        }
    }
    Repair repair;
    repair.keptAs = path + QStringLiteral(".damaged-") + stamp();
    if (QFileInfo::exists(path) && !QFile::rename(path, repair.keptAs)) {
        throw DatabaseError(
            DatabaseError::Kind::Failed, path,
            QStringLiteral("%1 cannot be moved aside to %2").arg(native(path), native(repair.keptAs)));
    }
    // Its journal goes with it: left here, it would be played into the new
    // database.
    for (const QString& ending :
         {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path + ending)) {
            QFile::remove(repair.keptAs + ending);
            QFile::rename(path + ending, repair.keptAs + ending);
        }
    }
    kit::syncFolder(folder);

    LocalDatabase fresh(folder);
    // The rows are read from a copy, so that the kept file stays as it was
    // found (opening it may roll back its journal).
    const QString copy = path + QStringLiteral(".recovering");
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-journal"));
    if (!QFile::copy(repair.keptAs, copy)) {
        return repair; // nothing to read from
    }
    if (QFileInfo::exists(repair.keptAs + QStringLiteral("-journal"))) {
        QFile::copy(repair.keptAs + QStringLiteral("-journal"), copy + QStringLiteral("-journal"));
    }
    try {
        Statement attach(fresh, "ATTACH DATABASE ?1 AS damaged");
        attach.bind(1, copy);
        attach.run();
        QStringList tables;
        {
            Statement list(fresh, "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name NOT "
                                  "LIKE 'sqlite_%' ORDER BY name");
            while (list.step()) {
                tables << list.text(0);
            }
        }
        // Everything that can be read first, outside any transaction (a
        // damaged page may end the one it happens in), then written in one.
        struct Rows {
            QString table;
            QStringList columns;
            std::vector<QVariantList> values;
        };
        std::vector<Rows> found;
        for (const QString& table : tables) {
            Rows rows{table, {}, {}};
            try {
                const QStringList old = columnsOf(fresh, QStringLiteral("damaged"), table);
                for (const QString& column : columnsOf(fresh, QStringLiteral("main"), table)) {
                    if (old.contains(column)) {
                        rows.columns << quoted(column);
                    }
                }
            } catch (const DatabaseError&) {
                break; // the old schema cannot be read: nothing more can be
            }
            if (rows.columns.isEmpty()) {
                continue;
            }
            // Read in rowid order; where a damaged page stops the scan, go
            // on after it, skipping further each time it stops again.
            qint64 after = 0;
            qint64 skip = 1;
            for (int stops = 0; stops < 64; ++stops) {
                try {
                    Statement read(fresh, QStringLiteral("SELECT rowid, %1 FROM damaged.%2 WHERE rowid > ?1 "
                                                         "ORDER BY rowid")
                                              .arg(rows.columns.join(u','), quoted(table))
                                              .toUtf8()
                                              .constData());
                    read.bind(1, after);
                    while (read.step()) {
                        after = read.integer(0);
                        QVariantList values;
                        for (int i = 1; i <= rows.columns.size(); ++i) {
                            values << read.value(i);
                        }
                        rows.values.push_back(std::move(values));
                    }
                    break;
                } catch (const DatabaseError& e) {
                    if (e.kind() != DatabaseError::Kind::Damaged) {
                        throw;
                    }
                }
                after = after > std::numeric_limits<qint64>::max() - skip ? std::numeric_limits<qint64>::max()
                                                                          : after + skip;
                skip *= 2;
            }
            found.push_back(std::move(rows));
        }
        Transaction copying(fresh);
        for (const Rows& rows : found) {
            QStringList places;
            for (int i = 1; i <= rows.columns.size(); ++i) {
                places << QStringLiteral("?%1").arg(i);
            }
            Statement insert(fresh, QStringLiteral("INSERT OR IGNORE INTO main.%1 (%2) VALUES (%3)")
                                        .arg(quoted(rows.table), rows.columns.join(u','), places.join(u','))
                                        .toUtf8()
                                        .constData());
            for (const QVariantList& values : rows.values) {
                insert.reset();
                for (int i = 0; i < values.size(); ++i) {
                    insert.bind(i + 1, values[i]);
                }
                insert.run();
                repair.recovered[rows.table] += sqlite3_changes(fresh.m_db);
            }
        }
        copying.commit();
    } catch (const DatabaseError& e) {
        if (e.kind() != DatabaseError::Kind::Damaged) {
            sqlite3_exec(fresh.m_db, "DETACH DATABASE damaged", nullptr, nullptr, nullptr);
            QFile::remove(copy);
            QFile::remove(copy + QStringLiteral("-journal"));
            throw;
        }
        kit::debugLog(QStringLiteral("WRN: nothing more could be read from %1: %2")
                          .arg(native(repair.keptAs), QString::fromUtf8(e.what())));
    }
    sqlite3_exec(fresh.m_db, "DETACH DATABASE damaged", nullptr, nullptr, nullptr);
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-journal"));
    return repair;
}

} // namespace app
