#pragma once

// Object permissions for one session: keeps the authorizer's view of the
// stored permissions current, settles the owners and grants of objects that
// the session's statements create, drop or rename, and carries out the
// permission changes the session asks for.
//
// Every statement of the session's SQL is framed by beforeStatement() (before
// it is prepared, and before it runs again from the start) and
// afterStatement() (once it has run or failed).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Sqlite.h"
#include "permissions/Authorizer.h"
#include "talveron/engine/Workgroup.h"

namespace talveron::engine {

class SessionAccess {
public:
    SessionAccess(const sqlite::Connection& db, const Workgroup& workgroup, perm::Principal session,
                  std::string databaseOwner);

    // Refreshes the permissions when another session changed the file, and
    // settles what an earlier statement left pending.
    void beforeStatement();
    void afterStatement();
    // The checks of a prepared statement that read its text (see Authorizer).
    void vetPrepared(std::string_view sql) { m_authorizer.vetPrepared(sql); }
    void explainFailure(std::string_view sql) { m_authorizer.explainFailure(sql); }
    // Makes the next statement re-read the permissions (a rolled-back
    // transaction may have undone changes to them).
    void invalidate() noexcept { m_stale = true; }

    // Runs the engine's own statements past the authorizer.
    template <typename Body>
    decltype(auto) internally(Body&& body) {
        const Authorizer::Relaxed relaxed(m_authorizer);
        return body();
    }

    const std::string& databaseOwner();
    // The tables whose design the session's account may read, by name.
    std::vector<std::string> visibleTables();

    std::string ownerOf(const SecuredObject& object);
    std::vector<Grant> grantsOn(const SecuredObject& object);
    Permissions grantedTo(const SecuredObject& object, std::string_view account);
    Permissions inheritedBy(const SecuredObject& object, std::string_view account);
    Permissions effectivePermissions(const SecuredObject& object, std::string_view account);
    bool mayAdminister(const SecuredObject& object);
    void grant(const SecuredObject& object, std::string_view account, Permissions permissions);
    void revoke(const SecuredObject& object, std::string_view account, Permissions permissions);
    void changeOwner(const SecuredObject& object, std::string_view newOwner);
    std::vector<Dependent> dependentsOf(std::string_view table);

private:
    const perm::Snapshot& current();
    void refresh();
    void settlePending();
    void requireAdminister(const SecuredObject& object);
    void requireApplicable(const SecuredObject& object, Permissions permissions) const;
    void changeGrant(const SecuredObject& object, std::string_view account, Permissions permissions,
                     bool add);

    const sqlite::Connection& m_db;
    const Workgroup& m_workgroup;
    Authorizer m_authorizer;
    perm::Snapshot m_snapshot;
    std::optional<sqlite::Statement> m_dataVersionQuery;  // prepared once: it runs per statement
    std::int64_t m_dataVersion = -1;
    perm::ChangeStamp m_changeStamp;  // the counters as they were when last read
    bool m_stale = true;              // this session changed permissions or the schema
    bool m_settleFailed = false;      // settling pending DDL failed; retried first
};

}  // namespace talveron::engine
