// The platform's file operations on real files: rename never replaces,
// remove and replace refuse read-only files, identities see through spellings,
// and the file-fault hook can fail any operation.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CrtSplitPath.h"
#include "FileFaults.h"
#include "FileOperations.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary; a file that cannot be opened yields an empty string, because the
// failed stream's iterator equals the end at once.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& file, const std::string& text) {
    // The temporary stream creates or truncates the file and is flushed and closed at the end of
    // this statement, so a read straight after sees the text.
    std::ofstream(file, std::ios::binary) << text;
}

// Sets or clears the immutable flag; false when this process or file system cannot.
bool SetImmutable(const fs::path& path, bool on) {
    // Opening read-only and non-blocking lets the flag calls work on folders as well as files.
    // Getting the flags first and changing only the immutable bit keeps the file's other flags.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Each test gets its own new folder under the temporary directory; a failed mkdtemp throws from
// the constructor, so the test does not run.
class FileOperations : public ::testing::Test {
protected:
    FileOperations() {
        // mkdtemp rewrites the six X characters in place, which is why the pattern is held in a
        // writable string.
        std::string pattern = (fs::temp_directory_path() / "file-ops-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_folder = pattern;
    }
    ~FileOperations() override {
        // The fault hook is cleared first, so a hook left by a test cannot fail or record the
        // cleanup below.
        platform::SetFileFaultHook({});
        std::error_code ignored;
        // Tests leave files immutable, files at 0444 and folders at 0555. Clearing the flag and
        // adding owner rwx to every entry lets remove_all delete everything; errors are ignored.
        for (const auto& entry : fs::recursive_directory_iterator(m_folder, ignored)) {
            SetImmutable(entry.path(), false);
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        // The iterator does not visit the folder itself, so its own rights are restored
        // separately.
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_folder, ignored);
    }

    std::string file(const std::string& name, const std::string& content) const {
        WriteAll(m_folder / name, content);
        return (m_folder / name).string();
    }
    std::string path(const std::string& name) const { return (m_folder / name).string(); }

    fs::path m_folder;
};

// Unlike POSIX rename, which replaces an existing target, _trename fails with EEXIST and leaves
// both files as they were.
TEST_F(FileOperations, RenameMovesAndNeverReplaces) {
    const std::string a = file("a.mdb", "A");
    const std::string b = file("b.mdb", "B");
    // errno is reset so the check reads the value set by this call alone.
    errno = 0;
    EXPECT_EQ(_trename(a.c_str(), b.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadAll(a), "A");
    EXPECT_EQ(ReadAll(b), "B");

    EXPECT_EQ(_trename(a.c_str(), path("c.mdb").c_str()), 0);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(ReadAll(path("c.mdb")), "A");

    errno = 0;
    // A missing source fails with ENOENT.
    EXPECT_EQ(_trename(path("missing").c_str(), path("d").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileOperations, RenameCopiesAcrossFileSystems) {
    // The test is skipped unless /dev/shm is on a different device from the temporary folder and
    // is writable, because only then must the move copy instead of renaming.
    const fs::path other = "/dev/shm";
    struct stat here {};
    struct stat there {};
    if (::stat(m_folder.c_str(), &here) != 0 || ::stat(other.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev || ::access(other.c_str(), W_OK) != 0) {
        GTEST_SKIP() << "no second file system to move to";
    }
    const std::string source = file("across.mdb", std::string(100000, 'x'));
    ::chmod(source.c_str(), 0640);
    // Root can hand the file to another account, whose owner and group it keeps.
    const bool root = ::geteuid() == 0;
    if (root) {
        // As root, the file is first given to other numeric user and group IDs, so the copy must
        // carry ownership across as well as content.
        ASSERT_EQ(::chown(source.c_str(), 65534, 65534), 0);
    }
    const fs::path target = other / ("file-ops-" + std::to_string(::getpid()) + ".mdb");
    ASSERT_EQ(_trename(source.c_str(), target.c_str()), 0);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(ReadAll(target), std::string(100000, 'x'));
    // Mode 0640 survives the copy: owner read and write, group read.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    struct stat moved {};
    ASSERT_EQ(::stat(target.c_str(), &moved), 0);
    // Without root, the moved file belongs to the test process's own IDs.
    EXPECT_EQ(moved.st_uid, root ? 65534u : ::geteuid());
    EXPECT_EQ(moved.st_gid, root ? 65534u : ::getegid());

    // Back again, onto a name that is taken: refused, nothing lost.
    const std::string taken = file("taken.mdb", "T");
    errno = 0;
    // Moving back across devices onto a taken name also fails with EEXIST, keeping both the taken
    // file and the source.
    EXPECT_EQ(_trename(target.c_str(), taken.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadAll(taken), "T");
    EXPECT_TRUE(fs::exists(target));
    // The folder must hold no name starting with a dot, meaning the refused move left nothing
    // hidden behind.
    for (const auto& entry : fs::directory_iterator(m_folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("."))
            << "left behind: " << entry.path();
    }
    // The target lives outside m_folder, so the fixture's cleanup would not remove it.
    fs::remove(target);
}

TEST_F(FileOperations, RemoveRefusesReadOnlyFilesAndFolders) {
    const std::string plain = file("plain.mdb", "P");
    EXPECT_EQ(_tremove(plain.c_str()), 0);
    EXPECT_FALSE(fs::exists(plain));

    // Without any write bit the file is read-only, whoever asks (also root).
    const std::string readOnly = file("readonly.mdb", "R");
    ::chmod(readOnly.c_str(), 0444);
    errno = 0;
    // Mode 0444 makes _tremove fail with EACCES. The attributes report READONLY and CanDeleteFileA
    // agrees.
    EXPECT_EQ(_tremove(readOnly.c_str()), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(fs::exists(readOnly));
    EXPECT_NE(GetFileAttributesA(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(CanDeleteFileA(readOnly.c_str()));

    fs::create_directory(m_folder / "folder");
    // _tremove does not remove folders, and CanDeleteFileA answers false for them.
    EXPECT_EQ(_tremove(path("folder").c_str()), -1);
    EXPECT_TRUE(fs::is_directory(m_folder / "folder"));
    EXPECT_FALSE(CanDeleteFileA(path("folder").c_str()));

    // For a missing file, CanDeleteFileA's false comes with ERROR_FILE_NOT_FOUND as the last
    // error.
    EXPECT_EQ(_tremove(path("missing").c_str()), -1);
    EXPECT_FALSE(CanDeleteFileA(path("missing").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileOperations, ImmutableFilesAreReadOnly) {
    const std::string locked = file("locked.mdb", "L");
    // Setting the flag needs rights the process may not hold, so the test is skipped when it
    // fails.
    if (!SetImmutable(locked, true)) GTEST_SKIP() << "cannot set the immutable flag here";
    EXPECT_NE(GetFileAttributesA(locked.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(CanDeleteFileA(locked.c_str()));
    EXPECT_EQ(_tremove(locked.c_str()), -1);
    const std::string other = file("other.mdb", "O");
    // Replacing onto an immutable file fails and leaves its content "L".
    EXPECT_FALSE(MoveFileExA(other.c_str(), locked.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadAll(locked), "L");
    // Clearing the flag here lets the file be removed; the fixture's destructor clears it as well.
    SetImmutable(locked, false);
}

TEST_F(FileOperations, CanDeleteFollowsTheFolder) {
    const std::string inside = file("inside.mdb", "I");
    EXPECT_TRUE(CanDeleteFileA(inside.c_str()));
    // A writable file reports FILE_ATTRIBUTE_NORMAL alone.
    EXPECT_EQ(GetFileAttributesA(inside.c_str()), FILE_ATTRIBUTE_NORMAL);
    // Deleting needs write access to the folder. The 0555 check is skipped for root, whom mode
    // bits do not stop, and 0755 is restored before the next checks.
    if (::geteuid() != 0) {
        ::chmod(m_folder.c_str(), 0555);
        EXPECT_FALSE(CanDeleteFileA(inside.c_str()));
        ::chmod(m_folder.c_str(), 0755);
    }
    // This part runs only where the flag can be set on the folder.
    if (SetImmutable(m_folder, true)) {
        // Even the superuser cannot remove entries of an immutable folder.
        EXPECT_FALSE(CanDeleteFileA(inside.c_str()));
        EXPECT_EQ(_tremove(inside.c_str()), -1);
        SetImmutable(m_folder, false);
    }
    // With the folder writable and not immutable again, the file can be deleted.
    EXPECT_TRUE(CanDeleteFileA(inside.c_str()));
}

TEST_F(FileOperations, ReplaceSwapsInOneStep) {
    const std::string fresh = file("fresh.tmp", "new");
    const std::string old = file("backup.mdb", "old");
    // Without the replace flag an existing target fails with ERROR_ALREADY_EXISTS; with it the
    // content moves and the source name disappears.
    EXPECT_FALSE(MoveFileExA(fresh.c_str(), old.c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExA(fresh.c_str(), old.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(ReadAll(old), "new");
    EXPECT_FALSE(fs::exists(fresh));

    // A read-only file or a folder at the target is not replaced.
    const std::string again = file("again.tmp", "again");
    ::chmod(old.c_str(), 0444);
    // A read-only target is refused with ERROR_ACCESS_DENIED and keeps "new".
    EXPECT_FALSE(MoveFileExA(again.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadAll(old), "new");
    fs::create_directory(m_folder / "dir");
    // A folder at the target is not replaced, and the source keeps its content.
    EXPECT_FALSE(MoveFileExA(again.c_str(), path("dir").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadAll(again), "again");
}

TEST_F(FileOperations, IdentitySeesThroughSpellings) {
    const std::string db = file("suite.mdb", "D");
    fs::create_directory(m_folder / "sub");
    fs::create_symlink(db, m_folder / "sub" / "link.mdb");
    fs::create_hard_link(db, m_folder / "hard.mdb");
    // The other file holds the same content "D", so matching IDs cannot come from content.
    const std::string other = file("other.mdb", "D");

    FILE_ID_INFO id{};
    ASSERT_TRUE(GetFileIdA(db.c_str(), &id));
    // Each spelling reaches the same file: through "..", through ".", through a doubled slash,
    // through a symbolic link in another folder, and through a hard link.
    for (const std::string& spelling :
         {path("sub/../suite.mdb"), path("./suite.mdb"), m_folder.string() + "//suite.mdb",
          path("sub/link.mdb"), path("hard.mdb")}) {
        FILE_ID_INFO same{};
        ASSERT_TRUE(GetFileIdA(spelling.c_str(), &same)) << spelling;
        EXPECT_EQ(same.VolumeSerialNumber, id.VolumeSerialNumber) << spelling;
        EXPECT_EQ(same.FileId, id.FileId) << spelling;
    }
    FILE_ID_INFO different{};
    ASSERT_TRUE(GetFileIdA(other.c_str(), &different));
    EXPECT_NE(different.FileId, id.FileId);
    // A missing path makes GetFileIdA fail.
    EXPECT_FALSE(GetFileIdA(path("missing").c_str(), &different));
}

TEST_F(FileOperations, FaultHookFailsOperationsAndSeesThemDone) {
    const std::string a = file("a.mdb", "A");
    const std::string b = file("b.mdb", "B");
    std::vector<std::string> seen;
    // The hook is called before and after each operation. A nonzero return fails the operation
    // with that errno before it runs, so the failed remove logs only its "before" entry.
    platform::SetFileFaultHook([&](const platform::FileEvent& e) {
        seen.push_back(std::string(platform::FileOperationName(e.operation)) +
                       (e.phase == platform::FilePhase::Before ? " before " : " after ") +
                       fs::path(e.path).filename().string() +
                       (e.target.empty() ? "" : " -> " + fs::path(e.target).filename().string()));
        // Returning 0 lets every other operation run.
        return e.operation == platform::FileOperation::Remove ? EACCES : 0;
    });
    errno = 0;
    EXPECT_EQ(_tremove(a.c_str()), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(fs::exists(a));
    EXPECT_EQ(_trename(a.c_str(), path("c.mdb").c_str()), 0);
    EXPECT_TRUE(MoveFileExA(path("c.mdb").c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    // Even CanDeleteFileA, which only checks, reports to the hook as "delete-check".
    EXPECT_TRUE(CanDeleteFileA(b.c_str()));
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "remove before a.mdb", "rename before a.mdb -> c.mdb",
                        "rename after a.mdb -> c.mdb", "replace before c.mdb -> b.mdb",
                        "replace after c.mdb -> b.mdb", "delete-check before b.mdb",
                        "delete-check after b.mdb"}));
    // b holds "A" because a was renamed to c, which then replaced b.
    EXPECT_EQ(ReadAll(b), "A");
}

}  // namespace

namespace {

struct Split {
    int result;
    std::string dir, name, ext;
};

// Every part gets a buffer of `size` bytes, and the drive part is checked to be empty for every
// path passed in.
Split SplitPath(const std::string& path, std::size_t size = 4096) {
    std::vector<char> drive(size), dir(size), name(size), ext(size);
    Split s;
    s.result = _splitpath_s(path.c_str(), drive.data(), size, dir.data(), size, name.data(), size,
                            ext.data(), size);
    EXPECT_STREQ(drive.data(), "");
    s.dir = dir.data();
    s.name = name.data();
    s.ext = ext.data();
    return s;
}

TEST(SplitPathS, KeepsEveryPartWhole) {
    // The directory is 1+300+1+280+1 = 583 characters and fits the 4096-byte buffers whole.
    const std::string deep = "/" + std::string(300, 'd') + "/" + std::string(280, 'e') + "/";
    Split s = SplitPath(deep + "talveron.mdb");
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.dir, deep);
    EXPECT_EQ(s.name, "talveron");
    EXPECT_EQ(s.ext, ".mdb");

    // Only the last dot starts the extension: "other.v2.mdb" splits into "other.v2" and ".mdb".
    s = SplitPath("other.v2.mdb");
    EXPECT_EQ(s.dir, "");
    EXPECT_EQ(s.name, "other.v2");
    EXPECT_EQ(s.ext, ".mdb");

    // A dot in the directory does not start an extension, so "talveron" has none.
    s = SplitPath("/data.d/talveron");
    EXPECT_EQ(s.dir, "/data.d/");
    EXPECT_EQ(s.name, "talveron");
    EXPECT_EQ(s.ext, "");
}

TEST(SplitPathS, RefusesBuffersTooSmallAndBadArguments) {
    // With 6-byte buffers, "/data/" needs 7 bytes with its terminator. The call fails with ERANGE
    // and all parts come back empty.
    Split s = SplitPath("/data/talveron.mdb", 6);
    EXPECT_EQ(s.result, ERANGE);
    EXPECT_EQ(s.dir + s.name + s.ext, "");
    char dir[16];
    // A null path fails with EINVAL, and so does a null buffer given a nonzero size. Null buffers
    // with size 0 are skipped, so only the directory is filled.
    EXPECT_EQ(_splitpath_s(nullptr, nullptr, 0, dir, sizeof dir, nullptr, 0, nullptr, 0), EINVAL);
    EXPECT_EQ(_splitpath_s("/a/b.c", nullptr, 0, nullptr, 5, nullptr, 0, nullptr, 0), EINVAL);
    EXPECT_EQ(_splitpath_s("/a/b.c", nullptr, 0, dir, sizeof dir, nullptr, 0, nullptr, 0), 0);
    EXPECT_STREQ(dir, "/a/");
}

}  // namespace
