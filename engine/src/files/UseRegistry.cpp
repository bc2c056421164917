#include "files/UseRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "files/FileAccess.h"
#include "files/Files.h"
#include "files/SessionRecord.h"
#include "talveron/engine/Error.h"

namespace talveron::engine::registry {

namespace fs = std::filesystem;

namespace {

// Layout: byte 0 is the gate; slot i occupies kSlotBytes bytes from
// kSlotBytes * (i + 1) and holds a session's record (SessionRecord.h).
constexpr off_t kSlotBytes = static_cast<off_t>(kSlotSize);
constexpr long kMaxSlots = 4096;
constexpr int kAttempts = 200;
constexpr int kReadAttempts = 5;

off_t slotOffset(long slot) {
    return kSlotBytes * (slot + 1);
}

// Takes a lock without waiting; false when another description holds a
// conflicting one.
bool tryLock(int fd, short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        return true;
    }
    if (errno == EAGAIN || errno == EACCES) {
        return false;
    }
    throw Error(ErrorCode::IoError,
                std::string("Cannot lock the use registry: ") + std::strerror(errno) + ".");
}

// The lock of another description that conflicts with a write lock on the
// range; l_type is F_UNLCK when there is none.
struct flock conflicting(int fd, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) {
        lock.l_type = F_UNLCK;
    }
    return lock;
}

// Reads a slot until two reads agree: a read that met the session's own
// write of its state in the middle is read again.
std::optional<SessionInfo> readSlot(int fd, long slot) {
    std::string previous;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        std::string record(kSlotSize, '\0');
        if (::pread(fd, record.data(), record.size(), slotOffset(slot)) <= 0) {
            return std::nullopt;
        }
        if (record == previous) {
            break;
        }
        previous = std::move(record);
    }
    return parseSlot(previous);
}

// The sessions recorded in the slots that another description has locked,
// and the slot `own` that `fd`'s description has locked, marked current.
std::vector<SessionInfo> lockedSlots(int fd, long own = -1) {
    std::vector<SessionInfo> sessions;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return sessions;
    }
    for (long slot = 0; slot < kMaxSlots && slotOffset(slot) < st.st_size; ++slot) {
        const bool mine = slot == own;
        if (!mine && conflicting(fd, slotOffset(slot), kSlotBytes).l_type == F_UNLCK) {
            continue;
        }
        if (std::optional<SessionInfo> session = readSlot(fd, slot)) {
            session->current = mine;
            sessions.push_back(std::move(*session));
        }
    }
    return sessions;
}

std::string joined(const std::vector<SessionInfo>& sessions) {
    std::string out;
    for (const SessionInfo& session : sessions) {
        out += (out.empty() ? "" : ", ") + sessionName(session);
    }
    return out;
}

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "localhost";
    }
    return name;
}

// True while the lock file at `path` is the one open as `fd`: a session that
// left last may have removed it between our open and our lock.
bool stillCurrent(int fd, const fs::path& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open.st_ino == named.st_ino && open.st_dev == named.st_dev;
}

// Read for whoever may read the database, write for its owner and group
// when they may write it, never write for everyone.
mode_t lockFileMode(const files::Access& database) {
    return database.mode & 0664;
}

bool mayWriteDatabase(const fs::path& database) {
    return ::faccessat(AT_FDCWD, database.c_str(), W_OK, AT_EACCESS) == 0;
}

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the name `lockFile` when it still names `status`'s file.
void unlinkIfStill(const fs::path& lockFile, const struct stat& status) {
    struct stat named {};
    if (::lstat(lockFile.c_str(), &named) == 0 && sameInode(named, status) &&
        ::unlink(lockFile.c_str()) != 0 && errno != ENOENT) {
        throw files::errnoError(errno, lockFile, "replace the lock file");
    }
}

// Whether an existing lock file keeps to the rule of the header.
bool keepsToTheRule(const struct stat& status, const files::Access& database) {
    mode_t allowed = lockFileMode(database);
    if (status.st_gid != database.group) {
        allowed &= ~static_cast<mode_t>(S_IRWXG);
    }
    const bool ownerMayWrite = status.st_uid == database.owner || status.st_uid == 0 ||
                               (status.st_gid == database.group && (database.mode & S_IWGRP));
    return (status.st_mode & 07777 & ~allowed) == 0 && ownerMayWrite;
}

// A file descriptor closed when it goes out of scope, unless released.
struct OpenFile {
    explicit OpenFile(int descriptor) : fd(descriptor) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd >= 0) {
            const int err = errno;  // callers report errno after this closes
            ::close(fd);
            errno = err;
        }
    }
    int release() { return std::exchange(fd, -1); }
    int fd;
};

// Gives the newly created lock file `fd` its access.
int withAccess(int fd, const files::Access& database) {
    OpenFile file(fd);
    if (file.fd >= 0) {
        files::shareAccess(file.fd, database, lockFileMode(database), true);
    }
    return file.release();
}

// Creates the lock file with its final access before it has a name.
int createLockFile(const fs::path& lockFile, const files::Access& database) {
    const int unnamed =
        ::open(files::folderOf(lockFile).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        OpenFile file(withAccess(unnamed, database));
        const std::string name = "/proc/self/fd/" + std::to_string(file.fd);
        if (::linkat(AT_FDCWD, name.c_str(), AT_FDCWD, lockFile.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return file.release();
        }
        if (errno != ENOENT) {
            return -1;
        }
        // No /proc to name the file by: made the other way.
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return -1;
    }
    // Without unnamed files: created narrow, then given its access.
    return withAccess(
        ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600),
        database);
}

// Opens the lock file for a session that may write the database, creating
// it when missing and putting right one that breaks the rule. Returns -1
// with errno set; ENOENT asks the caller to try again.
int openLockFileForWriting(const fs::path& lockFile, const fs::path& database) {
    const files::Access access = files::accessOf(database);
    OpenFile file(::open(lockFile.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) {
        if (errno == ENOENT) {
            const int created = createLockFile(lockFile, access);
            if (created < 0 && errno == EEXIST) {
                errno = ENOENT;  // made by another session meanwhile: open that one
            }
            return created;
        }
        struct stat named {};
        if (errno == ELOOP && ::lstat(lockFile.c_str(), &named) == 0) {
            unlinkIfStill(lockFile, named);  // a symbolic link is never followed
            errno = ENOENT;
        }
        return -1;
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) {
        return -1;
    }
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1) {
        // Another file's name, or not a file: its content is none of ours.
        unlinkIfStill(lockFile, status);
        errno = ENOENT;
        return -1;
    }
    if (keepsToTheRule(status, access)) {
        return file.release();
    }
    if (status.st_uid == ::geteuid() || ::geteuid() == 0) {
        files::shareAccess(file.fd, access, lockFileMode(access), true);
        return file.release();
    }
    // Someone else's: replaced when nobody uses it, as the last session to
    // leave would remove it; used as it is while sessions hold it.
    if (tryLock(file.fd, F_WRLCK, 0, 0) && stillCurrent(file.fd, lockFile)) {
        unlinkIfStill(lockFile, status);
        errno = ENOENT;
        return -1;
    }
    return file.release();
}

}  // namespace

fs::path lockFileOf(const fs::path& database) {
    fs::path lockFile = database;
    lockFile.replace_extension(".ldb");
    return lockFile;
}

std::optional<Session> Session::enter(const fs::path& database, std::string_view user,
                                      bool exclusive, bool mayGoUnregistered) {
    const fs::path lockFile = lockFileOf(database);
    if (lockFile == database) {
        throw Error(ErrorCode::InvalidPath, files::quoted(database) +
                                                " cannot be a database: its extension is the "
                                                "lock file's.");
    }
    const bool writer = mayWriteDatabase(database);
    if (exclusive && !writer) {
        throw files::errnoError(EACCES, database, "use exclusively");
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = writer ? openLockFileForWriting(lockFile, database)
                              : ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            if (!writer) {
                // A reader never creates the lock file.
                if (mayGoUnregistered) {
                    return std::nullopt;
                }
                throw files::errnoError(err == ENOENT ? EACCES : err, lockFile,
                                        "write the lock file");
            }
            if (err == ENOENT) {
                continue;  // removed by a leaving session between two calls
            }
            if (mayGoUnregistered && (err == EACCES || err == EPERM || err == EROFS)) {
                return std::nullopt;
            }
            throw files::errnoError(err, lockFile, "write the lock file");
        }
        // Only a writer removes the file when it leaves last.
        Session session(fd, writer ? lockFile : fs::path(), -1);
        if (!tryLock(fd, exclusive ? F_WRLCK : F_RDLCK, 0, 1)) {
            const struct flock holder = conflicting(fd, 0, 1);
            if (holder.l_type == F_UNLCK || holder.l_len == 0) {
                // Released meanwhile, or a leaving session holds the whole
                // file while it removes it: try again in a moment.
                session.m_lockFile.clear();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const std::vector<SessionInfo> who = lockedSlots(fd);
            const std::string holders = who.empty() ? "another session" : joined(who);
            const std::string name = files::quoted(database);
            session.m_lockFile.clear();
            throw Error(
                ErrorCode::InUse,
                holder.l_type == F_WRLCK
                    ? "Could not use " + name + "; it is opened exclusively by " + holders + "."
                    : "Could not use " + name + " exclusively; it is already in use by " + holders +
                          ".");
        }
        if (!stillCurrent(fd, lockFile)) {
            session.m_lockFile.clear();
            continue;
        }
        if (writer) {
            session.claimSlot(user, exclusive);
        }
        return session;
    }
    throw Error(ErrorCode::InUse, "Could not use " + files::quoted(database) + "; its lock file " +
                                      files::quoted(lockFile) + " keeps changing.");
}

void Session::claimSlot(std::string_view user, bool exclusive) {
    for (long slot = 0; slot < kMaxSlots; ++slot) {
        if (!tryLock(m_fd, F_WRLCK, slotOffset(slot), kSlotBytes)) {
            continue;
        }
        m_slot = slot;
        const std::string record =
            slotRecord(user, hostName(), ::getpid(), exclusive, std::chrono::system_clock::now());
        if (::pwrite(m_fd, record.data(), record.size(), slotOffset(slot)) !=
            static_cast<ssize_t>(record.size())) {
            throw files::errnoError(errno, m_lockFile, "write the lock file");
        }
        return;
    }
    // Every slot is locked (a reader may lock them all): the gate lock alone
    // registers the session.
}

void Session::recordWriteLock(WriteLockState state) noexcept {
    if (m_slot < 0) {
        return;
    }
    const StateRecord record = stateRecord(state, std::chrono::system_clock::now());
    // A record that cannot be written keeps the one before: it only informs.
    (void)!::pwrite(m_fd, record.data(), record.size(),
                    slotOffset(m_slot) + static_cast<off_t>(kStateOffset));
}

std::vector<SessionInfo> Session::sessions() const {
    return lockedSlots(m_fd, m_slot);
}

Session::Session(int fd, fs::path lockFile, long slot)
    : m_fd(fd), m_lockFile(std::move(lockFile)), m_slot(slot) {}

Session::Session(Session&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_lockFile(std::move(other.m_lockFile)),
      m_slot(std::exchange(other.m_slot, -1)) {}

Session& Session::operator=(Session&& other) noexcept {
    if (this != &other) {
        leave();
        m_fd = std::exchange(other.m_fd, -1);
        m_lockFile = std::move(other.m_lockFile);
        m_slot = std::exchange(other.m_slot, -1);
    }
    return *this;
}

Session::~Session() {
    leave();
}

void Session::leave() noexcept {
    if (m_fd < 0) {
        return;
    }
    if (m_slot >= 0) {
        const std::string blank(kSlotSize, '\0');
        (void)!::pwrite(m_fd, blank.data(), blank.size(), slotOffset(m_slot));
    }
    // A lock on the whole file succeeds only when no other session holds any
    // part of it: this one is the last, and removes the file while still
    // holding the lock, so that a newcomer who opened it meanwhile notices.
    try {
        if (!m_lockFile.empty() && tryLock(m_fd, F_WRLCK, 0, 0)) {
            ::unlink(m_lockFile.c_str());
        }
    } catch (const Error&) {
        // Leaving the file behind does no harm: nobody holds a lock in it.
    }
    ::close(m_fd);
    m_fd = -1;
}

std::vector<SessionInfo> sessionsIn(const fs::path& database) {
    // A descriptor of its own: the registry's locks belong to open file
    // descriptions, which closing another descriptor leaves alone.
    const OpenFile file(::open(lockFileOf(database).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.fd < 0) {
        return {};
    }
    return lockedSlots(file.fd);
}

std::vector<std::string> sessionsOf(const fs::path& database) {
    std::vector<std::string> names;
    for (const SessionInfo& session : sessionsIn(database)) {
        names.push_back(sessionName(session));
    }
    return names;
}

}  // namespace talveron::engine::registry
