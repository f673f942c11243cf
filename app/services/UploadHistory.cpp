/*
 * Keeps upload attempts in a JSON file and reads them back as records. add() and setOutcome() both
 * go through edit(), which reads the file under a lock, applies the change to the raw JSON array
 * and replaces the file as a whole. Because edits work on raw JSON, an entry that fromJson()
 * rejects is skipped by entries() but survives an edit. entries() takes no lock: the file is
 * replaced by a rename, not rewritten in place.
 */
#include "UploadHistory.h"

#include "LocalStorageService.h"
#include "kit/DebugLog.h"
#include "kit/SyncFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace app {
namespace {

using Json = nlohmann::ordered_json;

// Long enough for another process to finish its one read and write.
constexpr std::chrono::seconds kLockWait{10};

std::runtime_error failure(const QString& what) {
    return std::runtime_error(what.toStdString());
}

// The "uploads" array of the file's content; none when it is not a history.
std::optional<Json> parseUploads(const QByteArray& bytes) {
    // The last argument turns parse exceptions off; malformed text, an empty file included, gives
    // a discarded value instead.
    const Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    const auto uploads = parsed.find("uploads");
    if (uploads == parsed.end() || !uploads->is_array()) {
        return std::nullopt;
    }
    return *uploads;
}

// A missing field and one that is not a string both read as a null QString, so a bad date or time
// fails the validity check in fromJson().
QString text(const Json& entry, const char* name) {
    const auto it = entry.find(name);
    return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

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
    // A missing or fractional count reads as 0 and does not reject the entry.
    record.punches = punches != entry.end() && punches->is_number_integer() ? punches->get<qint64>() : 0;
    record.digest = text(entry, "digest");
    const std::optional<UploadResult> outcome = uploadResultFromName(text(entry, "outcome"));
    // These four fields decide whether an entry counts. The id, email, server and digest may be
    // empty.
    if (!record.time.isValid() || !record.from.isValid() || !record.to.isValid() || !outcome) {
        return std::nullopt;
    }
    record.outcome = *outcome;
    return record;
}

// The time is stored in UTC with milliseconds, so entries written under different time zones still
// compare correctly: 14:05:30.250 two hours ahead of UTC is written as 12:05:30.250Z.
Json toJson(const UploadRecord& record) {
    return Json{
        {"id", record.id.toStdString()},
        {"time", record.time.toUTC().toString(Qt::ISODateWithMs).toStdString()},
        {"email", record.email.toStdString()},
        {"server", record.server.toStdString()},
        {"from", record.from.toString(Qt::ISODate).toStdString()},
        {"to", record.to.toString(Qt::ISODate).toStdString()},
        {"punches", record.punches},
        {"digest", record.digest.toStdString()},
        {"outcome", uploadResultName(record.outcome).toStdString()},
    };
}

} // namespace

UploadHistory::UploadHistory(QString folder) : m_folder(std::move(folder)) {}

UploadHistory UploadHistory::besideStore(const LocalStorageService& store) {
    if (!store.store()) {
        throw std::logic_error("the upload history is asked for before the store was opened");
    }
    // Only the folder path is taken from the store, so the history does not depend on the store
    // object afterwards.
    return UploadHistory(QFileInfo(store.store()->filePath()).absolutePath());
}

QString UploadHistory::filePath() const {
    return QDir(m_folder).filePath(kFileName);
}

UploadRecord UploadHistory::add(UploadRecord record) {
    // Replaces any id the caller had set. The caller needs the returned record's id to call
    // setOutcome() later.
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    edit([&record](Json& uploads) { uploads.push_back(toJson(record)); });
    return record;
}

void UploadHistory::setOutcome(const QString& id, UploadResult outcome) {
    const std::string key = id.toStdString();
    const std::string name = uploadResultName(outcome).toStdString();
    edit([&](Json& uploads) {
        for (Json& entry : uploads) {
            // value() raises on anything but an object, so the type is tested first; stray array
            // elements are passed over and kept.
            if (entry.is_object() && entry.value("id", std::string()) == key) {
                entry["outcome"] = name;
            }
        }
    });
}

std::vector<UploadRecord> UploadHistory::entries() const {
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const std::optional<Json> uploads = parseUploads(file.readAll());
    if (!uploads) {
        kit::debugLog(QStringLiteral("WRN: the upload history %1 cannot be read").arg(filePath()));
        return {};
    }
    std::vector<UploadRecord> records;
    for (const Json& entry : *uploads) {
        if (std::optional<UploadRecord> record = fromJson(entry)) {
            records.push_back(std::move(*record));
        }
    }
    // Newest first; entries of the same moment in reverse file order.
    std::reverse(records.begin(), records.end());
    // The sort must be stable to keep the reversed order among equal times. File order A 10:00, B
    // 10:00, C 09:00 is reversed to C, B, A and sorted to B, A, C.
    std::stable_sort(records.begin(), records.end(),
                     [](const UploadRecord& a, const UploadRecord& b) { return a.time > b.time; });
    return records;
}

void UploadHistory::edit(const std::function<void(Json& uploads)>& change) {
    // The folder comes first because the lock file is made inside it.
    if (!QDir().mkpath(m_folder)) {
        throw failure(QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(m_folder)));
    }
    QLockFile lock(QDir(m_folder).filePath(kLockFileName));
    // Waits up to 10000 ms. The lock is held until this method returns or throws, so no other edit
    // can come between the read and the write.
    if (!lock.tryLock(std::chrono::duration_cast<std::chrono::milliseconds>(kLockWait).count())) {
        throw failure(QStringLiteral("the upload history is locked by another process"));
    }
    const QString path = filePath();
    Json uploads = Json::array();
    QFile current(path);
    if (current.exists()) {
        // A file that exists but cannot be opened must stop the edit; going on with the empty
        // array would replace the whole history with one change.
        if (!current.open(QIODevice::ReadOnly)) {
            throw failure(QStringLiteral("cannot read %1: %2")
                              .arg(QDir::toNativeSeparators(path), current.errorString()));
        }
        const QByteArray bytes = current.readAll();
        current.close();
        if (std::optional<Json> read = parseUploads(bytes)) {
            // An empty file falls through both branches and starts a new array, as a missing file
            // does. Only unreadable content is worth moving aside.
            uploads = std::move(*read);
        } else if (!bytes.isEmpty()) {
            const QString aside =
                path + QStringLiteral(".damaged-") +
                QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
            // QFile::rename() does not overwrite an existing file, so a name already taken also
            // ends here, before anything is written.
            if (!QFile::rename(path, aside)) {
                throw failure(QStringLiteral("cannot move the unreadable %1 aside")
                                  .arg(QDir::toNativeSeparators(path)));
            }
            kit::debugLog(QStringLiteral("WRN: the unreadable upload history was moved to %1").arg(aside));
        }
    }
    change(uploads);

    const std::string written = Json{{"uploads", uploads}}.dump(1, '\t');
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw failure(
            QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    // Access is limited to the owner before any content goes into the temporary file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto size = static_cast<qint64>(written.size());
    // A short write counts as a failure. Until commit() succeeds the previous file stays in place,
    // so a failed edit leaves the history as it was.
    if (file.write(written.data(), size) != size || !file.flush() || !file.commit()) {
        file.cancelWriting();
        throw failure(
            QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    kit::syncFolder(m_folder);
}

} // namespace app
