// Statements and transactions of a database session: the public face of the
// session's statement frame (SessionCore).

#include <algorithm>
#include <cstdint>

#include "files/DatabaseFile.h"
#include "sessions/DatabaseImpl.h"
#include "sessions/PrepareStatement.h"

namespace talveron::engine {

Database::Statement Database::prepare(std::string_view sql) {
    return prepareStatement(*m_impl->core, *m_impl->access, m_impl->session.db, sql);
}

void Database::execute(std::string_view sql) {
    // One statement at a time, so that each is checked and settled on its own.
    std::string_view rest = sql;
    // `rest` is both input and output: each pass prepares the first statement left and moves
    // `rest` past it. Each statement is stepped to its end and destroyed before the next is
    // prepared; an error from any of them stops the rest of the text.
    while (!rest.empty()) {
        std::optional<Statement> statement =
            prepareFirstStatement(*m_impl->core, *m_impl->access, m_impl->session.db, rest, rest);
        if (!statement) {
            break;  // only white space or a comment was left
        }
        while (statement->step()) {
        }
    }
}

void Database::begin() {
    m_impl->core->begin();
}

void Database::commit() {
    m_impl->core->commit();
}

void Database::rollback() {
    m_impl->core->rollback();
}

bool Database::inTransaction() const noexcept {
    return m_impl->core->inTransaction();
}

void Database::setIsolation(Isolation isolation) {
    m_impl->core->setIsolation(isolation);
}

Isolation Database::isolation() const noexcept {
    return m_impl->core->isolation();
}

void Database::setBusyTimeout(std::chrono::milliseconds timeout) {
    // A negative time-out is taken as 0: -5 ms sets 0.
    m_impl->core->lockWait().setTimeout(std::max(timeout, std::chrono::milliseconds(0)));
}

void Database::setStatementTimeout(std::chrono::milliseconds timeout) {
    // Statement::step holds the same mutex, so the time-out does not change during a step.
    const std::lock_guard call(m_impl->core->callMutex());
    m_impl->core->deadline().setTimeout(timeout);
}

std::chrono::milliseconds Database::statementTimeout() const noexcept {
    return m_impl->core->deadline().timeout();
}

std::chrono::seconds Database::idleLockLimit() const noexcept {
    return m_impl->idleLockLimit;
}

void Database::setIdleLockLimit(std::chrono::seconds limit) {
    // The range is checked before the permission, so a bad value gets InvalidArgument even from an
    // account that may not administer.
    if (limit.count() < 0 || limit > kMaxIdleLockLimit) {
        throw Error(ErrorCode::InvalidArgument,
                    "The idle limit of a write lock is a number of seconds from 0 (no limit) "
                    "to " +
                        std::to_string(kMaxIdleLockLimit.count()) + ".");
    }
    if (!mayAdminister(SecuredObject::database())) {
        throw Error(ErrorCode::NoPermission, "The account '" + user() +
                                                 "' has no Administer permission on the "
                                                 "database, which changing the idle limit needs.");
    }
    // The value goes into the file's metadata in its own SQLite transaction, run as an internal
    // change so the session's write-lock state is settled afterwards.
    m_impl->core->runInternalChange([&] {
        m_impl->access->internally([&] {
            sqlite::transaction(m_impl->session.db, [&] {
                dbfile::writeMeta(m_impl->session.db, dbfile::kKeyIdleLockLimit,
                                  std::to_string(limit.count()));
            });
        });
    });
}

void Database::Canceller::cancel() const noexcept {
    // The pointer was taken from the session's LockWait in canceller(), so it is cast back to that
    // type.
    static_cast<LockWait*>(m_db)->cancel();
}

Database::Canceller Database::canceller() const noexcept {
    return Canceller(&m_impl->core->lockWait());
}

}  // namespace talveron::engine
