#pragma once

#include <chrono>

namespace kit {

// Operations that run on by themselves, with nobody awaiting them: a
// launched button action, a screen's start, the rest of a wait that was
// ended early. Each holds a BackgroundWork while it runs, so that shutdown
// can let them reach their end (and free their frames) before the
// application object goes.
//
// Their owners end their waits when they go away (with an error or as
// cancelled); the awaiting code is then resumed from the event loop. After
// the last event loop has stopped, the program calls finishBackgroundWork()
// so that those resumptions still run.
class BackgroundWork {
public:
    BackgroundWork();
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // How many are running. UI thread only.
    static int running();
};

// The resumptions that owners scheduled when they ended their waits: only
// calls queued to the application object, so it is safe inside a
// destructor. Runs them until no background work is left or nothing more
// is queued; gives whether none is left.
bool runQueuedResumptions();

// After the last event loop: processes events (timers, sockets, processes,
// queued calls) until no background work is left, at most `limit`; gives
// whether none is left.
bool finishBackgroundWork(std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace kit
