#pragma once

// The transactions of one database session and the frame around each of its
// statements. Every statement, whatever runs it (a prepared statement, a
// batch of SQL text, a transaction written in SQL), passes through
// beginStatement() and endStatement(), which always pair.
//
// Isolation:
// - Read committed (the default): each statement sees what was committed
//   when it started. A transaction holds no snapshot while it only reads, so
//   it neither aborts another's write nor is aborted by one; its first write
//   takes the database's write lock (waiting for it up to the lock time-out)
//   and keeps it until the transaction ends.
// - Serializable: the transaction reads one snapshot from its first
//   statement; a write after another session committed (or while another
//   holds the write lock) fails at once with WriteConflict and the
//   transaction is rolled back.
// A statement that writes outside a transaction runs in one of its own that
// takes the write lock first, so it waits rather than fails.
//
// A write lock held while no statement of the session runs is released
// after the idle limit: the transaction is rolled back and the session's
// next statement or commit fails with TransactionEnded. So is a read left
// open in the rollback-journal mode, where it keeps writers out.
//
// Each step of a statement is bounded by the statement time-out
// (StatementDeadline): past it the step fails with QueryTimeout. A statement
// that writes outside a transaction is rolled back with it; a transaction
// the caller began stays open, unless SQLite rolled it back because a write
// was stopped, which the error then says.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "base/Sqlite.h"
#include "sessions/LockWait.h"
#include "sessions/StatementDeadline.h"
#include "sessions/TransactionStatement.h"
#include "talveron/engine/Database.h"

namespace talveron::engine {

class SessionAccess;

class SessionCore {
public:
    // `mayTakeExclusive`: the account may hold the database for itself alone
    // (BEGIN EXCLUSIVE). `idleLimit` 0 means no limit.
    SessionCore(const sqlite::Connection& db, SessionAccess& access, std::string user,
                bool mayTakeExclusive, std::chrono::seconds idleLimit);
    SessionCore(const SessionCore&) = delete;
    SessionCore& operator=(const SessionCore&) = delete;
    ~SessionCore();

    // Held by every call into the session, so that the idle limit never ends
    // a transaction under a running call.
    std::recursive_mutex& callMutex() noexcept { return m_callMutex; }

    // The statement frame. beginStatement() returns false when the session
    // carried the statement out itself (BEGIN, COMMIT, ROLLBACK): it must not
    // be stepped, and endStatement() still follows.
    bool beginStatement(sqlite3_stmt* statement);
    // One step of a statement inside the frame, bounded by the statement
    // time-out.
    int step(sqlite3_stmt* statement) noexcept;
    void endStatement(bool succeeded);
    // The engine error for a failed step of this session's statement: a lock
    // refused after a wait that ran out (LockTimeout), or without one
    // (WriteConflict, which rolls the transaction back); a step stopped by
    // the statement time-out (QueryTimeout) or by a cancel (Cancelled).
    Error failure(int rc);
    // Changes each time the idle limit ended the session's transaction: a
    // statement started before that may not go on.
    std::uint64_t epoch() const noexcept { return m_epoch; }
    // The error that reports the ending, once; later ones say the run stopped.
    Error takeEndedError();

    void begin(bool exclusive = false);
    void commit();
    void rollback();
    bool inTransaction() const noexcept;
    Isolation isolation() const noexcept { return m_isolation; }
    void setIsolation(Isolation isolation);

    LockWait& lockWait() noexcept { return m_lockWait; }
    StatementDeadline& deadline() noexcept { return m_deadline; }
    void setWriteLockObserver(std::function<void(WriteLockState)> observer);

    // Runs a change the engine writes for the session itself (permissions,
    // settings) outside the statement frame, then settles where the session
    // stands with the write lock: the change may have waited for it, and
    // holds it no longer than itself unless a transaction is open.
    void runInternalChange(const std::function<void()>& change);

    // Called by the idle watch with no call running: rolls back a
    // transaction that has held the write lock idle past the limit.
    void endIfIdle(std::chrono::steady_clock::time_point now);

private:
    bool holdsWriteLock() const noexcept;
    bool usesWriteAheadLog() const;
    void takeWriteLock();
    void runControl(const char* sql);
    void rollbackQuietly() noexcept;
    void transactionOver() noexcept;
    void setWriteLockState(WriteLockState state) noexcept;
    void settleWriteLockState() noexcept;
    void throwIfEnded();
    bool frameStatement(sqlite3_stmt* statement);
    Error stopped();

    const sqlite::Connection& m_db;
    SessionAccess& m_access;
    std::string m_user;
    bool m_mayTakeExclusive;
    std::chrono::seconds m_idleLimit;
    mutable std::recursive_mutex m_callMutex;
    LockWait m_lockWait;
    StatementDeadline m_deadline;
    Isolation m_isolation = Isolation::ReadCommitted;
    bool m_userTransaction = false;      // begun by the caller, not yet ended
    bool m_implicitTransaction = false;  // taken for one statement outside a transaction
    bool m_pendingCommit = false;        // the statement frame commits the implicit one
    bool m_openAtStart = false;          // SQLite had a transaction open as the statement began
    WriteLockState m_writeLockState = WriteLockState::None;
    std::function<void(WriteLockState)> m_writeLockObserver;
    std::chrono::steady_clock::time_point m_lastActivity;
    std::uint64_t m_epoch = 0;
    std::string m_endedReason;  // why the idle limit ended the transaction, until reported
};

}  // namespace talveron::engine
