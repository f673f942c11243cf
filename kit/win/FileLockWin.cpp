#include "kit/FileLock.h"

#include <windows.h>

// LockFileEx on one byte far past the end of the file: a Windows lock keeps
// every other handle from reading the bytes it covers, and the holder's id at
// the start of the file must stay readable.
namespace kit {
namespace {

constexpr DWORD kLockedByte = 0x7fffffff; // the last byte below 2 GiB: every file system takes it

std::wstring widePath(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string systemError(const char* what, const std::string& path, DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length > 0 && text ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return std::string(what) + " " + path + ": " + reason;
}

std::string readHolder(HANDLE file) {
    char buffer[64];
    OVERLAPPED at{};
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, &at)) {
        return {};
    }
    return std::string(buffer, got);
}

bool emptyFile(HANDLE file) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

} // namespace

FileLock::Result FileLock::tryLock() {
    if (m_locked) {
        return Result::Locked;
    }
    m_holder.reset();
    m_error.clear();
    // Not shared for deletion: the file cannot be removed or replaced while
    // anyone has it open. Not inheritable: a child process never holds it.
    const HANDLE file =
        CreateFileW(widePath(m_path).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION) {
            return Result::Held; // an older version's lock, opened for itself alone
        }
        m_error = systemError("cannot open the lock file", m_path, code);
        return Result::Failed;
    }
    OVERLAPPED range{};
    range.Offset = kLockedByte;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        const DWORD code = GetLastError();
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
            m_error = systemError("cannot lock", m_path, code);
            CloseHandle(file);
            return Result::Failed;
        }
        std::string text = readHolder(file);
        for (int wait = 0; wait < 3 && text.empty(); ++wait) {
            Sleep(5);
            text = readHolder(file);
        }
        m_holder = parsePid(text);
        CloseHandle(file);
        return Result::Held;
    }
    // The id is only for the words of a refusal: the lock holds without it.
    const std::string pid = std::to_string(GetCurrentProcessId()) + "\r\n";
    if (emptyFile(file)) {
        OVERLAPPED at{};
        DWORD written = 0;
        WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, &at);
    }
    m_handle = file;
    m_locked = true;
    return Result::Locked;
}

void FileLock::unlock() {
    if (!m_locked) {
        return;
    }
    const HANDLE file = static_cast<HANDLE>(m_handle);
    emptyFile(file);
    OVERLAPPED range{};
    range.Offset = kLockedByte;
    UnlockFileEx(file, 0, 1, 0, &range);
    CloseHandle(file);
    m_handle = nullptr;
    m_locked = false;
}

} // namespace kit
