/*
 * Keeps owners and grants in two tables inside the database file and turns them into a Snapshot
 * that answers access questions in memory. load() starts from the live schema, gives every object
 * default owner and grants, then lets the stored rows override them. reconcile() works the other
 * way, rewriting the stored rows to match the schema after DDL. writeGrant() and writeTableOwner()
 * reconcile first and then change one row, all inside inSavepoint(), which also bumps the change
 * counter that changeStamp() reports so other sessions know to reload. Objects are matched by
 * objectKey(), accounts by names::foldCase().
 */
#include "permissions/PermissionStore.h"

#include "accounts/AccountName.h"
#include "files/DatabaseFile.h"
#include "talveron/engine/Error.h"
#include "talveron/engine/Workgroup.h"

namespace talveron::engine::perm {

namespace {

// Any object whose folded name starts with this belongs to the engine; it is lower-case because
// isReserved() compares it with a folded prefix.
constexpr std::string_view kPrefix = "__talveron";

// Objects are keyed by kind and folded name, so a table and a trigger may share a key. Grants
// carry no kind and are keyed by object and folded account, with the account column keeping the
// spelling written last.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE main.__talveron_objects (
    kind TEXT NOT NULL CHECK (kind IN ('table', 'view', 'trigger')),
    object_key TEXT NOT NULL,
    name TEXT NOT NULL,
    owner TEXT NOT NULL,
    PRIMARY KEY (kind, object_key)
) WITHOUT ROWID;
CREATE TABLE main.__talveron_grants (
    object_key TEXT NOT NULL,
    account TEXT NOT NULL,
    account_key TEXT NOT NULL,
    permissions INTEGER NOT NULL,
    PRIMARY KEY (object_key, account_key)
) WITHOUT ROWID;
)sql";

// The database's grants are stored under the empty object key.
constexpr std::string_view kDatabaseKey = "";

// Gives the text stored in the kind column, which the CHECK constraint limits to these three
// values.
std::string_view kindName(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Table:
            return "table";
        case ObjectKind::View:
            return "view";
        case ObjectKind::Trigger:
            return "trigger";
    }
    // Reached only for a value outside the enum, which falls back to the table spelling.
    return "table";
}

// Reverses kindName(); any other text, "index" included, maps to Table, so schemaObjects() marks
// indexes separately through isIndex.
ObjectKind kindOf(std::string_view name) {
    return name == "view" ? ObjectKind::View
                          : (name == "trigger" ? ObjectKind::Trigger : ObjectKind::Table);
}

Grant usersGrant(Permissions permissions) {
    return Grant{std::string(Workgroup::kUsersGroup), permissions};
}

// Folded key of the "Users" group, the map key that usersGrant() is stored under.
std::string usersKey() {
    return names::foldCase(Workgroup::kUsersGroup);
}

// Looked up in SQLite's in-memory schema, not by a scan of the schema table.
bool hasPermissionTables(const sqlite::Connection& db) {
    // With a null column name the call only checks that the table exists; true requires both
    // tables.
    for (const std::string_view table : {kObjectsTable, kGrantsTable}) {
        if (sqlite3_table_column_metadata(db.get(), "main", std::string(table).c_str(), nullptr,
                                          nullptr, nullptr, nullptr, nullptr,
                                          nullptr) != SQLITE_OK) {
            return false;
        }
    }
    return true;
}

// One schema row; an index has isIndex set and kind Table, since kindOf() has no index kind.
struct SchemaObject {
    ObjectKind kind;
    std::string name;
    std::string table;  // for a trigger or an index, the table it belongs to
    bool isIndex = false;
    std::string sql;
};

std::vector<SchemaObject> schemaObjects(const sqlite::Connection& db) {
    sqlite::Statement select(db,
                             "SELECT type, name, tbl_name, sql FROM main.sqlite_schema "
                             "WHERE type IN ('table', 'view', 'trigger', 'index')");
    std::vector<SchemaObject> objects;
    while (select.step()) {
        const std::string type = select.text(0);
        std::string name = select.text(1);
        // Skips the engine's own tables and SQLite's internal objects; the sqlite_ prefix is
        // tested on the folded name, so an upper-case spelling is skipped too.
        if (isReserved(name) || objectKey(name).starts_with("sqlite_")) {
            continue;
        }
        objects.push_back(SchemaObject{kindOf(type), std::move(name), select.text(2),
                                       type == "index", select.text(3)});
    }
    return objects;
}

// A later grant whose account folds to the same key replaces the earlier one and keeps the later
// spelling.
void putGrant(std::map<std::string, Grant>& grants, std::string account, Permissions set) {
    std::string key = names::foldCase(account);
    grants[std::move(key)] = Grant{std::move(account), set};
}

// Runs `body` and notes the change. In autocommit mode it runs in a
// transaction of its own that takes the write lock first, waiting for it as
// any writer does: a deferred one would read, then be refused at once when
// another session committed before its first write. Inside a transaction it
// runs in a savepoint.
template <typename Body>
void inSavepoint(const sqlite::Connection& db, Body&& body) {
    // Autocommit is on only when no transaction is open, so this chooses between owning the
    // transaction and nesting inside the caller's.
    const bool own = sqlite3_get_autocommit(db.get()) != 0;
    db.exec(own ? "BEGIN IMMEDIATE" : "SAVEPOINT talveron_permissions");
    try {
        body();
        // Counting the change inside the same transaction means the counter moves only if the
        // change commits.
        noteChange(db);
        db.exec(own ? "COMMIT" : "RELEASE talveron_permissions");
    } catch (...) {
        // Called directly, with its result ignored, so a failing rollback cannot replace the
        // exception being rethrown; ROLLBACK TO leaves the savepoint open, hence the RELEASE after
        // it.
        sqlite3_exec(
            db.get(),
            own ? "ROLLBACK" : "ROLLBACK TO talveron_permissions; RELEASE talveron_permissions",
            nullptr, nullptr, nullptr);
        throw;
    }
}

void storeGrant(const sqlite::Connection& db, std::string_view key, std::string_view account,
                Permissions permissions) {
    // An empty set is stored as no row at all, so load() never sees a zero grant.
    if (permissions.empty()) {
        sqlite::Statement remove(db,
                                 "DELETE FROM main.__talveron_grants "
                                 "WHERE object_key = ?1 AND account_key = ?2");
        remove.bind(1, key).bind(2, names::foldCase(account)).run();
        return;
    }
    // Matching on the folded account keeps one row per account whatever its spelling, and the
    // update rewrites the stored spelling to the latest one.
    sqlite::Statement upsert(db,
                             "INSERT INTO main.__talveron_grants "
                             "(object_key, account, account_key, permissions) "
                             "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (object_key, account_key) "
                             "DO UPDATE SET account = excluded.account, "
                             "permissions = excluded.permissions");
    upsert.bind(1, key)
        .bind(2, account)
        .bind(3, names::foldCase(account))
        .bind(4, static_cast<std::int64_t>(permissions.bits()))
        .run();
}

void removeGrantsOn(const sqlite::Connection& db, std::string_view key) {
    sqlite::Statement remove(db, "DELETE FROM main.__talveron_grants WHERE object_key = ?1");
    remove.bind(1, key).run();
}

// Creates the permission tables holding what a database without them meant:
// "Users" may open it; its objects are registered by reconcile().
void createTables(const sqlite::Connection& db) {
    // Called from reconcile() inside its transaction or savepoint, so the tables and the database
    // default grant appear together or not at all.
    db.exec(kSchema);
    storeGrant(db, kDatabaseKey, Workgroup::kUsersGroup, kUsersDatabaseDefaults);
}

void registerObject(const sqlite::Connection& db, const SchemaObject& object,
                    std::string_view owner) {
    // INSERT OR REPLACE overwrites an existing row of the same kind and key, so a recreated object
    // takes the new owner.
    const std::string key = objectKey(object.name);
    sqlite::Statement insert(db,
                             "INSERT OR REPLACE INTO main.__talveron_objects "
                             "(kind, object_key, name, owner) VALUES (?1, ?2, ?3, ?4)");
    insert.bind(1, kindName(object.kind)).bind(2, key).bind(3, object.name).bind(4, owner).run();
    // Views and triggers get an owner row but no grant rows.
    if (object.kind == ObjectKind::Table) {
        // Grants left by an earlier table of the same name never pass to this one.
        removeGrantsOn(db, key);
        storeGrant(db, key, Workgroup::kUsersGroup, kUsersTableDefaults);
    }
}

void ensureTables(const sqlite::Connection& db) {
    if (!hasPermissionTables(db)) {
        createTables(db);
    }
}

}  // namespace

bool isReserved(std::string_view objectName) {
    // Folds only the first prefix-length characters and compares them with kPrefix: "__Talveron_x"
    // folds to "__talveron" and is reserved, while a name shorter than the prefix can never match.
    return objectKey(objectName.substr(0, std::min(objectName.size(), kPrefix.size()))) == kPrefix;
}

// Only ASCII A–Z are lowered and other bytes stay as they are, so names that differ only in
// non-ASCII letter case keep different keys.
std::string objectKey(std::string_view objectName) {
    std::string key(objectName);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

Permissions applicableTo(const SecuredObject& object) {
    return object.isDatabase() ? kDatabasePermissions : kTablePermissions;
}

std::string describe(const SecuredObject& object) {
    return object.isDatabase() ? std::string("the database") : "the table '" + object.table + "'";
}

const StoredObject& Snapshot::table(std::string_view name) const {
    const auto found = tables.find(objectKey(name));
    // The tables map holds tables and views; a trigger entry is refused here too, so a caller gets
    // back only a table or a view.
    if (found == tables.end() || found->second.kind == ObjectKind::Trigger) {
        throw Error(ErrorCode::ItemNotFound,
                    "The table '" + std::string(name) + "' does not exist in the database.");
    }
    return found->second;
}

// Returns null instead of throwing when no trigger has that folded name.
const StoredObject* Snapshot::findTrigger(std::string_view name) const {
    const auto found = triggers.find(objectKey(name));
    return found == triggers.end() ? nullptr : &found->second;
}

std::string Snapshot::ownerOf(const SecuredObject& object) const {
    return object.isDatabase() ? databaseOwner : table(object.table).owner;
}

const std::map<std::string, Grant>& Snapshot::grantsOn(const SecuredObject& object) const {
    return object.isDatabase() ? databaseGrants : table(object.table).grants;
}

Permissions Snapshot::grantedTo(const SecuredObject& object, std::string_view accountKey) const {
    const auto& grants = grantsOn(object);
    const auto found = grants.find(std::string(accountKey));
    // Stored bits outside the object's kind are masked off, so a bit that applies only to the
    // database has no effect in a table grant.
    return found == grants.end() ? Permissions{} : found->second.permissions & applicableTo(object);
}

bool Snapshot::isAllPowerful(const Principal& principal) const {
    // Administrators, and the database's owner compared by folded name, pass every check on every
    // object.
    return principal.administrator ||
           names::foldCase(principal.name) == names::foldCase(databaseOwner);
}

Permissions Snapshot::inheritedBy(const SecuredObject& object, const Principal& principal) const {
    const Permissions all = applicableTo(object);
    // Owning the object, or being all-powerful, yields the whole applicable set without looking at
    // any grants.
    if (isAllPowerful(principal) ||
        names::foldCase(ownerOf(object)) == names::foldCase(principal.name)) {
        return all;
    }
    Permissions held;
    // Starts at 1 because keys[0] is the principal's own key, which effective() adds; this loop
    // sums only what the other keys hold.
    for (std::size_t i = 1; i < principal.keys.size(); ++i) {
        held = held | grantedTo(object, principal.keys[i]);
    }
    return held;
}

Permissions Snapshot::effective(const SecuredObject& object, const Principal& principal) const {
    const Permissions inherited = inheritedBy(object, principal);
    // A principal with no keys gets only what ownership or administration give.
    return principal.keys.empty() ? inherited
                                  : inherited | grantedTo(object, principal.keys.front());
}

Snapshot load(const sqlite::Connection& db, const std::string& databaseOwner) {
    Snapshot snapshot;
    snapshot.databaseOwner = databaseOwner;
    // What every object means until the file stores its own rows: the
    // database's owner owns it and "Users" holds the defaults on tables.
    for (const SchemaObject& object : schemaObjects(db)) {
        // Indexes carry no owner or grants; they are kept so that a table's dependents can be
        // listed.
        if (object.isIndex) {
            snapshot.indexes[objectKey(object.name)] =
                Snapshot::Index{object.name, objectKey(object.table)};
            continue;
        }
        // For a trigger, tbl_name is folded into its table's key; the database's owner is the
        // default owner of every object.
        StoredObject entry{object.kind, object.name, databaseOwner, {}, objectKey(object.table),
                           object.sql};
        if (object.kind == ObjectKind::Table) {
            putGrant(entry.grants, std::string(Workgroup::kUsersGroup), kUsersTableDefaults);
        }
        // Views go into the tables map with the tables, so one lookup by name finds either.
        auto& into = object.kind == ObjectKind::Trigger ? snapshot.triggers : snapshot.tables;
        into[objectKey(object.name)] = std::move(entry);
    }
    // A file without the permission tables holds only these defaults, plus "Users" being able to
    // open the database.
    if (!hasPermissionTables(db)) {
        snapshot.databaseGrants[usersKey()] = usersGrant(kUsersDatabaseDefaults);
        return snapshot;
    }
    sqlite::Statement owners(db, "SELECT kind, object_key, owner FROM main.__talveron_objects");
    while (owners.step()) {
        const ObjectKind kind = kindOf(owners.text(0));
        auto& in = kind == ObjectKind::Trigger ? snapshot.triggers : snapshot.tables;
        const auto found = in.find(owners.text(1));
        // A stored row counts only for an object of the same kind now in the schema; a row left
        // for a dropped object, or for a table now replaced by a view of that name, is ignored.
        if (found != in.end() && found->second.kind == kind) {
            found->second.owner = owners.text(2);
            found->second.grants.clear();  // the stored grants replace the defaults
        }
    }
    sqlite::Statement grants(db,
                             "SELECT object_key, account, permissions FROM main.__talveron_grants");
    while (grants.step()) {
        const std::string key = grants.text(0);
        const Permissions set =
            Permissions::fromBits(static_cast<std::uint32_t>(grants.integer(2)));
        // Rows under the database key feed the database grants. Other rows attach to a table or
        // view by key, and rows for objects not in the schema are dropped.
        if (key.empty()) {
            putGrant(snapshot.databaseGrants, grants.text(1), set);
        } else if (const auto found = snapshot.tables.find(key); found != snapshot.tables.end()) {
            putGrant(found->second.grants, grants.text(1), set);
        }
    }
    return snapshot;
}

void noteChange(const sqlite::Connection& db) {
    const std::string count = dbfile::readMeta(db, dbfile::kKeyPermissionsVersion);
    // A missing counter counts as 0, so the first change stores "1".
    const std::int64_t next = (count.empty() ? 0 : std::stoll(count)) + 1;
    dbfile::writeMeta(db, dbfile::kKeyPermissionsVersion, std::to_string(next));
}

ChangeStamp changeStamp(const sqlite::Connection& db) {
    // schema_version moves with any DDL and the counter with any permission change, so two stamps
    // are equal only when neither has moved.
    return ChangeStamp{db.queryText("PRAGMA schema_version").value_or(""),
                       dbfile::readMeta(db, dbfile::kKeyPermissionsVersion)};
}

void reconcile(const sqlite::Connection& db, const PendingDdl& pending,
               std::string_view databaseOwner) {
    // Everything below runs in one transaction or savepoint, so a failure leaves the stored rows
    // as they were.
    inSavepoint(db, [&] {
        ensureTables(db);
        // Live objects not yet settled, keyed like the stored rows by kind and folded name;
        // indexes are left out because they have no rows.
        std::map<std::pair<ObjectKind, std::string>, SchemaObject> present;
        for (SchemaObject& object : schemaObjects(db)) {
            if (!object.isIndex) {
                present.emplace(std::pair{object.kind, objectKey(object.name)}, std::move(object));
            }
        }
        std::set<std::pair<ObjectKind, std::string>> gone;
        {
            sqlite::Statement stored(db,
                                     "SELECT kind, object_key, name FROM main.__talveron_objects");
            while (stored.step()) {
                const std::pair id{kindOf(stored.text(0)), stored.text(1)};
                const auto found = present.find(id);
                // A stored object missing from the schema was dropped or renamed away. One present
                // under a differently spelled name stays in present for the case-only update
                // below.
                if (found == present.end()) {
                    gone.insert(id);
                } else if (found->second.name == stored.text(2)) {
                    present.erase(found);  // registered and unchanged
                }
            }
        }
        // A table renamed by the statement keeps its owner and grants: its
        // old name is gone and exactly one table appeared that nobody created.
        std::vector<std::pair<ObjectKind, std::string>> appeared;
        for (const auto& [id, object] : present) {
            // Only a table that no pending CREATE accounts for can be the new name of a rename.
            if (id.first == ObjectKind::Table && !pending.created.contains(id)) {
                appeared.push_back(id);
            }
        }
        std::vector<std::string> renamedAway;
        for (const std::string& old : pending.renamedTables) {
            if (gone.contains({ObjectKind::Table, old})) {
                renamedAway.push_back(old);
            }
        }
        // Renaming Orders to Sales leaves "orders" gone and "sales" appeared; with exactly one of
        // each, the rows move to "sales" under its new spelling. With two or more on either side,
        // the old rows are dropped and the new tables are registered afresh.
        if (appeared.size() == 1 && renamedAway.size() == 1) {
            const std::string& to = appeared.front().second;
            const std::string& from = renamedAway.front();
            sqlite::Statement move(db,
                                   "UPDATE main.__talveron_objects SET object_key = ?2, name = ?3 "
                                   "WHERE kind = 'table' AND object_key = ?1");
            move.bind(1, from).bind(2, to).bind(3, present.at(appeared.front()).name).run();
            sqlite::Statement moveGrants(
                db, "UPDATE main.__talveron_grants SET object_key = ?2 WHERE object_key = ?1");
            moveGrants.bind(1, from).bind(2, to).run();
            // Dropping both from the pending sets keeps the loops below from deleting the moved
            // rows or registering the table a second time.
            gone.erase({ObjectKind::Table, from});
            present.erase(appeared.front());
        }
        // Removes the rows of objects no longer in the schema; only tables have grant rows to
        // delete.
        for (const auto& [kind, key] : gone) {
            sqlite::Statement remove(
                db, "DELETE FROM main.__talveron_objects WHERE kind = ?1 AND object_key = ?2");
            remove.bind(1, kindName(kind)).bind(2, key).run();
            if (kind == ObjectKind::Table) {
                removeGrantsOn(db, key);
            }
        }
        for (const auto& [id, object] : present) {
            const auto creator = pending.created.find(id);
            sqlite::Statement known(db,
                                    "SELECT owner FROM main.__talveron_objects "
                                    "WHERE kind = ?1 AND object_key = ?2");
            known.bind(1, kindName(id.first)).bind(2, id.second);
            // A row under this key with no pending CREATE means the same object is now spelled
            // differently, so only its name changes and its owner and grants stay.
            if (known.step() && creator == pending.created.end()) {
                // Only the letter case of the name changed.
                sqlite::Statement rename(db,
                                         "UPDATE main.__talveron_objects SET name = ?3 "
                                         "WHERE kind = ?1 AND object_key = ?2");
                rename.bind(1, kindName(id.first)).bind(2, id.second).bind(3, object.name).run();
                continue;
            }
            // Anything else is new or recreated: its owner is the creator recorded during
            // authorization, or the database's owner when none was recorded, and a table gets
            // fresh defaults.
            registerObject(db, object,
                           creator != pending.created.end() ? std::string_view(creator->second)
                                                            : databaseOwner);
        }
    });
}

void writeGrant(const sqlite::Connection& db, const SecuredObject& object, std::string_view account,
                Permissions permissions, std::string_view databaseOwner) {
    inSavepoint(db, [&] {
        // Reconciling first keeps a later reconcile from treating a new table as unregistered,
        // which would replace this grant with the defaults.
        reconcile(db, {}, databaseOwner);
        storeGrant(db, object.isDatabase() ? std::string(kDatabaseKey) : objectKey(object.table),
                   account, permissions);
    });
}

void writeTableOwner(const sqlite::Connection& db, std::string_view table, std::string_view owner,
                     std::string_view databaseOwner) {
    inSavepoint(db, [&] {
        reconcile(db, {}, databaseOwner);
        sqlite::Statement update(db,
                                 "UPDATE main.__talveron_objects SET owner = ?2 "
                                 "WHERE kind IN ('table', 'view') AND object_key = ?1");
        // Matches only table and view rows; if no row has this key, nothing changes and no error
        // is raised.
        update.bind(1, objectKey(table)).bind(2, owner).run();
    });
}

}  // namespace talveron::engine::perm
