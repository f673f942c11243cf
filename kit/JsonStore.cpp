#include "JsonStore.h"

#include "DebugLog.h"
#include "kit/FileLock.h"
#include "kit/SyncFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>
#include <utility>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>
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

// The store's lock, held while it lives: an operating-system lock on the
// lock file, which the system lets go when its holder ends, so that nothing a
// killed process left behind keeps the store closed.
class StoreLock {
public:
    StoreLock(const QString& lockPath, const QString& storePath, std::chrono::milliseconds wait)
        : m_lock(QDir::toNativeSeparators(lockPath).toStdString()) {
        const std::string store = QDir::toNativeSeparators(storePath).toStdString();
        switch (m_lock.lock(wait)) {
        case FileLock::Result::Locked:
            return;
        case FileLock::Result::Held:
            throw std::runtime_error(
                "the store " + store + " is in use by another program" +
                (m_lock.holder() ? " (pid " + std::to_string(*m_lock.holder()) + ")" : std::string()));
        case FileLock::Result::Failed:
            throw std::runtime_error("cannot lock store " + store + ": " + m_lock.error());
        }
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    FileLock m_lock;
};

// Renames a damaged store file (or backup) to
// "<path>.damaged-<yyyyMMdd-HHmmss>" (with a number after it when that name is
// taken) and gives the new name.
QString keepAside(const QString& path) {
    const QString stem = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 1; QFile::exists(aside); ++n) {
        aside = stem + u'-' + QString::number(n);
    }
    QFile file(path);
    if (!file.rename(aside)) {
        throw fileError("cannot keep the damaged file aside:", path, file);
    }
    return aside;
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A file that holds something, as opposed to one that is missing, empty or
// blank: something a person may still read, never to be overwritten.
bool holdsSomething(const QByteArray& bytes) {
    return !bytes.trimmed().isEmpty();
}

} // namespace

JsonStore::JsonStore(QString filePath, QString backupPath, QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath)), m_backupPath(std::move(backupPath)) {}

JsonStore::~JsonStore() {
    // A change made in the very last turn still reaches the file; one whose
    // write failed in the caller's hands stays failed, as it was told.
    if (m_open && !m_changed.empty() && !m_failureReported) {
        try {
            writeFiles();
        } catch (const std::exception& e) {
            debugLog(QStringLiteral("Store write failed: %1").arg(QString::fromUtf8(e.what())));
        }
    }
}

void JsonStore::open() {
    const StoreLock lock(lockPath(), m_filePath, m_lockWait);
    openLocked();
    m_stamp = stampOfFile();
    m_open = true;
}

void JsonStore::openLocked() {
    const QByteArray bytes = readAll(m_filePath, "cannot read store");
    if (auto parsed = parseObject(bytes)) {
        m_content = std::move(*parsed);
        return;
    }

    // Missing, empty (a crash while it was written in place, by an older
    // version) or damaged: the backup is the last complete content. What is
    // left of a damaged file may still be read by a person: it is kept.
    const bool damaged = holdsSomething(bytes);
    const bool backupExists = QFile::exists(m_backupPath);
    if (damaged) {
        const QString aside = keepAside(m_filePath);
        note(QStringLiteral("the store %1 was damaged: it is kept as %2")
                 .arg(native(m_filePath), native(aside)));
    }
    if (auto backup = usableBackup()) {
        if (damaged || QFile::exists(m_filePath)) {
            note(QStringLiteral("the store %1 was taken from its backup").arg(native(m_filePath)));
        }
        m_content = std::move(*backup);
        writeContent(m_content);
    } else if (!damaged && !backupExists) {
        // A new store: "{}" goes into the file; the backup follows with the
        // first change.
        m_content = Json::object();
        writeWhole(m_filePath, QByteArray("{}"));
        ++m_fileWrites;
    } else {
        if (damaged) {
            note(
                QStringLiteral("the store %1 has no usable backup and starts empty").arg(native(m_filePath)));
        }
        m_content = Json::object();
        writeContent(m_content);
    }
}

void JsonStore::note(const QString& text) const {
    debugLog(QStringLiteral("WRN: ") + text);
    m_notes.append(text);
}

QStringList JsonStore::takeNotes() {
    return std::exchange(m_notes, {});
}

std::optional<JsonStore::Json> JsonStore::usableBackup() const {
    QByteArray bytes;
    try {
        bytes = readAll(m_backupPath, "cannot read store backup");
    } catch (const std::runtime_error& e) {
        // Unreadable now, perhaps readable later: kept aside all the same.
        const QString aside = keepAside(m_backupPath);
        note(QStringLiteral("%1: it is kept as %2").arg(QString::fromUtf8(e.what()), native(aside)));
        return std::nullopt;
    }
    if (auto parsed = parseObject(bytes.trimmed())) {
        return parsed;
    }
    if (holdsSomething(bytes)) {
        const QString aside = keepAside(m_backupPath);
        note(QStringLiteral("the store's backup %1 was damaged: it is kept as %2")
                 .arg(native(m_backupPath), native(aside)));
    }
    return std::nullopt;
}

std::optional<JsonStore::Json> JsonStore::value(const std::string& key) const {
    requireOpen();
    refreshIfChanged();
    const auto it = m_content.find(key);
    if (it == m_content.end() || it->is_null()) {
        return std::nullopt;
    }
    return *it;
}

const JsonStore::Json& JsonStore::content() const {
    if (m_open) {
        refreshIfChanged();
    }
    return m_content;
}

void JsonStore::setValue(const std::string& key, Json value) {
    requireOpen();
    m_content.erase(key);
    m_content[key] = std::move(value);
    std::erase_if(m_edits, [&key](const auto& entry) { return entry.first == key; });
    touch(key);
}

void JsonStore::remove(const std::string& key) {
    requireOpen();
    m_content.erase(key);
    std::erase_if(m_edits, [&key](const auto& entry) { return entry.first == key; });
    touch(key);
}

void JsonStore::editValue(const std::string& key, Edit edit) {
    requireOpen();
    refreshIfChanged();
    std::optional<Json> now;
    if (const auto it = m_content.find(key); it != m_content.end() && !it->is_null()) {
        now = *it;
    }
    std::optional<Json> next = edit(std::move(now));
    m_content.erase(key);
    if (next) {
        m_content[key] = std::move(*next);
    }
    const bool edited =
        std::any_of(m_edits.begin(), m_edits.end(), [&key](const auto& entry) { return entry.first == key; });
    const bool plain = std::find(m_changed.begin(), m_changed.end(), key) != m_changed.end() && !edited;
    touch(key);
    if (!plain) { // after a plain set the value as set is the base
        m_edits.emplace_back(key, std::move(edit));
    }
}

void JsonStore::flush() {
    if (!m_changed.empty() || m_writeScheduled) {
        try {
            writeFiles();
        } catch (...) {
            m_failureReported = true;
            throw;
        }
    }
}

void JsonStore::requireOpen() const {
    if (!m_open) {
        throw std::logic_error("the store is not open");
    }
}

void JsonStore::touch(const std::string& key) {
    std::erase(m_changed, key);
    m_changed.push_back(key);
    m_failureReported = false;
    scheduleWrite();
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

JsonStore::Json JsonStore::withChangesOn(Json base) const {
    for (const std::string& key : m_changed) {
        const bool edited = std::any_of(m_edits.begin(), m_edits.end(),
                                        [&key](const auto& entry) { return entry.first == key; });
        if (edited) {
            // The edits again, on the value as the other processes left it.
            std::optional<Json> value;
            if (const auto it = base.find(key); it != base.end() && !it->is_null()) {
                value = *it;
            }
            for (const auto& [editedKey, edit] : m_edits) {
                if (editedKey == key) {
                    value = edit(std::move(value));
                }
            }
            base.erase(key);
            if (value) {
                base[key] = std::move(*value);
            }
            continue;
        }
        base.erase(key);
        if (const auto it = m_content.find(key); it != m_content.end()) {
            base[key] = *it;
        }
    }
    return base;
}

void JsonStore::refreshIfChanged() const {
    const FileStamp stamp = stampOfFile();
    if (stamp == m_stamp) {
        return;
    }
    // Taken before the read: a change made while reading is seen next time.
    m_stamp = stamp;
    try {
        if (auto disk = parseObject(readAll(m_filePath, "cannot read store"))) {
            m_content = withChangesOn(std::move(*disk));
        }
    } catch (const std::runtime_error& e) {
        debugLog(QStringLiteral("WRN: %1").arg(QString::fromUtf8(e.what())));
    }
}

void JsonStore::writeFiles() {
    m_writeScheduled = false;
    const StoreLock lock(lockPath(), m_filePath, m_lockWait);
    // The file as the other processes left it. One that was damaged since
    // (by hand, by the disk) is kept aside, and the backup, the last content
    // written whole, takes its place; without either, what this process
    // knows.
    const QByteArray bytes = readAll(m_filePath, "cannot read store");
    std::optional<Json> disk = parseObject(bytes);
    if (!disk && holdsSomething(bytes)) {
        const QString aside = keepAside(m_filePath);
        note(QStringLiteral("the store %1 was damaged since it was read: it is kept as %2")
                 .arg(native(m_filePath), native(aside)));
    }
    // A damaged backup is kept aside before it is replaced, also when the
    // main file is whole.
    std::optional<Json> backup = usableBackup();
    if (!disk) {
        disk = std::move(backup);
    }
    Json merged = disk ? withChangesOn(std::move(*disk)) : m_content;
    writeContent(merged);
    m_content = std::move(merged);
    m_changed.clear();
    m_edits.clear();
    m_stamp = stampOfFile();
    Q_EMIT written();
}

void JsonStore::writeContent(const Json& content) {
    const std::string text = content.dump(-1, ' ', false, Json::error_handler_t::strict);
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    writeWhole(m_filePath, bytes);
    writeWhole(m_backupPath, bytes); // only once the main file is complete
    ++m_fileWrites;
}

JsonStore::FileStamp JsonStore::stampOfFile() const {
    FileStamp stamp;
#ifndef Q_OS_WIN
    struct stat info {};
    if (::stat(QFile::encodeName(m_filePath).constData(), &info) == 0) {
        stamp.inode = static_cast<qint64>(info.st_ino);
        stamp.size = static_cast<qint64>(info.st_size);
        stamp.modified = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
#else
    // The file's index is what the inode is on Linux: a replacement by
    // rename (every write here) gets a new one, even when it has the same
    // size and time. The write time in the file system's own 100 ns steps.
    const HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(m_filePath).utf16()),
                    FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(file, &info)) {
            stamp.inode = static_cast<qint64>((quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
            stamp.size = static_cast<qint64>((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
            stamp.modified = static_cast<qint64>((quint64(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                                 info.ftLastWriteTime.dwLowDateTime);
        }
        CloseHandle(file);
    }
#endif
    return stamp;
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
