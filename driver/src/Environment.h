#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Handle.h"

namespace talveron::odbc {

class Connection;

// An ODBC environment: the ODBC version the application asked for and the
// connections allocated on it. The list changes under the environment's call
// lock; the version is read by calls on its connections, under theirs.
class Environment : public Handle {
public:
    static constexpr HandleKind kKind = HandleKind::Environment;

    Environment();
    ~Environment() override;

    SQLINTEGER odbcVersion() const override { return m_odbcVersion.load(); }
    void setOdbcVersion(SQLINTEGER version) { m_odbcVersion.store(version); }

    Connection& addConnection();
    void removeConnection(const Connection& connection);
    bool hasConnections() const noexcept { return !m_connections.empty(); }
    // Commits or rolls back on every connection, each under its call lock.
    void endTransactions(bool commit);

private:
    std::atomic<SQLINTEGER> m_odbcVersion{SQL_OV_ODBC3};
    std::vector<std::unique_ptr<Connection>> m_connections;
};

}  // namespace talveron::odbc
