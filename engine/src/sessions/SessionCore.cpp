/*
 * Keeps the transaction state of one session over its SQLite connection and frames every statement
 * run on it. A run goes beginStatement, step, endStatement: the frame classifies the SQL text,
 * carries out BEGIN, COMMIT and ROLLBACK itself, and otherwise checks access and takes the write
 * lock where the isolation needs it, while endStatement commits or rolls back a transaction taken
 * for that one statement. The public calls hold m_callMutex; endIfIdle, run by the idle watch, may
 * roll back and bump m_epoch so that a run begun earlier notices. Each change of the write-lock
 * state goes through setWriteLockState, and failure() turns SQLite codes into engine errors.
 */
#include "sessions/SessionCore.h"

#include "files/Files.h"
#include "permissions/SessionAccess.h"
#include "sessions/IdleWatch.h"

namespace talveron::engine {

// m_deadline is built from m_lockWait, which the header declares before it, so it is constructed
// by then. m_idleLimit is set only here, so the constructor and destructor add and remove the
// session with the idle watch in pairs.
SessionCore::SessionCore(const sqlite::Connection& db, SessionAccess& access, std::string user,
                         bool mayTakeExclusive, std::chrono::seconds idleLimit)
    : m_db(db),
      m_access(access),
      m_user(std::move(user)),
      m_mayTakeExclusive(mayTakeExclusive),
      m_idleLimit(idleLimit),
      m_lockWait(db.get()),
      m_deadline(db.get(), m_lockWait),
      m_lastActivity(std::chrono::steady_clock::now()) {
    // While SQLite waits for a lock the state shows Waiting; when the wait ends it is read again
    // from SQLite, but only if no other state was set meanwhile.
    m_lockWait.setObserver([this](bool waiting) {
        if (waiting) {
            setWriteLockState(WriteLockState::Waiting);
        } else if (m_writeLockState == WriteLockState::Waiting) {
            setWriteLockState(holdsWriteLock() ? WriteLockState::Holding : WriteLockState::None);
        }
    });
    if (m_idleLimit.count() > 0) {
        idlewatch::add(*this);
    }
}

SessionCore::~SessionCore() {
    if (m_idleLimit.count() > 0) {
        idlewatch::remove(*this);
    }
}

void SessionCore::setWriteLockObserver(std::function<void(WriteLockState)> observer) {
    m_writeLockObserver = std::move(observer);
}

// Reports only real changes, so the observer sees each state once; since this is noexcept, an
// observer that throws ends the program.
void SessionCore::setWriteLockState(WriteLockState state) noexcept {
    if (state == m_writeLockState) {
        return;
    }
    m_writeLockState = state;
    if (m_writeLockObserver) {
        m_writeLockObserver(state);
    }
}

void SessionCore::settleWriteLockState() noexcept {
    m_lockWait.endWait();
    setWriteLockState(holdsWriteLock() ? WriteLockState::Holding : WriteLockState::None);
}

// The change runs with a fresh lock-wait time-out, and on success or throw the state is settled
// from SQLite: a change that waited and committed on its own shows Waiting, then None, while one
// inside an open transaction shows Holding. Only a change that succeeds counts as activity.
void SessionCore::runInternalChange(const std::function<void()>& change) {
    const std::lock_guard call(m_callMutex);
    m_lockWait.rearm();
    try {
        change();
    } catch (...) {
        settleWriteLockState();
        throw;
    }
    settleWriteLockState();
    m_lastActivity = std::chrono::steady_clock::now();
}

bool SessionCore::holdsWriteLock() const noexcept {
    return sqlite3_txn_state(m_db.get(), "main") == SQLITE_TXN_WRITE;
}

// Both under the call mutex: the idle watch may end the transaction from its
// own thread.
bool SessionCore::inTransaction() const noexcept {
    const std::lock_guard call(m_callMutex);
    return m_userTransaction;
}

void SessionCore::setIsolation(Isolation isolation) {
    const std::lock_guard call(m_callMutex);
    if (m_userTransaction && isolation != m_isolation) {
        throw Error(ErrorCode::OperationNotAllowed,
                    "The isolation level cannot change while a transaction is open.");
    }
    m_isolation = isolation;
}

void SessionCore::throwIfEnded() {
    if (!m_endedReason.empty()) {
        throw takeEndedError();
    }
}

// std::exchange hands out the stored reason and leaves it empty, so that message is given once;
// later calls give the general one, which with a 30-second limit ends "limit of 30 seconds."
Error SessionCore::takeEndedError() {
    if (!m_endedReason.empty()) {
        return Error(ErrorCode::TransactionEnded, std::exchange(m_endedReason, {}));
    }
    return Error(ErrorCode::TransactionEnded,
                 "The statement was stopped: its session's transaction or read was ended "
                 "because it kept the database idle for longer than the limit of " +
                     std::to_string(m_idleLimit.count()) + " seconds.");
}

// The lock wait is ended whether or not the SQL succeeded, before a failure becomes an engine
// error, which may itself roll back.
void SessionCore::runControl(const char* sql) {
    m_access.internally([&] {
        const int rc = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr);
        m_lockWait.endWait();
        if (rc != SQLITE_OK) {
            throw failure(sqlite3_extended_errcode(m_db.get()));
        }
    });
}

// ROLLBACK is sent only while SQLite has a transaction open, and its result is ignored; flags,
// lock state and access state are reset in every case, so this also serves after SQLite rolled
// back on its own.
void SessionCore::rollbackQuietly() noexcept {
    if (sqlite3_get_autocommit(m_db.get()) == 0) {
        m_access.internally(
            [&] { sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr); });
    }
    transactionOver();
    m_access.invalidate();
}

void SessionCore::transactionOver() noexcept {
    m_userTransaction = false;
    m_implicitTransaction = false;
    m_pendingCommit = false;
    setWriteLockState(WriteLockState::None);
}

// Returns at once when SQLite already holds the write lock, so repeated writes in one transaction
// take it once.
void SessionCore::takeWriteLock() {
    if (holdsWriteLock()) {
        return;
    }
    // Read committed (and a statement outside any transaction): wait for the
    // write lock before the statement reads anything, so that no snapshot
    // taken earlier can make the write fail.
    const bool implicit = sqlite3_get_autocommit(m_db.get()) != 0 && !m_userTransaction;
    // `implicit` is computed before BEGIN IMMEDIATE turns autocommit off. Outside any transaction
    // it is true and endStatement commits after the statement; in a read-committed transaction of
    // the caller, which has no SQLite transaction until its first write, it is false and the lock
    // stays until that transaction ends. When SQLite already has a transaction open, nothing is
    // begun.
    if (sqlite3_get_autocommit(m_db.get()) != 0) {
        runControl("BEGIN IMMEDIATE");
        m_implicitTransaction = implicit;
    }
    setWriteLockState(WriteLockState::Holding);
}

namespace {

// Whole seconds print as seconds, anything else as milliseconds: 2000 gives "2 s", 1500 gives
// "1500 ms", 0 gives "0 s".
std::string durationText(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) {
        return std::to_string(duration.count() / 1000) + " s";
    }
    return std::to_string(duration.count()) + " ms";
}

}  // namespace

Error SessionCore::stopped() {
    // A cancel wins: the deadline counts only when the lock wait was not cancelled.
    const bool timedOut = !m_lockWait.cancelled() && m_deadline.passed();
    std::string text = timedOut
                           ? "The statement ran longer than its time-out of " +
                                 durationText(m_deadline.timeout()) + " and was stopped."
                           : "The operation on " + files::quoted(m_db.file()) + " was cancelled.";
    // SQLite rolls back the whole transaction when it stops a write inside
    // one; a transaction that merely read stays open.
    if (m_userTransaction && m_openAtStart && sqlite3_get_autocommit(m_db.get()) != 0) {
        // SQLite had a transaction when the statement began and has none now, so it rolled back;
        // rollbackQuietly then sends nothing and only resets the session.
        rollbackQuietly();
        text += " The transaction was rolled back with it; its changes are lost.";
    }
    return Error(timedOut ? ErrorCode::QueryTimeout : ErrorCode::Cancelled, std::move(text));
}

Error SessionCore::failure(int rc) {
    // The low byte is the primary code of an extended one: SQLITE_BUSY_SNAPSHOT (517) gives 5,
    // SQLITE_BUSY, and is handled as a busy refusal.
    const int primary = rc & 0xff;
    if (primary == SQLITE_INTERRUPT) {
        return stopped();
    }
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        const std::string name = files::quoted(m_db.file());
        // A cancel, then a wait that ran out, are told apart from a refusal without any wait, in
        // that order.
        if (m_lockWait.cancelled()) {
            return Error(ErrorCode::Cancelled, "The operation on " + name + " was cancelled.");
        }
        if (m_lockWait.timedOut()) {
            return Error(ErrorCode::LockTimeout, "Could not use " + name +
                                                     "; another session held the lock it needed "
                                                     "for longer than the lock time-out (" +
                                                     std::to_string(m_lockWait.timeout().count()) +
                                                     " ms).");
        }
        // SQLite refuses without waiting where waiting cannot help: this
        // transaction read data that another session has since changed.
        rollbackQuietly();
        return Error(ErrorCode::WriteConflict,
                     "Another session changed data this transaction read, so its write to " + name +
                         " was refused and the transaction was rolled back. Run the "
                         "transaction again.");
    }
    return sqlite::toError(rc, m_db.get(), m_db.file());
}

bool SessionCore::beginStatement(sqlite3_stmt* statement) {
    const bool toStep = frameStatement(statement);
    // Recorded after the frame, so it includes a BEGIN IMMEDIATE the frame sent; stopped()
    // compares it with autocommit.
    m_openAtStart = sqlite3_get_autocommit(m_db.get()) == 0;
    return toStep;
}

int SessionCore::step(sqlite3_stmt* statement) noexcept {
    const StatementDeadline::Scope bounded(m_deadline);
    return sqlite3_step(statement);
}

bool SessionCore::frameStatement(sqlite3_stmt* statement) {
    m_lockWait.rearm();
    m_lockWait.clearCancel();
    const char* text = sqlite3_sql(statement);
    const TransactionStatementKind kind =
        transactionStatementKind(text != nullptr ? std::string_view(text) : std::string_view());
    switch (kind) {
        case TransactionStatementKind::Begin:
        case TransactionStatementKind::BeginExclusive:
            begin(kind == TransactionStatementKind::BeginExclusive);
            return false;
        case TransactionStatementKind::Commit:
            commit();
            return false;
        case TransactionStatementKind::Rollback:
            rollback();
            return false;
        case TransactionStatementKind::Savepoint:
            throwIfEnded();
            // Savepoints need the caller's transaction and the write lock, so that under read
            // committed SQLite has a transaction for them to nest in.
            if (!m_userTransaction) {
                throw Error(ErrorCode::OperationNotAllowed,
                            "Savepoints work inside a transaction; begin one first.");
            }
            m_access.beforeStatement();
            takeWriteLock();
            return true;
        case TransactionStatementKind::Standalone:
            throwIfEnded();
            m_access.beforeStatement();
            return true;
        case TransactionStatementKind::TransactionSetting: {
            // SQLite keeps the setting for its own transaction only, which
            // read committed begins at the first write, and applies it when
            // the statement is prepared: begin the transaction now and apply
            // the setting again inside it.
            throwIfEnded();
            m_access.beforeStatement();
            // Outside the caller's transaction the setting is stepped as usual; inside one, the
            // write lock starts SQLite's transaction, the same text runs in it through
            // sqlite3_exec, and false keeps the prepared copy from being stepped.
            if (!m_userTransaction) {
                return true;
            }
            takeWriteLock();
            if (sqlite3_exec(m_db.get(), sqlite3_sql(statement), nullptr, nullptr, nullptr) !=
                SQLITE_OK) {
                throw sqlite::toError(sqlite3_extended_errcode(m_db.get()), m_db.get(),
                                      m_db.file());
            }
            return false;
        }
        case TransactionStatementKind::None:
            break;
    }
    throwIfEnded();
    m_access.beforeStatement();
    // Only statements that may write take the lock. Under Serializable in the caller's transaction
    // nothing is taken here and a conflict surfaces as a busy refusal; otherwise the lock comes
    // first and the frame commits afterwards only for a transaction taken for this statement.
    if (sqlite3_stmt_readonly(statement) == 0) {
        if (m_isolation == Isolation::Serializable && m_userTransaction) {
            m_pendingCommit = false;  // SQLite takes the lock from the snapshot, or refuses
        } else {
            takeWriteLock();
            m_pendingCommit = m_implicitTransaction;
        }
    }
    return true;
}

void SessionCore::endStatement(bool succeeded) {
    // Every end counts as activity, a failed one too, so the idle limit runs from the last
    // statement.
    m_lastActivity = std::chrono::steady_clock::now();
    m_lockWait.endWait();
    m_access.afterStatement();
    // A Serializable write takes the lock inside SQLite, not through takeWriteLock, so the state
    // is read back here.
    if (m_userTransaction && holdsWriteLock()) {
        setWriteLockState(WriteLockState::Holding);
    }
    if (!m_pendingCommit) {
        return;
    }
    m_pendingCommit = false;
    // A failed statement rolls back the transaction taken for it; a failed COMMIT does too, and
    // its error goes on.
    if (!succeeded) {
        rollbackQuietly();
        return;
    }
    try {
        runControl("COMMIT");
    } catch (...) {
        rollbackQuietly();
        throw;
    }
    transactionOver();
}

void SessionCore::begin(bool exclusive) {
    const std::lock_guard call(m_callMutex);
    // Permission is checked before the open transaction, so an account without Open Exclusive gets
    // NoPermission either way.
    if (exclusive && !m_mayTakeExclusive) {
        throw Error(ErrorCode::NoPermission,
                    "The account '" + m_user +
                        "' has no Open Exclusive permission on the database " +
                        files::quoted(m_db.file()) + ", which BEGIN EXCLUSIVE needs.");
    }
    if (m_userTransaction) {
        throw Error(ErrorCode::OperationNotAllowed, "A transaction is already open.");
    }
    m_lockWait.rearm();
    // Under read committed no SQL is sent: SQLite's transaction starts at the first write, through
    // takeWriteLock.
    if (m_isolation == Isolation::Serializable) {
        runControl("BEGIN");
    }
    m_userTransaction = true;
    m_lastActivity = std::chrono::steady_clock::now();
    // If taking the lock fails, the rollback clears m_userTransaction again.
    if (exclusive) {
        try {
            takeWriteLock();
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }
}

void SessionCore::commit() {
    const std::lock_guard call(m_callMutex);
    // A transaction ended by the idle limit reports TransactionEnded here. A read-committed
    // transaction that never wrote has no SQLite transaction, so only the flags are cleared.
    throwIfEnded();
    if (!m_userTransaction) {
        return;
    }
    m_lockWait.rearm();
    if (sqlite3_get_autocommit(m_db.get()) == 0) {
        runControl("COMMIT");  // a time-out leaves the transaction open, to retry or roll back
    }
    transactionOver();
    m_lastActivity = std::chrono::steady_clock::now();
}

void SessionCore::rollback() {
    const std::lock_guard call(m_callMutex);
    // Rolling back acknowledges an ending by the idle limit: the reason is dropped, so the next
    // statement runs.
    m_endedReason.clear();
    if (!m_userTransaction && sqlite3_get_autocommit(m_db.get()) != 0) {
        return;
    }
    rollbackQuietly();
    m_lastActivity = std::chrono::steady_clock::now();
}

void SessionCore::endIfIdle(std::chrono::steady_clock::time_point now) {
    // With a 60-second limit, a session last active 61 seconds ago is ended and one at 59 is left
    // alone; a limit of 0 ends nothing.
    if (m_idleLimit.count() <= 0 || now - m_lastActivity < m_idleLimit) {
        return;
    }
    const int state = sqlite3_txn_state(m_db.get(), "main");
    if (state == SQLITE_TXN_WRITE) {
        rollbackQuietly();
        // The new epoch makes a statement still in its run fail at its next step.
        ++m_epoch;
        m_endedReason = "The transaction was rolled back because it held the write lock of " +
                        files::quoted(m_db.file()) + " for longer than the limit of " +
                        std::to_string(m_idleLimit.count()) +
                        " seconds without running a statement; its changes are lost. Run it "
                        "again.";
        return;
    }
    // In the rollback-journal mode (a database on a network file system) a
    // read left open, such as a cursor not fetched to its end, keeps every
    // writer from committing: it is ended the same way.
    if (state != SQLITE_TXN_READ || usesWriteAheadLog()) {
        return;
    }
    // Each busy statement keeps the read open, so all are reset before the read transaction is
    // rolled back.
    for (sqlite3_stmt* running = sqlite3_next_stmt(m_db.get(), nullptr); running != nullptr;
         running = sqlite3_next_stmt(m_db.get(), running)) {
        if (sqlite3_stmt_busy(running) != 0) {
            sqlite3_reset(running);
        }
    }
    rollbackQuietly();
    ++m_epoch;
    m_endedReason = "The read was ended because it kept other sessions from writing to " +
                    files::quoted(m_db.file()) + " for longer than the limit of " +
                    std::to_string(m_idleLimit.count()) +
                    " seconds without running a statement. Run it again.";
}

bool SessionCore::usesWriteAheadLog() const {
    // If the journal mode cannot be read, true stays and endIfIdle leaves the read open;
    // sqlite3_finalize accepts the null left by a failed prepare.
    bool wal = true;  // when in doubt, leave the read alone
    m_access.internally([&] {
        sqlite3_stmt* mode = nullptr;
        if (sqlite3_prepare_v2(m_db.get(), "PRAGMA main.journal_mode", -1, &mode, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(mode) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mode, 0));
            wal = text != nullptr && std::string_view(text) == "wal";
        }
        sqlite3_finalize(mode);
    });
    return wal;
}

}  // namespace talveron::engine
