/*
 * Admits one upload at a time by handing out a Claim that holds both a shared flag and a lock
 * file. tryClaim() checks the flag first and then tries the lock, reporting which of them refused;
 * destroying the Claim releases both.
 */
#include "UploadGate.h"

#include "LocalStorageService.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <stdexcept>

namespace app {

UploadGate::Claim::Claim(std::shared_ptr<bool> running, std::unique_ptr<QLockFile> lock)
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
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(kLockFileName));
    // Never stale by age: an upload of a live process may take long.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        // LockFailedError means another holder has the lock. Other errors, such as a folder
        // without write permission, get a reason naming the file.
        if (lock->error() == QLockFile::LockFailedError) {
            attempt.refusal = Refusal::RunningElsewhere;
        } else {
            attempt.refusal = Refusal::LockFailed;
            attempt.reason = QStringLiteral("the lock file %1 cannot be made")
                                 .arg(QDir::toNativeSeparators(QDir(folder).filePath(kLockFileName)));
        }
        return attempt;
    }
    // The flag is raised only by the Claim's constructor, so a refused attempt leaves it down.
    attempt.claim = std::make_unique<Claim>(m_running, std::move(lock));
    return attempt;
}

UploadGate::Attempt UploadGate::tryClaim(const LocalStorageService& store) {
    if (!store.store()) {
        throw std::logic_error("an upload is claimed before the store was opened");
    }
    return tryClaim(QFileInfo(store.store()->filePath()).absolutePath());
}

} // namespace app
