/*
 * Pairs one connection's authorizer with the permission snapshot it checks against and keeps that
 * snapshot current. beforeStatement() retries a failed settling and refreshes; afterStatement()
 * marks the snapshot stale after transaction control and reconciles the DDL the statement
 * recorded. refresh() reloads only when data_version and then the change stamp show that another
 * commit touched the schema or permissions, or when m_stale forces it. Queries go through
 * current(), and grant, revoke and owner changes write through the store and mark the snapshot
 * stale.
 */
#include "permissions/SessionAccess.h"

#include <algorithm>
#include <set>

#include "accounts/AccountName.h"
#include "files/DatabaseFile.h"

namespace talveron::engine {

SessionAccess::SessionAccess(const sqlite::Connection& db, const Workgroup& workgroup,
                             perm::Principal session, std::string databaseOwner)
    : m_db(db), m_workgroup(workgroup), m_authorizer(db.get(), std::move(session)) {
    m_snapshot.databaseOwner = std::move(databaseOwner);
    refresh();
}

void SessionAccess::beforeStatement() {
    m_authorizer.beginStatement();
    m_authorizer.beginPrepare();
    // What the statement about to run records while it is prepared is
    // settled after it has run; only a settling that failed is retried here.
    if (m_settleFailed) {
        settlePending();
    }
    // Refreshing before the statement is prepared means it is authorized against whatever other
    // sessions have committed since the last statement.
    refresh();
}

void SessionAccess::afterStatement() {
    // A transaction that has only begun undid nothing; reading the
    // permissions now would take a read lock inside it, and a deferred
    // transaction that reads before it writes gets no wait on a lock another
    // writer holds.
    const bool onlyBegun = sqlite3_get_autocommit(m_db.get()) == 0 &&
                           sqlite3_txn_state(m_db.get(), "main") == SQLITE_TXN_NONE;
    // takeTransactionControl() is called first, so the authorizer's flag is taken even when
    // m_stale is already set; once set, m_stale stays set.
    m_stale = (m_authorizer.takeTransactionControl() && !onlyBegun) || m_stale;
    settlePending();
}

void SessionAccess::settlePending() {
    // A read-only file cannot take the reconciled rows, so the pending DDL is left as recorded.
    if (!m_authorizer.hasPendingDdl() || sqlite3_db_readonly(m_db.get(), "main") == 1) {
        return;
    }
    m_stale = true;
    // Kept until settled, so that a failure (a busy file) is retried before
    // the next statement.
    m_settleFailed = true;
    // If reconcile throws, both flags stay set and the pending DDL is kept, so beforeStatement()
    // tries again.
    internally([&] { perm::reconcile(m_db, m_authorizer.pendingDdl(), m_snapshot.databaseOwner); });
    m_authorizer.clearPendingDdl();
    m_settleFailed = false;
}

void SessionAccess::refresh() {
    // While this session's transaction is open it reads its own snapshot or
    // holds the write lock; and a transaction that has begun but not yet read
    // must not start reading here, or its first write would get no wait on
    // another writer.
    const bool inTransaction = sqlite3_get_autocommit(m_db.get()) == 0;
    // Outside a transaction every call checks for changes; inside one, only a forced reload goes
    // ahead.
    if (!m_stale && inTransaction) {
        return;
    }
    internally([&] {
        // The data version changes when another connection commits; only
        // then are the two change counters read, and only when one of them
        // moved are the permissions read again.
        if (!m_dataVersionQuery) {
            // Prepared once and reused; reset() after each step lets it run again on the next
            // call.
            m_dataVersionQuery.emplace(m_db, "PRAGMA data_version");
        }
        m_dataVersionQuery->step();
        const std::int64_t version = m_dataVersionQuery->integer(0);
        m_dataVersionQuery->reset();
        // The cheapest check comes first: an unchanged data_version means no other connection has
        // committed.
        if (!m_stale && version == m_dataVersion) {
            return;
        }
        m_dataVersion = version;
        perm::ChangeStamp stamp = perm::changeStamp(m_db);
        // A commit that touched neither the schema nor the permissions leaves the loaded snapshot
        // in force.
        if (!m_stale && stamp == m_changeStamp) {
            return;
        }
        // The database owner is read from the file each time, so an owner change made by another
        // session is picked up.
        perm::Snapshot snapshot = perm::load(m_db, dbfile::readMeta(m_db, dbfile::kKeyOwner));
        std::map<std::string, perm::Principal> owners;
        // Resolves each distinct owner once, keyed by folded name, for the map handed to the
        // authorizer together with the snapshot.
        const auto addOwner = [&](const std::string& name) {
            const std::string owner = names::foldCase(name);
            if (owners.contains(owner)) {
                return;
            }
            try {
                owners.emplace(owner, perm::principalOf(m_workgroup, name));
            } catch (const Error&) {
                // An owner no longer in the workgroup holds only its ownership.
                owners.emplace(owner, perm::Principal{name, {owner}, false});
            }
        };
        for (const auto& [key, trigger] : snapshot.triggers) {
            addOwner(trigger.owner);
        }
        for (const auto& [key, object] : snapshot.tables) {
            addOwner(object.owner);
        }
        m_authorizer.use(snapshot, std::move(owners));
        m_snapshot = std::move(snapshot);
        m_changeStamp = std::move(stamp);
        // Cleared only after everything has loaded, so an exception above leaves m_stale set and
        // the next call reloads.
        m_stale = false;
    });
}

const perm::Snapshot& SessionAccess::current() {
    // Settling first makes these queries see this session's own DDL.
    settlePending();
    refresh();
    return m_snapshot;
}

const std::string& SessionAccess::databaseOwner() {
    return current().databaseOwner;
}

std::vector<std::string> SessionAccess::visibleTables() {
    const perm::Snapshot& snapshot = current();
    // A virtual table's shadow tables are its storage, not tables of their own.
    std::set<std::string> shadows;
    internally([&] {
        sqlite::Statement shadow(
            m_db, "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'shadow'");
        while (shadow.step()) {
            shadows.insert(perm::objectKey(shadow.text(0)));
        }
    });
    std::vector<std::string> names;
    for (const auto& [key, table] : snapshot.tables) {
        // Leaves out views and any table whose design the session may not read; names come back in
        // their stored spelling, sorted bytewise.
        if (table.kind == perm::ObjectKind::Table && !shadows.contains(key) &&
            m_authorizer.mayReadDesign(key)) {
            names.push_back(table.name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string SessionAccess::ownerOf(const SecuredObject& object) {
    return current().ownerOf(object);
}

std::vector<Grant> SessionAccess::grantsOn(const SecuredObject& object) {
    std::vector<Grant> grants;
    for (const auto& [key, grant] : current().grantsOn(object)) {
        // Grants with no applicable part left are dropped from the list.
        const Permissions applicable = grant.permissions & perm::applicableTo(object);
        if (!applicable.empty()) {
            grants.push_back(Grant{grant.account, applicable});
        }
    }
    return grants;
}

Permissions SessionAccess::grantedTo(const SecuredObject& object, std::string_view account) {
    const perm::Principal principal = perm::principalOf(m_workgroup, account);
    // keys.front() is the account's own key, so this returns only its direct grant and not what
    // its groups hold.
    return current().grantedTo(object, principal.keys.front());
}

Permissions SessionAccess::inheritedBy(const SecuredObject& object, std::string_view account) {
    return current().inheritedBy(object, perm::principalOf(m_workgroup, account));
}

Permissions SessionAccess::effectivePermissions(const SecuredObject& object,
                                                std::string_view account) {
    return current().effective(object, perm::principalOf(m_workgroup, account));
}

bool SessionAccess::mayAdminister(const SecuredObject& object) {
    return current().effective(object, m_authorizer.session()).has(Permission::Administer);
}

void SessionAccess::requireAdminister(const SecuredObject& object) {
    if (!mayAdminister(object)) {
        throw Error(ErrorCode::NoPermission, "The account '" + m_authorizer.session().name +
                                                 "' has no Administer permission on " +
                                                 perm::describe(object) + ".");
    }
}

void SessionAccess::requireApplicable(const SecuredObject& object, Permissions permissions) const {
    // Any bit outside the object's set is named in the error, in kNames order and separated by
    // commas.
    const Permissions foreign = permissions.without(perm::applicableTo(object));
    if (foreign.empty()) {
        return;
    }
    std::string list;
    for (const Permission permission : permissionsIn(foreign)) {
        list += (list.empty() ? "" : ", ") + std::string(permissionName(permission));
    }
    throw Error(ErrorCode::InvalidArgument,
                "The permissions " + list + " do not apply to " + perm::describe(object) + ".");
}

void SessionAccess::changeGrant(const SecuredObject& object, std::string_view account,
                                Permissions permissions, bool add) {
    // The checks run in this order: the permissions must fit the object, the account must resolve,
    // and the session must hold Administer.
    requireApplicable(object, permissions);
    const perm::Principal principal = perm::principalOf(m_workgroup, account);
    requireAdminister(object);
    // Only the account's direct grant changes: granting adds to it and revoking removes from it.
    // Holding Read Data and Update Data and revoking Update Data writes Read Data alone; revoking
    // both deletes the row.
    const Permissions held = current().grantedTo(object, principal.keys.front());
    const Permissions updated = add ? held | permissions : held.without(permissions);
    // Marked stale before writing, so the snapshot is reloaded whether or not the write succeeds.
    m_stale = true;
    internally(
        [&] { perm::writeGrant(m_db, object, principal.name, updated, m_snapshot.databaseOwner); });
}

void SessionAccess::grant(const SecuredObject& object, std::string_view account,
                          Permissions permissions) {
    changeGrant(object, account, permissions, true);
}

void SessionAccess::revoke(const SecuredObject& object, std::string_view account,
                           Permissions permissions) {
    changeGrant(object, account, permissions, false);
}

void SessionAccess::changeOwner(const SecuredObject& object, std::string_view newOwner) {
    const perm::Principal principal = perm::principalOf(m_workgroup, newOwner);
    requireAdminister(object);
    m_stale = true;
    internally([&] {
        if (object.isDatabase()) {
            // The database owner lives in the file's metadata and not in the objects table, so the
            // change counter is bumped here to let other sessions notice.
            dbfile::writeMeta(m_db, dbfile::kKeyOwner, principal.name);
            perm::noteChange(m_db);
        } else {
            // The stored spelling comes from the snapshot; an unknown name throws ItemNotFound
            // before anything is written.
            perm::writeTableOwner(m_db, m_snapshot.table(object.table).name, principal.name,
                                  m_snapshot.databaseOwner);
        }
    });
}

std::vector<Dependent> SessionAccess::dependentsOf(std::string_view table) {
    const perm::Snapshot& snapshot = current();
    // Going through the stored spelling turns any spelling of a table or view name into the same
    // key.
    const std::string key = perm::objectKey(snapshot.table(table).name);
    if (!snapshot.effective(SecuredObject::forTable(key), m_authorizer.session())
             .has(Permission::ReadDesign)) {
        throw Error(ErrorCode::NoPermission, "The account '" + m_authorizer.session().name +
                                                 "' has no Read Design permission on the table '" +
                                                 snapshot.table(table).name + "'.");
    }
    std::vector<Dependent> dependents;
    for (const auto& [triggerKey, trigger] : snapshot.triggers) {
        // A trigger counts when it is attached to the table or names it anywhere in its SQL.
        if (trigger.table == key || m_authorizer.tablesNamedIn(trigger.sql).contains(key)) {
            dependents.push_back(Dependent{Dependent::Kind::Trigger, trigger.name, trigger.owner});
        }
    }
    for (const auto& [viewKey, tables] : m_authorizer.underlyingTables()) {
        // Only entries the snapshot holds as views are reported.
        if (tables.contains(key) && snapshot.tables.at(viewKey).kind == perm::ObjectKind::View) {
            const perm::StoredObject& view = snapshot.tables.at(viewKey);
            dependents.push_back(Dependent{Dependent::Kind::View, view.name, view.owner});
        }
    }
    for (const auto& [indexKey, index] : snapshot.indexes) {
        if (index.table == key) {
            // Indexes have no owner, so that field is left empty.
            dependents.push_back(Dependent{Dependent::Kind::Index, index.name, {}});
        }
    }
    return dependents;
}

}  // namespace talveron::engine
