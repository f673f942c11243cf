#include "JsonStore.h"

#include "DebugLog.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <stdexcept>

namespace kit {
namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Opens (creating when missing) a file readable by its owner only.
bool openPrivate(QFile& file, QIODevice::OpenMode mode) {
    if (!file.exists()) {
        if (!file.open(mode, kOwnerOnly)) {
            return false;
        }
    } else if (!file.open(mode)) {
        return false;
    }
#ifndef Q_OS_WIN
    file.setPermissions(kOwnerOnly);
#endif
    return true;
}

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

void writeWhole(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!openPrivate(file, QIODevice::ReadWrite)) {
        throw std::runtime_error("cannot open " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    if (file.write(bytes) != bytes.size() || !file.resize(bytes.size()) || !file.flush()) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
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
    QFile file(m_filePath);
    if (!openPrivate(file, QIODevice::ReadWrite)) {
        throw std::runtime_error("cannot open store " + m_filePath.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    file.close();
    m_open = true;

    if (bytes.isEmpty()) {
        // A new store: "{}" goes into the file; the backup is left as it is
        // until the first change.
        m_content = Json::object();
        writeWhole(m_filePath, QByteArray("{}"));
        ++m_fileWrites;
        return;
    }
    if (auto parsed = parseObject(bytes)) {
        m_content = std::move(*parsed);
        return;
    }

    // The main file is damaged: fall back on the backup copy.
    QFile backup(m_backupPath);
    QByteArray backupBytes;
    if (openPrivate(backup, QIODevice::ReadWrite)) {
        backupBytes = backup.readAll().trimmed();
    }
    if (auto parsed = backupBytes.isEmpty() ? std::nullopt : parseObject(backupBytes)) {
        m_content = std::move(*parsed);
    } else {
        m_content = Json::object();
    }
    writeFiles();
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
    writeWhole(m_backupPath, bytes);
    ++m_fileWrites;
    Q_EMIT written();
}

} // namespace kit
