// Statements and transactions of a database session.

#include <algorithm>
#include <cstdint>

#include "DatabaseImpl.h"
#include "PrepareStatement.h"

namespace talveron::engine {

Database::Statement Database::prepare(std::string_view sql) {
    return prepareStatement(m_impl->session.db, sql);
}

void Database::begin() {
    if (inTransaction()) {
        throw Error(ErrorCode::OperationNotAllowed, "A transaction is already open.");
    }
    // Deferred: locks are taken by the statements that need them, so a
    // session that only reads never holds other writers up.
    m_impl->session.db.exec("BEGIN");
}

void Database::commit() {
    if (inTransaction()) {
        m_impl->session.db.exec("COMMIT");
    }
}

void Database::rollback() {
    if (inTransaction()) {
        m_impl->session.db.exec("ROLLBACK");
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
