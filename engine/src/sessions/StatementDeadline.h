#pragma once

// How long one call into a running statement may take: SQLite's progress
// handler, called every kOpsPerCheck virtual-machine operations, stops the
// statement (SQLITE_INTERRUPT) once the call's deadline has passed. Each step
// of a statement (its execution, then each fetch of a row) has the whole
// time-out to itself; a wait for a lock inside the step counts as part of it,
// though the lock time-out (LockWait) ends the wait itself. It remembers
// whether it stopped the last call, so that the interrupt can be told apart
// from a cancel.
//
// The handler also stops a step when the session's cancel is set: SQLite
// forgets an interrupt that comes just before a step starts with no other
// statement running, and the cancel must not be lost that way.

#include <sqlite3.h>

#include <chrono>

#include "sessions/LockWait.h"

namespace talveron::engine {

class StatementDeadline {
public:
    static constexpr int kOpsPerCheck = 1000;

    StatementDeadline(sqlite3* db, const LockWait& cancel);
    StatementDeadline(const StatementDeadline&) = delete;
    StatementDeadline& operator=(const StatementDeadline&) = delete;
    ~StatementDeadline();

    // 0 (the default) means no limit.
    void setTimeout(std::chrono::milliseconds timeout) noexcept;
    std::chrono::milliseconds timeout() const noexcept { return m_timeout; }

    // Starts the clock of one call and forgets whether the last one ran out.
    void arm() noexcept;
    void disarm() noexcept { m_armed = false; }
    // Whether the deadline stopped the call since the last arm().
    bool passed() const noexcept { return m_passed; }

    // While a call runs, for as long as the object lives.
    class Scope {
    public:
        explicit Scope(StatementDeadline& deadline) noexcept : m_deadline(deadline) {
            m_deadline.arm();
        }
        ~Scope() { m_deadline.disarm(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        StatementDeadline& m_deadline;
    };

private:
    static int onProgress(void* self) noexcept;

    sqlite3* m_db;
    const LockWait& m_cancel;
    std::chrono::milliseconds m_timeout{0};
    std::chrono::steady_clock::time_point m_deadline{};
    bool m_armed = false;  // only a step is stopped, never the frame's COMMIT or ROLLBACK
    bool m_passed = false;
};

}  // namespace talveron::engine
