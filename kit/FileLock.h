#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace kit {

// An exclusive lock on one file, taken from the operating system (flock on
// Linux, LockFileEx on Windows): the system lets it go when the holding
// process ends, however it ends, so nothing a killed process leaves behind
// holds anyone. The file stays where it is; while the lock is held it holds
// the holder's process id, for the words of a refusal. What a file holds
// that nobody has locked (nothing, an older version's text, the id of a
// process that died) means nothing and never keeps anyone out.
//
// Two locks on one path exclude each other within one process too. The
// file's handle is never inherited by a child process, and another handle on
// the same file (a read of it) never lets the lock go. Needs no toolkit.
class FileLock {
public:
    enum class Result {
        Locked,
        Held,   // another holder has it
        Failed, // the file cannot be opened or locked; `error` says why
    };

    // `path` in UTF-8. Nothing is opened yet.
    explicit FileLock(std::string path) : m_path(std::move(path)) {}
    ~FileLock() { unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Never waits. Creates the file when it is missing.
    Result tryLock();
    // Waits up to `wait` for the holder to let go.
    Result lock(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const Result result = tryLock();
            if (result != Result::Held || std::chrono::steady_clock::now() >= deadline) {
                return result;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Lets go (and empties the file first); nothing when not locked.
    void unlock();
    bool isLocked() const { return m_locked; }

    // After `Held`: the process id the holder wrote, when it can be read.
    std::optional<std::int64_t> holder() const { return m_holder; }
    // After `Failed`: the system's reason.
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }

    // The process id on the first line of a lock file (decimal digits, as a
    // holder writes it); none for anything else.
    static std::optional<std::int64_t> parsePid(std::string_view text) {
        text = text.substr(0, text.find('\n'));
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        if (text.empty() || text.size() > 18) {
            return std::nullopt;
        }
        std::int64_t pid = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            pid = pid * 10 + (c - '0');
        }
        return pid > 0 ? std::optional<std::int64_t>(pid) : std::nullopt;
    }

private:
    std::string m_path;
    bool m_locked = false;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    std::optional<std::int64_t> m_holder;
    std::string m_error;
};

} // namespace kit
