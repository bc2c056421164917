#include "Connection.h"

#include <algorithm>
#include <utility>

#include "Environment.h"
#include "Errors.h"
#include "Statement.h"

namespace talveron::odbc {

Connection::Connection(Environment& environment) : Handle(kKind), m_environment(environment) {}

Connection::~Connection() {
    detach();
}

SQLINTEGER Connection::odbcVersion() const {
    return m_environment.odbcVersion();
}

void Connection::attach(engine::Database database, std::string dataSourceName,
                        std::chrono::milliseconds busyTimeout) {
    m_database.emplace(std::move(database));
    m_dataSourceName = std::move(dataSourceName);
    m_busyTimeout = busyTimeout;
    m_database->setBusyTimeout(busyTimeout);
    std::lock_guard lock(m_cancelMutex);
    m_canceller = m_database->canceller();
}

void Connection::interrupt() const noexcept {
    std::lock_guard lock(m_cancelMutex);
    if (m_canceller) {
        m_canceller->cancel();
    }
}

void Connection::detach() {
    {
        std::lock_guard lock(m_cancelMutex);
        m_canceller.reset();
    }
    m_statements.clear();
    if (m_database) {
        try {
            m_database->rollback();
        } catch (...) {  // closing the session rolls back as well
        }
    }
    m_database.reset();
    m_dataSourceName.clear();
}

engine::Database& Connection::database() {
    if (!m_database) {
        throw DriverError("08003", "The connection is not open.");
    }
    return *m_database;
}

void Connection::beginImplicitTransaction() {
    if (!options.autocommit && !database().inTransaction()) {
        database().begin();
    }
}

void Connection::endTransaction(bool commit) {
    if (!m_database) {
        return;  // nothing was begun
    }
    for (const auto& statement : m_statements) {
        statement->closeCursor();
    }
    if (commit) {
        m_database->commit();
    } else {
        m_database->rollback();
    }
}

void Connection::setAutocommit(bool on) {
    if (on && !options.autocommit) {
        endTransaction(true);
    }
    options.autocommit = on;
}

Statement& Connection::addStatement() {
    m_statements.push_back(std::make_unique<Statement>(*this));
    return *m_statements.back();
}

void Connection::removeStatement(const Statement& statement) {
    std::erase_if(m_statements, [&](const auto& owned) { return owned.get() == &statement; });
}

}  // namespace talveron::odbc
