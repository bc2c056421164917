#pragma once

// Object permissions as the database file stores them: the owner of every
// table, view and trigger, and the grants on the database and its tables.
// Accounts are named by their stored spelling and compared by their folded
// key; objects by the ASCII-folded name under which SQLite compares names.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounts/Principal.h"
#include "base/Sqlite.h"
#include "talveron/engine/Permissions.h"

namespace talveron::engine::perm {

inline constexpr std::string_view kObjectsTable = "__talveron_objects";
inline constexpr std::string_view kGrantsTable = "__talveron_grants";

// What "Users" holds on a new database and on a new table, and on every
// object of a database stored before permissions existed.
inline constexpr Permissions kUsersDatabaseDefaults = Permission::OpenRun;
inline constexpr Permissions kUsersTableDefaults = Permission::ReadData | Permission::UpdateData |
                                                   Permission::InsertData | Permission::DeleteData |
                                                   Permission::ReadDesign;

// Names the engine keeps for its own metadata; no session may create, change
// or drop an object of such a name.
bool isReserved(std::string_view objectName);
// The key under which SQLite compares object names (ASCII letters folded).
std::string objectKey(std::string_view objectName);

// The permissions that apply to an object's kind.
Permissions applicableTo(const SecuredObject& object);
// "the database" or "the table 'Orders'", for messages.
std::string describe(const SecuredObject& object);

enum class ObjectKind { Table, View, Trigger };

struct StoredObject {
    ObjectKind kind = ObjectKind::Table;
    std::string name;
    std::string owner;
    std::map<std::string, Grant> grants;  // by folded account name
    std::string table;                    // a trigger's table, by object key
    std::string sql;                      // a view's or trigger's definition
};

// Everything a session needs to decide on access, read in one go.
class Snapshot {
public:
    std::string databaseOwner;
    std::map<std::string, Grant> databaseGrants;
    std::map<std::string, StoredObject> tables;    // tables and views, by object key
    std::map<std::string, StoredObject> triggers;  // by object key
    struct Index {
        std::string name;
        std::string table;  // by object key
    };
    std::map<std::string, Index> indexes;  // by object key

    // The table or view of that name; ItemNotFound for none.
    const StoredObject& table(std::string_view name) const;
    const StoredObject* findTrigger(std::string_view name) const;

    std::string ownerOf(const SecuredObject& object) const;
    const std::map<std::string, Grant>& grantsOn(const SecuredObject& object) const;
    Permissions grantedTo(const SecuredObject& object, std::string_view accountKey) const;
    // Through groups, ownership and "Admins": everything but the own grants.
    Permissions inheritedBy(const SecuredObject& object, const Principal& principal) const;
    Permissions effective(const SecuredObject& object, const Principal& principal) const;
    // Whether the principal holds every permission on everything.
    bool isAllPowerful(const Principal& principal) const;
};

Snapshot load(const sqlite::Connection& db, const std::string& databaseOwner);

// Every change to the stored permissions and owners counts itself in the
// file, so that a session tells whether to read them again from two values
// instead of reading them all whenever another session committed anything.
struct ChangeStamp {
    std::string schemaVersion;
    std::string permissionsVersion;
    bool operator==(const ChangeStamp&) const = default;
};
void noteChange(const sqlite::Connection& db);
ChangeStamp changeStamp(const sqlite::Connection& db);

// Objects a statement created or renamed, recorded while it was authorized;
// reconcile() settles them once it has run.
struct PendingDdl {
    std::map<std::pair<ObjectKind, std::string>, std::string> created;  // key -> creator
    std::set<std::string> renamedTables;                                // old table keys
    bool any = false;
};

// Brings the stored owners and grants in line with the schema: objects that
// are gone lose their rows, new ones get their creator (or the database's
// owner) as owner and tables the defaults, a renamed table keeps its rows.
// Creates the permission tables first when the file has none. Runs in a
// savepoint, so inside a session's transaction it commits or rolls back with it.
void reconcile(const sqlite::Connection& db, const PendingDdl& pending,
               std::string_view databaseOwner);

// Sets the account's grant on the object (removing it when empty).
void writeGrant(const sqlite::Connection& db, const SecuredObject& object, std::string_view account,
                Permissions permissions, std::string_view databaseOwner);
// Hands a table, view or trigger to another owner.
void writeTableOwner(const sqlite::Connection& db, std::string_view table, std::string_view owner,
                     std::string_view databaseOwner);

}  // namespace talveron::engine::perm
