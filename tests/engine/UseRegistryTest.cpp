/*
 * Tests the lock file beside a database in which each open session registers. The file appears
 * with the first session and goes with the last, lists sessions as account@host (pid), and keeps
 * exclusive and shared opens apart within one process and across processes. It also ignores slots
 * left by a crashed process. Further tests check that the file takes the database's owner, group
 * and mode. They check that an account allowed only to read cannot create it or lock others out.
 * They check that planted links or wide files are replaced, and that exclusive use holds while
 * other processes race to open and close.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <thread>

#include "EngineTestSupport.h"

namespace talveron::engine::test {
namespace {

using Names = std::vector<std::string>;

class UseRegistryTest : public ::testing::Test {
protected:
    // The lock file is suite.ldb in the test folder.
    fs::path lockFile() const { return folder / "suite.ldb"; }
    // The name a session of this process logged in as Admin is listed under. It is the same form
    // SessionRecordTest expects from sessionName.
    std::string me() const {
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        return std::string("Admin@") + host + " (" + std::to_string(::getpid()) + ")";
    }

    TempFolder folder;
    Suite suite{folder};
};

TEST_F(UseRegistryTest, SessionsAreListedAndTheLastOneRemovesTheLockFile) {
    EXPECT_TRUE(sessionsOf(suite.databasePath).empty());
    {
        // Logged in as "admin", yet the check below expects "Admin", the account's spelling in the
        // listing.
        Database first = Database::open(suite.databasePath, suite.as("admin"));
        EXPECT_TRUE(fs::exists(lockFile()));
        EXPECT_EQ(sessionsOf(suite.databasePath), std::vector<std::string>{me()});
        {
            // A read-only session is registered and listed like any other.
            Database second =
                Database::open(suite.databasePath, suite.as("Admin"), {.readOnly = true});
            EXPECT_EQ(sessionsOf(suite.databasePath), (std::vector<std::string>{me(), me()}));
        }
        // With one session still open, one entry and the lock file remain.
        EXPECT_EQ(sessionsOf(suite.databasePath).size(), 1u);
        EXPECT_TRUE(fs::exists(lockFile()));
    }
    // Closing the last session removes the lock file.
    EXPECT_FALSE(fs::exists(lockFile()));
    EXPECT_TRUE(sessionsOf(suite.databasePath).empty());
}

TEST_F(UseRegistryTest, ExclusiveUseIsArbitratedWithinOneProcess) {
    std::string description;
    {
        Database shared = Database::open(suite.databasePath, suite.as("Admin"));
        EXPECT_EQ(
            errorOf(
                [&] { Database::open(suite.databasePath, suite.as("Admin"), {.exclusive = true}); },
                description),
            ErrorCode::InUse);
        // The refusal names the session in the way.
        EXPECT_NE(description.find(me()), std::string::npos) << description;
    }
    Database exclusive = Database::open(suite.databasePath, suite.as("Admin"), {.exclusive = true});
    EXPECT_TRUE(exclusive.exclusive());
    EXPECT_EQ(errorOf([&] { Database::open(suite.databasePath, suite.as("Admin")); }, description),
              ErrorCode::InUse);
    // When an exclusive session is in the way, the message says so with "exclusively by".
    EXPECT_NE(description.find("exclusively by " + me()), std::string::npos) << description;
}

TEST_F(UseRegistryTest, AnotherProcessSeesTheSession) {
    ChildSession child(suite.databasePath, suite.as("Admin"), {});
    ASSERT_EQ(child.openResult(), 0);
    const std::string who = "(" + std::to_string(child.pid()) + ")";
    const auto sessions = sessionsOf(suite.databasePath);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_NE(sessions[0].find(who), std::string::npos) << sessions[0];

    std::string description;
    EXPECT_EQ(
        errorOf([&] { Database::open(suite.databasePath, suite.as("Admin"), {.exclusive = true}); },
                description),
        ErrorCode::InUse);
    // The refusal names the child's process id.
    EXPECT_NE(description.find(who), std::string::npos) << description;
    EXPECT_EQ(errorOf([&] {
                  // Compacting is refused with InUse while the child's session is open, and no
                  // copy is written.
                  compact(suite.databasePath, folder / "copy.mdb",
                          ";LANGID=0x0409;CP=1252;COUNTRY=0", 0, suite.as("Admin"));
              }),
              ErrorCode::InUse);
    EXPECT_FALSE(fs::exists(folder / "copy.mdb"));
    { Database shared = Database::open(suite.databasePath, suite.as("Admin"), {.readOnly = true}); }

    child.finish();
    // After the child finishes, the lock file is gone and an exclusive open succeeds.
    EXPECT_FALSE(fs::exists(lockFile()));
    Database::open(suite.databasePath, suite.as("Admin"), {.exclusive = true});
}

TEST_F(UseRegistryTest, ExclusiveSessionOfAnotherProcessKeepsOthersOut) {
    ChildSession child(suite.databasePath, suite.as("Admin"), {.exclusive = true});
    ASSERT_EQ(child.openResult(), 0);
    std::string description;
    EXPECT_EQ(
        errorOf([&] { Database::open(suite.databasePath, suite.as("Admin"), {.readOnly = true}); },
                description),
        ErrorCode::InUse);
    // The refusal names the child holding the database exclusively.
    EXPECT_NE(description.find("(" + std::to_string(child.pid()) + ")"), std::string::npos)
        << description;
    ChildSession second(suite.databasePath, suite.as("Admin"), {});
    // openResult carries the engine's error number, hence the cast of InUse.
    EXPECT_EQ(second.openResult(), static_cast<int>(ErrorCode::InUse));
}

// Tries an open-file-description lock without waiting and returns whether it was granted. A length
// of 0 reaches to the end of the file and beyond. These locks belong to the open file description,
// not the process, so they conflict even with other descriptors in the same process.
bool tryOfdLock(int fd, short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// What a local account that may only read the database can do to the lock
// file to keep others out: open it for writing, take a write lock on any
// part of it, or hold read locks on everything beyond the gate byte (every
// session slot). Throws when a write attempt succeeds; returns the file with
// the read locks held.
std::shared_ptr<void> attemptLockOut(const fs::path& lockFile) {
    // Only a refusal with EACCES counts. A successful open, or any other error, throws.
    if (::open(lockFile.c_str(), O_RDWR) >= 0 || errno != EACCES) {
        throw std::runtime_error("opened for writing");
    }
    const int fd = ::open(lockFile.c_str(), O_RDONLY);
    if (fd < 0) {
        throw std::runtime_error("cannot read the lock file");
    }
    // The shared_ptr holds no object. Its deleter closes `fd`, so the descriptor and its read
    // locks live as long as the caller keeps the handle.
    auto held = std::shared_ptr<void>(nullptr, [fd](void*) { ::close(fd); });
    // A one-byte write lock on the gate byte and a write lock on the whole file must both be
    // refused.
    if (tryOfdLock(fd, F_WRLCK, 0, 1) || tryOfdLock(fd, F_WRLCK, 0, 0)) {
        throw std::runtime_error("took a write lock");
    }
    // Read locks from byte 1 to the end cover every session slot.
    if (!tryOfdLock(fd, F_RDLCK, 1, 0)) {
        throw std::runtime_error("cannot take read locks");
    }
    return held;
}

// An account that may only read the database is seen by whoever wants it
// exclusively, but can neither create the lock file nor keep anyone from
// logging in or compacting.
TEST_F(UseRegistryTest, ReaderIsSeenButCannotLockOthersOut) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the reader as another account than the owner";
    }
    // The folder becomes 0777, so the other account could create the lock file if the engine
    // allowed it. The database becomes 0644, so that account may read it but not write it.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(suite.databasePath.c_str(), 0644), 0);
    const OpenOptions reading{.readOnly = true};
    {
        ChildSession first(suite.databasePath, suite.as("Admin"), reading, true);
        // A child reporting -3 could not become the other account, so the permission checks cannot
        // run.
        if (first.openResult() == -3) {
            GTEST_SKIP() << "cannot drop root privileges to test file permissions";
        }
        ASSERT_EQ(first.openResult(), 0);
        EXPECT_FALSE(fs::exists(lockFile())) << "created by an account that may not write";
    }
    // Kept in an optional so it can be closed mid-test while the reader stays. This session
    // creates the lock file the reader then registers in.
    std::optional<Database> writer(Database::open(suite.databasePath, suite.as("Admin")));
    std::optional<ChildSession> reader;
    reader.emplace(suite.databasePath, suite.as("Admin"), reading, true);
    ASSERT_EQ(reader->openResult(), 0);
    ChildSession exclusiveReader(suite.databasePath, suite.as("Admin"), {.exclusive = true}, true);
    // The other account asking for exclusive use is refused with ReadOnly.
    EXPECT_EQ(exclusiveReader.openResult(), static_cast<int>(ErrorCode::ReadOnly));
    writer.reset();
    ASSERT_TRUE(fs::exists(lockFile())) << "kept by the reader's session";
    // A result of 0 means attemptLockOut returned: every write was refused and only read locks on
    // the slots are held, which the child keeps during the checks below.
    HoldingChild attacker([&] { return attemptLockOut(lockFile()); }, true);
    EXPECT_EQ(attacker.result(), 0) << "the attempt went further than read locks";

    // Despite those read locks, a normal open works. An exclusive open is refused only because the
    // reader's session is registered.
    EXPECT_NO_THROW(Database::open(suite.databasePath, suite.as("Admin")));
    std::string description;
    EXPECT_EQ(
        errorOf([&] { Database::open(suite.databasePath, suite.as("Admin"), {.exclusive = true}); },
                description),
        ErrorCode::InUse);
    EXPECT_NE(description.find("in use by another session"), std::string::npos) << description;

    // Once the reader closes, the held read locks stop neither an exclusive open nor a compact.
    reader.reset();
    EXPECT_NO_THROW(Database::open(suite.databasePath, suite.as("Admin"), {.exclusive = true}));
    EXPECT_NO_THROW(compact(suite.databasePath, folder / "copy.mdb",
                            ";LANGID=0x0409;CP=1252;COUNTRY=0", 0, suite.as("Admin")));
}

// One case: the database file's mode and the mode the lock file is expected to get.
struct LockFileModeCase {
    mode_t database;
    mode_t lockFile;
};

TEST_F(UseRegistryTest, LockFileHasTheDatabasesOwnerGroupAndWriteBits) {
    const bool root = ::geteuid() == 0;
    // As root, the database is given uid and gid 65534. A lock file created by root must then
    // still take the database's owner and group.
    const uid_t owner = root ? 65534 : ::geteuid();
    const gid_t group = root ? 65534 : ::getegid();
    ASSERT_EQ(::chown(suite.databasePath.c_str(), owner, group), 0);
    for (const auto [database, expected] :
         {LockFileModeCase{0640, 0640}, {0660, 0660}, {0666, 0664}, {0600, 0600}, {0644, 0644}}) {
        ASSERT_EQ(::chmod(suite.databasePath.c_str(), database), 0);
        Database session = Database::open(suite.databasePath, suite.as("Admin"));
        struct stat st {};
        ASSERT_EQ(::stat(lockFile().c_str(), &st), 0);
        // Compares permission bits only, masking off the file type.
        EXPECT_EQ(st.st_mode & 07777, expected) << std::oct << database;
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
    }
}

// A lock file left wide by an older version is narrowed; a symbolic or hard
// link planted in its place is removed and what it names left untouched.
TEST_F(UseRegistryTest, WideOrPlantedLockFileIsPutRight) {
    // With the database at 0640, each replaced lock file should end at 0640.
    ASSERT_EQ(::chmod(suite.databasePath.c_str(), 0640), 0);
    const fs::path victim = folder / "victim";
    const auto plant = std::vector<std::pair<std::string, std::function<void()>>>{
        {"wide",
         [&] {
             // A regular lock file left at 0666, wider than the database.
             std::ofstream{lockFile()};
             ASSERT_EQ(::chmod(lockFile().c_str(), 0666), 0);
         }},
        {"symbolic link", [&] { fs::create_symlink(victim, lockFile()); }},
        {"hard link", [&] { fs::create_hard_link(victim, lockFile()); }},
    };
    for (const auto& [kind, make] : plant) {
        // The target is recreated each round with known content and mode 0600, so any write or
        // chmod through a link would show.
        std::ofstream(victim) << "precious";
        ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
        make();
        {
            Database session = Database::open(suite.databasePath, suite.as("Admin"));
            struct stat st {};
            // lstat, not stat, so a remaining symbolic link is seen as a link rather than
            // followed.
            ASSERT_EQ(::lstat(lockFile().c_str(), &st), 0) << kind;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << kind;
            // A link count of 1 shows the file no longer shares an inode with `victim`.
            EXPECT_EQ(st.st_nlink, 1u) << kind;
            EXPECT_EQ(st.st_mode & 07777, 0640u) << kind;
            EXPECT_EQ(sessionsOf(suite.databasePath), std::vector<std::string>{me()}) << kind;
        }
        // The last session removes the lock file, and the link's target keeps its content and
        // mode.
        EXPECT_FALSE(fs::exists(lockFile())) << kind;
        EXPECT_EQ(readFile(victim), "precious") << kind;
        EXPECT_EQ(fs::status(victim).permissions(), fs::perms::owner_read | fs::perms::owner_write)
            << kind;
        // Removed so the next plant starts from a new file. The hard link needs it to exist when
        // made.
        fs::remove(victim);
    }
}

// A wide lock file of another account that this one cannot narrow is
// replaced once nobody uses it.
TEST_F(UseRegistryTest, AnotherAccountsWideLockFileIsReplacedWhenUnused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the files to two accounts";
    }
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    // The database belongs to uid and gid 65534 at 0644. The 0666 lock file created next belongs
    // to root, so another account cannot narrow it.
    ASSERT_EQ(::chown(suite.databasePath.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(suite.databasePath.c_str(), 0644), 0);
    std::ofstream{lockFile()};
    ASSERT_EQ(::chmod(lockFile().c_str(), 0666), 0);
    HoldingChild session(
        [&] {
            return std::make_shared<Database>(
                Database::open(suite.databasePath, suite.as("Admin")));
        },
        true);
    ASSERT_EQ(session.result(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(lockFile().c_str(), &st), 0);
    // After the session, the lock file has the database's owner, group and mode, so it was
    // replaced rather than reused.
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(UseRegistryTest, SessionOfACrashedProcessDoesNotCount) {
    ChildSession child(suite.databasePath, suite.as("Admin"), {});
    ASSERT_EQ(child.openResult(), 0);
    // Ends the child without closing its session, leaving its slot in the file.
    child.finish(true);
    EXPECT_TRUE(fs::exists(lockFile())) << "left behind by the crash";
    // The crashed process's slot is not listed.
    EXPECT_TRUE(sessionsOf(suite.databasePath).empty());
    {
        // The dead slot does not block an exclusive open, and closing that session removes the
        // file.
        Database exclusive =
            Database::open(suite.databasePath, suite.as("Admin"), {.exclusive = true});
    }
    EXPECT_FALSE(fs::exists(lockFile()));
}

// Sessions of two processes come and go in a tight loop, racing the removal
// of the lock file against its reopening, while this process keeps taking
// exclusive sessions. Each child session marks its presence with a file; an
// exclusive session must never see one.
TEST_F(UseRegistryTest, ExclusiveUseHoldsWhileTheLockFileComesAndGoes) {
    constexpr int kRounds = 150;
    fs::create_directory(folder / "present");
    // Runs in each child process. The marker is named after the process id, so the two children
    // never share one.
    const auto churn = [&] {
        const fs::path marker = folder / "present" / std::to_string(::getpid());
        for (int round = 0; round < kRounds; ++round) {
            try {
                Database db = Database::open(suite.databasePath, suite.as("Admin"));
                // The marker exists only while `db` is open: it is created after the open and
                // removed before the session closes at the end of the try block.
                std::ofstream{marker};
                fs::remove(marker);
            } catch (const Error& error) {
                // InUse is expected whenever the parent holds its exclusive session. Any other
                // error is rethrown, ending the churn.
                if (error.code() != ErrorCode::InUse) {
                    throw;
                }
            }
        }
    };
    ChildProcess first(churn);
    ChildProcess second(churn);
    int exclusiveSessions = 0;
    for (int round = 0; round < kRounds; ++round) {
        try {
            Database db =
                Database::open(suite.databasePath, suite.as("Admin"), {.exclusive = true});
            ++exclusiveSessions;
            // The pause gives a child that got in anyway time to create its marker.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            // While the exclusive session is open, the folder must hold no marker.
            EXPECT_EQ(folder.entries("present"), Names{}) << "another session is open";
        } catch (const Error& error) {
            // The only failure allowed here is InUse.
            ASSERT_EQ(error.code(), ErrorCode::InUse) << error.description();
        }
    }
    EXPECT_EQ(first.result(), 0);
    EXPECT_EQ(second.result(), 0);
    // At least one exclusive session must have opened, or the marker check never ran.
    EXPECT_GT(exclusiveSessions, 0);
    // Once every session has closed, the lock file is gone despite the races.
    EXPECT_FALSE(fs::exists(lockFile()));
}

}  // namespace
}  // namespace talveron::engine::test
