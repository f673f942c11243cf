#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kit {

// A persistent key-value store: one JSON object in one file, with a backup
// copy of it beside. Reads and writes work on the object in memory; the file
// is written behind the callers: all changes made in one turn of the event
// loop lead to one file write (main file, then backup), and file writes run
// one after the other.
//
// Each file is written whole to a temporary file beside it, flushed to disk
// and renamed over the old one, and the backup only once the main file is
// complete: a crash at any moment leaves at least one of the two whole.
class JsonStore : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    JsonStore(QString filePath, QString backupPath, QObject* parent = nullptr);
    ~JsonStore() override;

    // Reads the file (creating it when missing). A main file that is
    // missing, empty or not a UTF-8 JSON object takes the backup's content
    // when the backup holds an object; otherwise the store starts empty (a
    // damaged backup is then rewritten too). Throws std::runtime_error, naming
    // the file and the reason, when the file cannot be read or created.
    void open();
    bool isOpen() const { return m_open; }

    // The value under a key; a missing key or JSON null reads as absent.
    std::optional<Json> value(const std::string& key) const;
    // Removes the key and adds it again at the end with the new value.
    void setValue(const std::string& key, Json value);
    void remove(const std::string& key);

    const Json& content() const { return m_content; }
    const QString& filePath() const { return m_filePath; }
    const QString& backupPath() const { return m_backupPath; }

    // Number of file writes so far, and whether one is still scheduled.
    int fileWrites() const { return m_fileWrites; }
    bool writePending() const { return m_writeScheduled; }
    // Writes a scheduled change now instead of on the next turn.
    void flush();

    // For tests: runs when a file's new content is complete and flushed, just
    // before it replaces the file (`path` is the file it replaces).
    void setBeforeReplace(std::function<void(const QString& path)> hook) {
        m_beforeReplace = std::move(hook);
    }

Q_SIGNALS:
    void written();

private:
    void requireOpen() const;
    void scheduleWrite();
    void writeFiles();
    void writeWhole(const QString& path, const QByteArray& bytes);

    QString m_filePath;
    QString m_backupPath;
    Json m_content = Json::object();
    bool m_open = false;
    bool m_writeScheduled = false;
    int m_fileWrites = 0;
    std::function<void(const QString&)> m_beforeReplace;
};

} // namespace kit
