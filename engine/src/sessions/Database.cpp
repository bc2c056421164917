#include "talveron/engine/Database.h"

#include "base/Sqlite.h"
#include "files/DatabaseFile.h"
#include "files/Files.h"
#include "files/UseRegistry.h"
#include "permissions/PermissionStore.h"
#include "permissions/SessionAccess.h"
#include "sessions/DatabaseImpl.h"
#include "sessions/OpenSession.h"
#include "talveron/engine/Compaction.h"

namespace talveron::engine {

namespace fs = std::filesystem;

void Database::create(const fs::path& path, const Workgroup& workgroup, const Account& owner) {
    if (owner.workgroupId() != workgroup.id()) {
        throw Error(ErrorCode::ForeignWorkgroup, "The owner '" + owner.name() +
                                                     "' does not belong to the workgroup " +
                                                     files::quoted(workgroup.path()) + ".");
    }
    if (registry::lockFileOf(path) == path) {
        throw Error(ErrorCode::InvalidPath, files::quoted(path) +
                                                " cannot be a database: its extension is the "
                                                "lock file's.");
    }
    files::checkNewFileLocation(path);
    files::TempFile temp(path);
    {
        const sqlite::Connection db(temp.path(), SQLITE_OPEN_READWRITE);
        dbfile::createSchema(db, workgroup.id(), owner.name(), Locale{}.toString());
        perm::reconcile(db, {}, owner.name());
    }
    temp.sync();
    temp.publish();
}

Database Database::open(const fs::path& path, const Credentials& credentials, OpenOptions options) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->session = openSession(path, credentials, options);
    impl->readOnly = options.readOnly;
    impl->exclusive = options.exclusive;
    impl->access = std::make_unique<SessionAccess>(impl->session.db, *impl->session.workgroup,
                                                   impl->session.principal, impl->session.owner);
    return Database(std::move(impl));
}

Database::Database(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

const fs::path& Database::path() const noexcept {
    return m_impl->path;
}
const std::string& Database::user() const noexcept {
    return m_impl->session.user;
}
std::string Database::owner() const {
    return m_impl->access->databaseOwner();
}
std::string Database::workgroupId() const {
    return m_impl->session.workgroupId;
}
std::string Database::locale() const {
    return dbfile::readMeta(m_impl->session.db, dbfile::kKeyLocale);
}
bool Database::readOnly() const noexcept {
    return m_impl->readOnly;
}
bool Database::exclusive() const noexcept {
    return m_impl->exclusive;
}

std::string Database::ownerOf(const SecuredObject& object) const {
    return m_impl->access->ownerOf(object);
}
std::vector<Grant> Database::grantsOn(const SecuredObject& object) const {
    return m_impl->access->grantsOn(object);
}
Permissions Database::grantedTo(const SecuredObject& object, std::string_view account) const {
    return m_impl->access->grantedTo(object, account);
}
Permissions Database::inheritedBy(const SecuredObject& object, std::string_view account) const {
    return m_impl->access->inheritedBy(object, account);
}
Permissions Database::effectivePermissions(const SecuredObject& object,
                                           std::string_view account) const {
    return m_impl->access->effectivePermissions(object, account);
}
bool Database::mayAdminister(const SecuredObject& object) const {
    return m_impl->access->mayAdminister(object);
}
void Database::grant(const SecuredObject& object, std::string_view account,
                     Permissions permissions) {
    m_impl->access->grant(object, account, permissions);
}
void Database::revoke(const SecuredObject& object, std::string_view account,
                      Permissions permissions) {
    m_impl->access->revoke(object, account, permissions);
}
void Database::changeOwner(const SecuredObject& object, std::string_view newOwner) {
    m_impl->access->changeOwner(object, newOwner);
}

std::vector<std::string> Database::tables() const {
    return m_impl->access->visibleTables();
}

void Database::execute(std::string_view sql) {
    // One statement at a time, so that each is checked and settled on its own.
    const sqlite::Connection& db = m_impl->session.db;
    const char* next = sql.data();
    const char* const end = sql.data() + sql.size();
    while (next < end) {
        m_impl->access->beforeStatement();
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc =
            sqlite3_prepare_v2(db.get(), next, static_cast<int>(end - next), &raw, &tail);
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw,
                                                                              sqlite3_finalize);
        if (rc != SQLITE_OK) {
            db.raise(rc);
        }
        next = tail;
        if (raw == nullptr) {
            continue;  // only white space or a comment was left
        }
        int stepped = SQLITE_ROW;
        while (stepped == SQLITE_ROW) {
            stepped = sqlite3_step(raw);
        }
        m_impl->access->afterStatement();
        if (stepped != SQLITE_DONE) {
            db.raise(sqlite3_extended_errcode(db.get()));
        }
    }
}

std::vector<std::string> sessionsOf(const fs::path& database) {
    return registry::sessionsOf(database);
}

}  // namespace talveron::engine
