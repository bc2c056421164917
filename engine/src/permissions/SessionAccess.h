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
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Sqlite.h"
#include "permissions/Authorizer.h"
#include "talveron/engine/Workgroup.h"

namespace talveron::engine {

// What a database file looked like at one moment, to tell cheaply whether
// another process may have committed to it since.
struct FileStamp {
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    std::int64_t takenNs = 0;  // when the stamp was taken
};

class SessionAccess {
public:
    SessionAccess(const sqlite::Connection& db, const Workgroup& workgroup, perm::Principal session,
                  std::string databaseOwner);

    // Refreshes the permissions when another session changed the file, and
    // settles what an earlier statement left pending.
    void beforeStatement();
    void afterStatement();
    // Prepares one statement of the session's SQL, framed as above.
    sqlite::Statement prepare(std::string_view sql);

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

private:
    const perm::Snapshot& current();
    void refresh();
    bool fileMayHaveChanged();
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
    FileStamp m_checkedStamp;  // the file as it was when the data version was last read
    bool m_stale = true;       // this session changed permissions or the schema
};

}  // namespace talveron::engine
