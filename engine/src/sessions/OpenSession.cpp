#include "sessions/OpenSession.h"

#include "files/DatabaseFile.h"
#include "files/Files.h"
#include "files/Leftovers.h"
#include "permissions/PermissionStore.h"

namespace talveron::engine {

namespace {

void requireOpenPermission(const OpenedSession& session, const std::filesystem::path& path,
                           OpenOptions options) {
    const Permissions held = perm::load(session.db, session.owner)
                                 .effective(SecuredObject::database(), session.principal);
    for (const Permission needed : {Permission::OpenRun, Permission::OpenExclusive}) {
        if (needed == Permission::OpenExclusive && !options.exclusive) {
            continue;
        }
        if (!held.has(needed)) {
            throw Error(ErrorCode::NoPermission, "The account '" + session.user + "' has no " +
                                                     std::string(permissionName(needed)) +
                                                     " permission on the database " +
                                                     files::quoted(path) + ".");
        }
    }
}

}  // namespace

OpenedSession openSession(const std::filesystem::path& path, const Credentials& credentials,
                          OpenOptions options, const char* vfs) {
    OpenedSession session;
    session.db = dbfile::openDatabase(path, !options.readOnly, vfs);
    // Every session enforces the foreign keys; rows stored before that break
    // them keep the file from nothing (see Database::foreignKeyViolations).
    session.db.exec("PRAGMA foreign_keys = ON");
    session.workgroupId = dbfile::readMeta(session.db, dbfile::kKeyWorkgroupId);
    session.owner = dbfile::readMeta(session.db, dbfile::kKeyOwner);

    Workgroup workgroup = Workgroup::open(credentials.workgroup, true);
    if (workgroup.id() != session.workgroupId) {
        throw Error(ErrorCode::ForeignWorkgroup,
                    "The database " + files::quoted(path) +
                        " belongs to another workgroup than the one in " +
                        files::quoted(credentials.workgroup) + ".");
    }
    const Account account = workgroup.authenticate(credentials.user, credentials.password);
    session.user = account.name();
    session.administrator = workgroup.isAdministrator(account);
    session.principal = perm::principalOf(workgroup, account.name());
    requireOpenPermission(session, path, options);
    session.workgroup.emplace(std::move(workgroup));

    // A read-only session in a folder that cannot hold the lock file goes
    // unregistered; anything that writes or needs exclusive use must register.
    session.registration = registry::Session::enter(path, session.user, options.exclusive,
                                                    options.readOnly && !options.exclusive);
    if (options.exclusive) {
        // Nobody else uses the database now: a good moment to clear what
        // killed compactions and backups left in its folder.
        leftovers::removeLeftovers(files::folderOf(path));
    }
    return session;
}

}  // namespace talveron::engine
