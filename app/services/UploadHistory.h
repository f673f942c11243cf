#pragma once

#include "app/logic/UploadRecord.h"

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

namespace app {

class LocalStorageService;

// Every upload attempt, kept in one JSON file beside the store
// ("pelodex_uploads.json"), oldest first. An attempt is added with the
// outcome "unknown" before its request goes out and rewritten with the
// outcome once it is known, so an upload cut short by a crash stays
// "unknown".
//
// Each change reads the file, changes it and writes it whole to a temporary
// file that is flushed and renamed over it, under a lock file beside it
// ("pelodex_uploads.lock"): processes sharing the store never lose each
// other's entries. A file that cannot be read as a history is moved aside
// ("pelodex_uploads.json.damaged-<time>") rather than written over. The
// object holds only the folder's name and may be copied freely.
class UploadHistory {
public:
    static inline const QString kFileName = QStringLiteral("pelodex_uploads.json");
    static inline const QString kLockFileName = QStringLiteral("pelodex_uploads.lock");

    explicit UploadHistory(QString folder);
    // The history beside the opened store.
    static UploadHistory besideStore(const LocalStorageService& store);

    // Adds the record with an id of its own and gives it back with that id.
    // Raises std::runtime_error when the file cannot be locked or written.
    UploadRecord add(UploadRecord record);
    // Sets the outcome of the entry with that id; raises as add does. An id
    // that is not there (the file was moved aside meanwhile) changes nothing.
    void setOutcome(const QString& id, UploadResult outcome);

    // The entries, newest first; a missing or unreadable file gives none.
    std::vector<UploadRecord> entries() const;

    QString filePath() const;

private:
    using Json = nlohmann::ordered_json;

    // Runs `change` on the entries under the lock and writes them back.
    void edit(const std::function<void(Json& uploads)>& change);

    QString m_folder;
};

} // namespace app
