// Statements and transactions of a database session.

#include <algorithm>
#include <cstdint>

#include "sessions/DatabaseImpl.h"
#include "sessions/PrepareStatement.h"

namespace talveron::engine {

// Runs BEGIN, COMMIT or ROLLBACK framed like any statement of the session, so
// that the permission view follows what the transaction kept or undid.
void Database::runTransactionControl(std::string_view sql) {
    m_impl->access->beforeStatement();
    try {
        m_impl->session.db.exec(sql);
    } catch (...) {
        m_impl->access->afterStatement();
        throw;
    }
    m_impl->access->afterStatement();
}

Database::Statement Database::prepare(std::string_view sql) {
    return prepareStatement(*m_impl->access, m_impl->session.db, sql);
}

void Database::begin() {
    if (inTransaction()) {
        throw Error(ErrorCode::OperationNotAllowed, "A transaction is already open.");
    }
    // Deferred: locks are taken by the statements that need them, so a
    // session that only reads never holds other writers up.
    runTransactionControl("BEGIN");
}

void Database::commit() {
    if (inTransaction()) {
        runTransactionControl("COMMIT");
    }
}

void Database::rollback() {
    if (inTransaction()) {
        runTransactionControl("ROLLBACK");
    }
}

bool Database::inTransaction() const noexcept {
    return sqlite3_get_autocommit(m_impl->session.db.get()) == 0;
}

void Database::setBusyTimeout(std::chrono::milliseconds timeout) {
    const auto bounded = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT32_MAX);
    sqlite3_busy_timeout(m_impl->session.db.get(), static_cast<int>(bounded));
}

void Database::Canceller::cancel() const noexcept {
    sqlite3_interrupt(static_cast<sqlite3*>(m_db));
}

Database::Canceller Database::canceller() const noexcept {
    return Canceller(m_impl->session.db.get());
}

}  // namespace talveron::engine
