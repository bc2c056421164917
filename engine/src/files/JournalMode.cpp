#include "files/JournalMode.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "files/FileAccess.h"
#include "files/Files.h"

namespace talveron::engine::journal {

namespace fs = std::filesystem;

namespace {

// The log is cut back to this size after a checkpoint that finds it larger,
// and to nothing when the last session closes.
constexpr std::int64_t kLogSizeLimit = 64 * 1024 * 1024;

// The statfs types of the network file systems seen on Linux.
constexpr std::array<std::uint64_t, 9> kNetworkFileSystems = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x564C,      // NCP
    0x47504653,  // GPFS
    0x0BD00BD0,  // Lustre
    0x6B414653,  // AFS
    0x65735546,  // FUSE (sshfs and other remote mounts)
};

std::string journalMode(const sqlite::Connection& db) {
    return db.queryText("PRAGMA journal_mode").value_or("");
}

// Moves the database to `mode` without waiting: the change needs every other
// session away, and a log-in must not stall on one that is there. Other
// statements wait a moment again afterwards.
void tryJournalMode(const sqlite::Connection& db, const std::string& mode) {
    sqlite3_busy_timeout(db.get(), 0);
    sqlite3_exec(db.get(), ("PRAGMA journal_mode = " + mode).c_str(), nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db.get(), kMomentaryLockWaitMs);
}

// Gives a side file this session's process created the database's group and
// mode, as the lock file has them: never more than the database grants, and
// no write access for everyone. Done by name, never through a descriptor of
// its own, which would drop the record locks SQLite holds on the file.
void shareLikeDatabase(const fs::path& side, const files::Access& database) {
    struct stat st {};
    if (::lstat(side.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        (st.st_uid != ::geteuid() && ::geteuid() != 0)) {
        return;
    }
    mode_t mode = database.mode & ~static_cast<mode_t>(S_IWOTH);
    if (st.st_gid != database.group &&
        ::lchown(side.c_str(), ::geteuid() == 0 ? database.owner : static_cast<uid_t>(-1),
                 database.group) != 0) {
        mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    if ((st.st_mode & 07777) != mode) {
        (void)!::chmod(side.c_str(), mode);
    }
}

}  // namespace

fs::path logFileOf(const fs::path& file) {
    return fs::path(file.native() + "-wal");
}

fs::path sharedMemoryFileOf(const fs::path& file) {
    return fs::path(file.native() + "-shm");
}

bool onNetworkFileSystem(const fs::path& folder) {
    struct statfs fsInfo {};
    if (::statfs(folder.c_str(), &fsInfo) != 0) {
        return false;
    }
    const auto type = static_cast<std::uint64_t>(static_cast<std::uint32_t>(fsInfo.f_type));
    for (const std::uint64_t network : kNetworkFileSystems) {
        if (type == network) {
            return true;
        }
    }
    return false;
}

void prepareConnection(const sqlite::Connection& db, const fs::path& file, bool writable) {
    db.exec("PRAGMA journal_size_limit = " + std::to_string(kLogSizeLimit));
    if (!writable) {
        return;
    }
    const bool network = onNetworkFileSystem(files::folderOf(file));
    const std::string mode = journalMode(db);
    if (!network && mode != "wal") {
        tryJournalMode(db, "WAL");
    } else if (network && mode == "wal") {
        tryJournalMode(db, "DELETE");
    }
    if (journalMode(db) == "wal") {
        const files::Access database = files::accessOf(file);
        shareLikeDatabase(logFileOf(file), database);
        shareLikeDatabase(sharedMemoryFileOf(file), database);
    }
}

void restOnClose(const sqlite::Connection& db) noexcept {
    if (db.get() == nullptr || sqlite3_db_readonly(db.get(), "main") != 0) {
        return;
    }
    // Every other session of the database holds a shared lock on it while in
    // the log's mode, so the change succeeds only for the last one.
    try {
        if (journalMode(db) == "wal") {
            tryJournalMode(db, "DELETE");
        }
    } catch (...) {
        // Left in the log's mode; the next session to open it carries on.
    }
}

void checkpoint(const sqlite::Connection& db) {
    if (journalMode(db) != "wal") {
        return;
    }
    int logFrames = 0;
    int checkpointed = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db.get(), "main", SQLITE_CHECKPOINT_TRUNCATE,
                                             &logFrames, &checkpointed);
    if (rc != SQLITE_OK) {
        db.raise(rc);
    }
}

}  // namespace talveron::engine::journal
