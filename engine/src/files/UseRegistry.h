#pragma once

// The use registry of a database: "<base>.ldb" beside the file. Shared
// sessions hold an open-file-description read lock on its gate byte and an
// exclusive session a write lock, so the operating system itself arbitrates,
// also between two sessions of one process. A session that may write the
// database also holds a write lock on one slot of the file that records user,
// host and process, for the messages that name who has the database open.
// The last session to leave removes the file.
//
// Who may do what with the lock file follows who may do what with the
// database, so that nobody can lock out the others:
// - The lock file has the database's owner and group and its permission
//   bits, less the others' write bit: readable by whoever may read the
//   database, writable only by the database's owner and group, and never by
//   everyone. Root gives it the database's owner; anyone else who creates it
//   owns it, and gives it the database's group when they belong to that
//   group, or else no group access at all.
// - A session that may not write the database opens the lock file read-only,
//   and a read-only file description cannot take a write lock: such an
//   account can only ever hold shared locks, so it never keeps anyone from
//   logging in. Its session is still seen by those who want the database
//   exclusively (compaction above all), as "another session", since it
//   cannot record itself in a slot. It never creates the lock file and may
//   not open the database exclusively; where no lock file exists it goes
//   unregistered, as it may not write to the database it could disturb.
// - A slot another description has locked is skipped; a session that finds
//   no free slot (a reader may lock them all) still registers on the gate.
// - A slot records when its session opened the database and where it stands
//   with the database's write lock (SessionRecord.h), rewritten through the
//   session's own descriptor as that changes. A slot counts only while it is
//   locked, so the record of a process that died is never read.
// - Only sessions that may write the database create the lock file. It is
//   created unnamed with its final owner, group and mode, then linked under
//   its name, so nobody ever sees it wider than it is. The name is opened
//   without following a symbolic link. A name that is not a plain file (a
//   symbolic link, a file with other hard links) is removed, never opened
//   or changed; a plain file with a wider mode or a foreign owner or group
//   (from an older version) is narrowed by its owner or root, and otherwise
//   replaced once nobody holds a lock in it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "talveron/engine/Database.h"

namespace talveron::engine::registry {

std::filesystem::path lockFileOf(const std::filesystem::path& database);

class Session {
public:
    // Registers a session of `user`. Throws InUse naming who has the database
    // open when the mode is refused, and ReadOnly when the lock file cannot be
    // written or an account that may not write the database asks for
    // exclusive use; with `mayGoUnregistered` a lock file this process cannot
    // open or create yields nullopt.
    static std::optional<Session> enter(const std::filesystem::path& database,
                                        std::string_view user, bool exclusive,
                                        bool mayGoUnregistered);

    Session(Session&& other) noexcept;
    Session& operator=(Session&& other) noexcept;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // Records where the session stands with the write lock, since now; a
    // session without a slot records nothing.
    void recordWriteLock(WriteLockState state) noexcept;
    // The registered sessions, this one marked current, read through this
    // session's own descriptor.
    std::vector<SessionInfo> sessions() const;

private:
    Session(int fd, std::filesystem::path lockFile, long slot);
    // Records the session in a free slot, when there is one.
    void claimSlot(std::string_view user, bool exclusive);
    void leave() noexcept;

    int m_fd = -1;
    std::filesystem::path m_lockFile;
    long m_slot = -1;
};

// The sessions registered for a database, read by a session that has no
// descriptor of its lock file.
std::vector<SessionInfo> sessionsIn(const std::filesystem::path& database);

// The sessions registered for a database, as "user@host (pid)".
std::vector<std::string> sessionsOf(const std::filesystem::path& database);

}  // namespace talveron::engine::registry
