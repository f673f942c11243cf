/*
 * Grants the right to upload as a Claim object whose lifetime is the upload's. tryClaim() looks at
 * the flag of this process first and then tries the file lock. Whichever says no fills in the
 * refusal, and the claim stays null.
 */
#include "UploadGate.h"

#include "LocalStorageService.h"
#include "kit/FileLock.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace app {

// Shares ownership of the flag, so the destructor can still reset it after the gate is gone.
UploadGate::Claim::Claim(std::shared_ptr<bool> running, std::unique_ptr<kit::FileLock> lock)
    : m_running(std::move(running)), m_lock(std::move(lock)) {
    *m_running = true;
}

UploadGate::Claim::~Claim() {
    *m_running = false;
    m_lock->unlock();
}

UploadGate::Attempt UploadGate::tryClaim(const QString& folder) {
    Attempt attempt;
    if (*m_running) {
        attempt.refusal = Refusal::RunningHere;
        return attempt;
    }
    const QString path = QDir(folder).filePath(kLockFileName);
    auto lock = std::make_unique<kit::FileLock>(QDir::toNativeSeparators(path).toStdString());
    switch (lock->tryLock()) {
    case kit::FileLock::Result::Locked:
        break;
    case kit::FileLock::Result::Held:
        attempt.refusal = Refusal::RunningElsewhere;
        attempt.holder = lock->holder();
        return attempt;
    case kit::FileLock::Result::Failed:
        attempt.refusal = Refusal::LockFailed;
        attempt.reason =
            QStringLiteral("the upload lock cannot be taken: %1").arg(QString::fromStdString(lock->error()));
        return attempt;
    }
    // The flag is set by the Claim's constructor, thus only once the lock is held; a refused
    // attempt leaves it false.
    attempt.claim = std::make_unique<Claim>(m_running, std::move(lock));
    return attempt;
}

UploadGate::Attempt UploadGate::tryClaim(const LocalStorageService& store) {
    if (!store.store()) {
        throw std::logic_error("an upload is claimed before the store was opened");
    }
    // absolutePath() gives the folder without the file name, so the lock file lands beside the
    // store.
    return tryClaim(QFileInfo(store.store()->filePath()).absolutePath());
}

} // namespace app
