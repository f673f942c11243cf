#pragma once

#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kit {

// A persistent key-value store: one JSON object in one file, with a backup
// copy of it beside. Reads and writes work on the object in memory; the file
// is written behind the callers: all changes made in one turn of the event
// loop lead to one file write (main file, then backup), and file writes run
// one after the other.
class JsonStore : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    JsonStore(QString filePath, QString backupPath, QObject* parent = nullptr);
    ~JsonStore() override;

    // Reads the file (creating it when missing). An empty file starts an
    // empty store; a file that is not a UTF-8 JSON object is replaced by the
    // backup copy when that holds an object, else by an empty store.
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

Q_SIGNALS:
    void written();

private:
    void requireOpen() const;
    void scheduleWrite();
    void writeFiles();

    QString m_filePath;
    QString m_backupPath;
    Json m_content = Json::object();
    bool m_open = false;
    bool m_writeScheduled = false;
    int m_fileWrites = 0;
};

} // namespace kit
