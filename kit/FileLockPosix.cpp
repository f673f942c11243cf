#include "FileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// flock, not fcntl: an fcntl lock belongs to the process and goes the moment
// any of its descriptors of the file is closed; an flock lock belongs to the
// one open file, which only this object closes.
namespace kit {
namespace {

std::string readHolder(int fd) {
    char buffer[64];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

std::string systemError(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

} // namespace

FileLock::Result FileLock::tryLock() {
    if (m_locked) {
        return Result::Locked;
    }
    m_holder.reset();
    m_error.clear();
    // A file removed or replaced by someone between our open and our lock is
    // not the one the next process opens: lock the file that is there.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            m_error = systemError("cannot open the lock file", m_path);
            return Result::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int lockError = errno;
            if (lockError != EWOULDBLOCK) {
                m_error = systemError("cannot lock", m_path);
                ::close(fd);
                return Result::Failed;
            }
            // The holder writes its id right after it took the lock.
            std::string text = readHolder(fd);
            for (int wait = 0; wait < 3 && text.empty(); ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                text = readHolder(fd);
            }
            m_holder = parsePid(text);
            ::close(fd);
            return Result::Held;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && ::stat(m_path.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            const std::string pid = std::to_string(::getpid()) + "\n";
            // The id is only for the words of a refusal: the lock holds
            // without it.
            if (::ftruncate(fd, 0) == 0) {
                [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
            }
            m_fd = fd;
            m_locked = true;
            return Result::Locked;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    m_error = systemError("the lock file keeps being replaced:", m_path);
    return Result::Failed;
}

void FileLock::unlock() {
    if (!m_locked) {
        return;
    }
    [[maybe_unused]] const int emptied = ::ftruncate(m_fd, 0);
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_locked = false;
}

} // namespace kit
