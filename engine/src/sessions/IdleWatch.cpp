#include "sessions/IdleWatch.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "sessions/SessionCore.h"

namespace talveron::engine::idlewatch {

namespace {

constexpr std::chrono::milliseconds kTick{250};

struct Watch {
    std::mutex mutex;
    std::condition_variable wake;
    std::unordered_set<SessionCore*> sessions;
    std::thread thread;
    std::uint64_t generation = 0;  // a thread runs while this is the one it began with

    void run(std::uint64_t mine) {
        std::unique_lock lock(mutex);
        while (generation == mine) {
            wake.wait_for(lock, kTick);
            if (generation != mine) {
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            for (SessionCore* session : sessions) {
                // A session whose call is running is not idle; never wait for it.
                std::unique_lock call(session->callMutex(), std::try_to_lock);
                if (call.owns_lock()) {
                    session->endIfIdle(now);
                }
            }
        }
    }
};

// Never destroyed: a process that exits with a session still open must not
// meet a running thread in a static destructor.
Watch& watch() {
    static Watch* const instance = new Watch;
    return *instance;
}

}  // namespace

void add(SessionCore& session) {
    Watch& w = watch();
    const std::lock_guard lock(w.mutex);
    w.sessions.insert(&session);
    if (!w.thread.joinable()) {
        w.thread = std::thread([&w, mine = w.generation] { w.run(mine); });
    }
}

void remove(SessionCore& session) noexcept {
    Watch& w = watch();
    std::thread stopped;
    {
        const std::lock_guard lock(w.mutex);
        w.sessions.erase(&session);
        if (!w.sessions.empty() || !w.thread.joinable()) {
            return;
        }
        ++w.generation;
        stopped = std::move(w.thread);
    }
    w.wake.notify_all();
    stopped.join();
}

}  // namespace talveron::engine::idlewatch
