#include "JsonStore.h"

#include "DebugLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>
#include <stdexcept>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kit {
namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::optional<JsonStore::Json> parseObject(const QByteArray& bytes) {
    try {
        auto parsed = JsonStore::Json::parse(bytes.constBegin(), bytes.constEnd());
        if (parsed.is_object()) {
            return parsed;
        }
    } catch (const JsonStore::Json::exception&) {
    }
    return std::nullopt;
}

std::runtime_error fileError(const char* what, const QString& path, const QFileDevice& file) {
    return std::runtime_error(std::string(what) + " " + QDir::toNativeSeparators(path).toStdString() + ": " +
                              file.errorString().toStdString());
}

// The whole content of a file; a missing file reads as empty.
QByteArray readAll(const QString& path, const char* what) {
    QFile file(path);
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw fileError(what, path, file);
    }
    return file.readAll();
}

// Makes a rename in `folder` survive a power cut (the new name is on disk).
void syncFolder([[maybe_unused]] const QString& folder) {
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

} // namespace

JsonStore::JsonStore(QString filePath, QString backupPath, QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath)), m_backupPath(std::move(backupPath)) {}

JsonStore::~JsonStore() {
    // A change made in the very last turn still reaches the file.
    if (m_writeScheduled) {
        try {
            writeFiles();
        } catch (const std::exception& e) {
            debugLog(QStringLiteral("Store write failed: %1").arg(QString::fromUtf8(e.what())));
        }
    }
}

void JsonStore::open() {
    const QByteArray bytes = readAll(m_filePath, "cannot read store");
    if (auto parsed = parseObject(bytes)) {
        m_content = std::move(*parsed);
        m_open = true;
        return;
    }

    // Missing, empty (a crash while it was written in place, by an older
    // version) or damaged: the backup is the last complete content.
    std::optional<Json> backup;
    try {
        backup = parseObject(readAll(m_backupPath, "cannot read store backup").trimmed());
    } catch (const std::runtime_error& e) {
        debugLog(QStringLiteral("WRN: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!bytes.isEmpty() || QFile::exists(m_filePath)) {
        debugLog(QStringLiteral("WRN: store %1 %2")
                     .arg(m_filePath, backup
                                          ? QStringLiteral("damaged, taken from the backup")
                                          : QStringLiteral("damaged and no usable backup: starting empty")));
    }
    if (backup) {
        m_content = std::move(*backup);
        writeFiles();
    } else if (bytes.isEmpty() && !QFile::exists(m_backupPath)) {
        // A new store: "{}" goes into the file; the backup follows with the
        // first change.
        m_content = Json::object();
        writeWhole(m_filePath, QByteArray("{}"));
        ++m_fileWrites;
    } else {
        m_content = Json::object();
        writeFiles();
    }
    m_open = true;
}

std::optional<JsonStore::Json> JsonStore::value(const std::string& key) const {
    requireOpen();
    const auto it = m_content.find(key);
    if (it == m_content.end() || it->is_null()) {
        return std::nullopt;
    }
    return *it;
}

void JsonStore::setValue(const std::string& key, Json value) {
    requireOpen();
    m_content.erase(key);
    m_content[key] = std::move(value);
    scheduleWrite();
}

void JsonStore::remove(const std::string& key) {
    requireOpen();
    m_content.erase(key);
    scheduleWrite();
}

void JsonStore::flush() {
    if (m_writeScheduled) {
        writeFiles();
    }
}

void JsonStore::requireOpen() const {
    if (!m_open) {
        throw std::logic_error("the store is not open");
    }
}

void JsonStore::scheduleWrite() {
    if (m_writeScheduled) {
        return;
    }
    m_writeScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_writeScheduled) {
                return;
            }
            try {
                writeFiles();
            } catch (const std::exception& e) {
                debugLog(QStringLiteral("Store write failed: %1").arg(QString::fromUtf8(e.what())));
            }
        },
        Qt::QueuedConnection);
}

void JsonStore::writeFiles() {
    m_writeScheduled = false;
    const std::string text = m_content.dump(-1, ' ', false, Json::error_handler_t::strict);
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    writeWhole(m_filePath, bytes);
    writeWhole(m_backupPath, bytes); // only once the main file is complete
    ++m_fileWrites;
    Q_EMIT written();
}

void JsonStore::writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw fileError("cannot write", path, file);
    }
    // Readable by the user only, whatever the old file or the umask allowed.
    file.setPermissions(kOwnerOnly);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        throw fileError("cannot write", path, file);
    }
    if (m_beforeReplace) {
        m_beforeReplace(path);
    }
    // Flushes the new content to disk, then renames it over the old file.
    if (!file.commit()) {
        throw fileError("cannot write", path, file);
    }
    syncFolder(QFileInfo(path).absolutePath());
}

} // namespace kit
