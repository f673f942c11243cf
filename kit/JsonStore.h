#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// A persistent key-value store: one JSON object in one file, with a backup
// copy of it beside. Reads and writes work on the object in memory; the file
// is written behind the callers: all changes made in one turn of the event
// loop lead to one file write (main file, then backup), and file writes run
// one after the other. `flush` writes at once and says when a write fails.
//
// Several processes may use one store at the same time (the application and
// the command line): a write takes an operating-system lock on a file beside
// the store (let go by the system when its process ends, however it ends;
// one held by a live process is waited for a few seconds, then named), reads the
// file again and applies only the keys this process changed or removed since
// its last write, so a change made by another process is never lost; the
// copy in memory then takes the merged content. A read first looks whether
// the file changed on disk (one status query) and, when it did, takes the
// other process's content, this process's unwritten changes kept on top.
//
// Each file is written whole to a temporary file beside it, flushed to disk
// and renamed over the old one, and the backup only once the main file is
// complete: a crash at any moment leaves at least one of the two whole. A
// file found damaged (not a JSON object, but not empty either), at the
// opening or at a write, is kept aside as "<file>.damaged-<yyyyMMdd-HHmmss>"
// before a new one takes its place, never overwritten: the main file, which
// then takes the backup's content, and the backup alike.
class JsonStore : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    JsonStore(QString filePath, QString backupPath, QObject* parent = nullptr);
    ~JsonStore() override;

    // Reads the file (creating it when missing). A main file that is
    // missing, empty or not a UTF-8 JSON object takes the backup's content
    // when the backup holds an object; otherwise the store starts empty.
    // Damaged files are kept aside first.
    // Throws std::runtime_error, naming the file and the reason, when the
    // file cannot be read or created.
    void open();
    bool isOpen() const { return m_open; }

    // The value under a key; a missing key or JSON null reads as absent.
    std::optional<Json> value(const std::string& key) const;
    // Removes the key and adds it again at the end with the new value.
    void setValue(const std::string& key, Json value);
    void remove(const std::string& key);
    // Changes the value under a key by `edit`, which gets the value as it
    // is (none: absent) and gives the new one (none: remove the key). At the
    // write, `edit` runs again on the value as the file holds it then, under
    // the lock, so that a change another process made to other parts of the
    // same value is kept. `edit` must give the same answer for the same value.
    using Edit = std::function<std::optional<Json>(std::optional<Json>)>;
    void editValue(const std::string& key, Edit edit);

    const Json& content() const;
    const QString& filePath() const { return m_filePath; }
    const QString& backupPath() const { return m_backupPath; }
    // The lock file that the processes sharing the store take for a write.
    QString lockPath() const { return m_filePath + QStringLiteral(".lock"); }
    // How long the opening and a write wait for another process's write.
    void setLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }

    // What was found damaged and kept aside, and what took its place, since
    // the last call, one sentence each ("the store ... was damaged: it is
    // kept as ..."), for the administrator; also in the debug log.
    QStringList takeNotes();

    // Number of file writes so far, and whether one is still scheduled.
    int fileWrites() const { return m_fileWrites; }
    bool writePending() const { return m_writeScheduled; }
    // Writes the changes not yet in the file now instead of on the next
    // turn, also those of an earlier write that failed. Throws
    // std::runtime_error, naming the file and the reason, when the write
    // fails; the changes stay in memory and are tried again by the next write.
    void flush();

    // For tests: runs when a file's new content is complete and flushed, just
    // before it replaces the file (`path` is the file it replaces).
    void setBeforeReplace(std::function<void(const QString& path)> hook) {
        m_beforeReplace = std::move(hook);
    }

Q_SIGNALS:
    void written();

private:
    // What tells one version of the main file from another.
    struct FileStamp {
        qint64 inode = -1;
        qint64 size = -1;
        qint64 modified = -1;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    void requireOpen() const;
    void touch(const std::string& key);
    void scheduleWrite();
    void writeFiles();
    void writeContent(const Json& content);
    void writeWhole(const QString& path, const QByteArray& bytes);
    void openLocked();
    std::optional<Json> usableBackup() const;
    void note(const QString& text) const;
    void refreshIfChanged() const;
    Json withChangesOn(Json base) const;
    FileStamp stampOfFile() const;

    QString m_filePath;
    QString m_backupPath;
    mutable Json m_content = Json::object();
    // Keys set or removed since the last write, in the order of their last
    // change.
    std::vector<std::string> m_changed;
    // The edits made since the last write of the keys changed through
    // editValue, in order; a key set or removed plainly has none.
    std::vector<std::pair<std::string, Edit>> m_edits;
    mutable FileStamp m_stamp;
    bool m_open = false;
    bool m_writeScheduled = false;
    bool m_failureReported = false; // the last write failed, and `flush` said so
    int m_fileWrites = 0;
    std::chrono::milliseconds m_lockWait{10000};
    std::function<void(const QString&)> m_beforeReplace;
    mutable QStringList m_notes;
};

} // namespace kit
