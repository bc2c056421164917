#pragma once

// How a session waits for a lock another session holds: SQLite's busy
// handler, bounded by the session's lock time-out and stopped by a cancel
// from any thread. It remembers whether the last wait ran to its limit, so
// that a refused lock can be told apart: a time-out that really ran out
// (LockTimeout) or a conflict that waiting could not resolve (WriteConflict),
// for which SQLite does not wait at all.

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace talveron::engine {

class LockWait {
public:
    // Called with true when a wait for a lock begins and false when it ends.
    using WaitObserver = std::function<void(bool waiting)>;

    explicit LockWait(sqlite3* db);
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;
    ~LockWait();

    void setTimeout(std::chrono::milliseconds timeout) noexcept { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const noexcept { return m_timeout; }
    void setObserver(WaitObserver observer) { m_observer = std::move(observer); }

    // Forgets the outcome of earlier waits; called before each statement.
    void rearm() noexcept;
    // Whether a wait since rearm() gave up because the time-out ran out.
    bool timedOut() const noexcept { return m_timedOut; }
    // Ends the current wait, if any: SQLite got the lock or gave up. SQLite
    // does not call back once it has the lock, so the session says so.
    void endWait() noexcept;

    // Stops the current wait (and SQLite's work) from any thread.
    void cancel() noexcept;
    bool cancelled() const noexcept { return m_cancelled.load(); }
    void clearCancel() noexcept { m_cancelled.store(false); }

private:
    static int onBusy(void* self, int attempts) noexcept;
    bool waitOnce(int attempts) noexcept;

    sqlite3* m_db;
    std::chrono::milliseconds m_timeout{5000};
    std::chrono::steady_clock::time_point m_waitStarted{};
    bool m_waiting = false;
    bool m_timedOut = false;
    std::atomic<bool> m_cancelled{false};
    WaitObserver m_observer;
};

}  // namespace talveron::engine
