#pragma once

#include "app/logic/UploadRecord.h"
#include "app/services/LocalDatabase.h"

#include <QString>
#include <memory>
#include <vector>

namespace app {

class LocalStorageService;

// Every upload attempt, one row each in the program's database beside the
// store (LocalDatabase). An attempt is committed with the outcome "unknown"
// before its request goes out and updated with the outcome once it is known,
// so an upload cut short by a crash or a kill stays "unknown".
//
// The history of older versions ("pelodex_uploads.json" beside the store) is
// imported once, in one transaction, and the file is left as it is.
//
// Every call opens its own connection, so the object holds only the folder's
// name and may be copied freely and used from any thread. A database that
// cannot be opened or is damaged raises DatabaseError: the history never
// passes for empty when it cannot be read.
class UploadHistory {
public:
    static inline const QString kLegacyFileName = QStringLiteral("pelodex_uploads.json");

    explicit UploadHistory(QString folder);
    // The history beside the opened store.
    static UploadHistory besideStore(const LocalStorageService& store);

    // Adds the record with an id of its own and gives it back with that id.
    // Raises DatabaseError.
    UploadRecord add(UploadRecord record);
    // Sets the outcome of the entry with that id; raises as add does. An id
    // that is not there (the database was repaired meanwhile) changes
    // nothing.
    void setOutcome(const QString& id, UploadResult outcome);

    // The entries, newest first. Raises DatabaseError.
    std::vector<UploadRecord> entries() const;

    // Keeps a damaged database aside and starts a new one with what could be
    // read from it (LocalDatabase::repair); the old history file is imported
    // again. The count is of the uploads recovered.
    struct Repair {
        QString keptAs; // empty: the database was sound, nothing was done
        qint64 uploads = 0;
    };
    Repair repair() const;

    const QString& folder() const { return m_folder; }
    QString filePath() const;
    QString legacyFilePath() const;

private:
    // The database, with the old history file imported when it was not yet.
    std::unique_ptr<LocalDatabase> open() const;

    QString m_folder;
};

} // namespace app
