// Takes a file lock and holds it for the tests, as a process of the
// application would: "file_lock_holder PATH [MILLISECONDS]" prints "locked"
// once it holds the lock, then holds it until it is killed or, with a time,
// until that time has passed (and exits 0). Exits 1 when it cannot lock.
#include "kit/FileLock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: file_lock_holder PATH [MILLISECONDS]\n");
        return 2;
    }
    kit::FileLock lock(argv[1]);
    if (lock.tryLock() != kit::FileLock::Result::Locked) {
        std::fprintf(stderr, "not locked: %s\n", lock.error().c_str());
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    if (argc > 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        return 0;
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}
