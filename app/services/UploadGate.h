#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace kit {
class FileLock;
}

namespace app {

class LocalStorageService;

// One upload at a time for one store: within the process through a flag
// that outlives every screen, and across processes (the application and
// pelodex-cli) through an operating-system lock on a file beside the store
// ("pelodex_upload.lock") held for the whole upload. The system lets the
// lock go when its process ends, however it ends: what a killed process (or
// an older version) left in the file never holds anyone. A lock of a live
// process is never taken over, however long it holds it.
//
// The application registers one gate for its whole run; pelodex-cli makes
// its own. A claim may outlive the gate that gave it.
class UploadGate {
public:
    static inline const QString kLockFileName = QStringLiteral("pelodex_upload.lock");

    // Held while one upload runs; ending it lets the next one go.
    class Claim {
    public:
        Claim(std::shared_ptr<bool> running, std::unique_ptr<kit::FileLock> lock);
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

    private:
        std::shared_ptr<bool> m_running;
        std::unique_ptr<kit::FileLock> m_lock;
    };

    enum class Refusal {
        None,
        RunningHere,      // an upload of this process runs
        RunningElsewhere, // another process holds the lock
        LockFailed,       // the lock file cannot be made
    };

    struct Attempt {
        std::unique_ptr<Claim> claim; // null when refused
        Refusal refusal = Refusal::None;
        QString reason; // LockFailed: why
        // RunningElsewhere: the process id of the holder, when it can be read.
        std::optional<qint64> holder;
    };

    UploadGate() = default;
    UploadGate(const UploadGate&) = delete;
    UploadGate& operator=(const UploadGate&) = delete;

    // Never waits. `folder` is the store's folder.
    Attempt tryClaim(const QString& folder);
    // The same for the opened store.
    Attempt tryClaim(const LocalStorageService& store);

    bool runningHere() const { return *m_running; }

private:
    std::shared_ptr<bool> m_running = std::make_shared<bool>(false);
};

} // namespace app
