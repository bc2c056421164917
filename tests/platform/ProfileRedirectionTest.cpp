// The profile of a program whose folder cannot be written: DB_SIZE written and
// read again through the application object lands in the per-user copy under
// the XDG configuration folder, starting from the profile beside the executable;
// from a writable folder it stays beside the executable, also when the program
// is started through a link elsewhere.
//
// Each case copies the probe program into a temporary folder as "TARNEX" and
// runs it there. Root may write to any folder, so as root the unwritable case
// runs the probe as the unprivileged account "nobody" (runuser); as another
// account the folder's write permission is taken away instead.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kUnprivilegedAccount[] = "nobody";
constexpr char kProfileBeside[] =
    "[Recent File List]\nFile1=/srv/suite.mdb\n[General]\nDB_SIZE=1\n";

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// A temporary folder that every account may enter, with the probe copied into
// bin/ and folders for the configuration and the home of the account that runs it.
class ProbeSetup {
public:
    explicit ProbeSetup(bool writableProgramFolder) : m_writable(writableProgramFolder) {
        std::string pattern = (fs::temp_directory_path() / "tarnex-profile-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root = pattern;
        fs::permissions(root,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        bin = root / "bin";
        home = root / "home";
        fs::create_directories(bin);
        fs::create_directories(home);
        fs::copy_file(TARNEX_PROFILE_PROBE, bin / "TARNEX");
        m_runAsOther = !m_writable && RunningAsRoot();
        if (m_runAsOther) GiveToAccount(home);
    }
    ~ProbeSetup() {
        fs::permissions(bin, fs::perms::owner_all, fs::perm_options::add);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void PlaceProfileBeside() const {
        std::ofstream(bin / "TALVERON32.INI", std::ios::binary) << kProfileBeside;
    }

    // Runs the probe (or `program`, a link to it) with `environment` (and
    // nothing else from this process but the sanitizers' options); returns
    // its exit status and output.
    std::pair<int, std::string> Run(const std::string& arguments,
                                    const std::vector<std::string>& environment,
                                    const fs::path& program = {}) {
        if (!m_writable && !m_runAsOther)
            fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec);
        std::string command = m_runAsOther
                                  ? std::string("runuser -u ") + kUnprivilegedAccount + " -- env -i"
                                  : "env -i";
        for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* value = std::getenv(passed))
                command += std::string(" '") + passed + "=" + value + "'";
        for (const std::string& variable : environment) command += " '" + variable + "'";
        command +=
            " " + (program.empty() ? bin / "TARNEX" : program).string() + " " + arguments + " 2>&1";
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return {-1, "popen failed"};
        std::array<char, 512> chunk{};
        while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) output += chunk.data();
        return {::pclose(pipe), output};
    }

    // A folder that the probe's account owns (the configuration home of a case).
    void GiveToAccount(const fs::path& folder) const {
        if (!m_runAsOther) return;
        const std::string command =
            std::string("chown -R ") + kUnprivilegedAccount + " " + folder.string();
        if (std::system(command.c_str()) != 0) throw std::runtime_error("chown failed");
    }

    fs::path root, bin, home;

private:
    bool m_writable;
    bool m_runAsOther = false;
};

bool UnprivilegedAccountAvailable() {
    return std::system((std::string("runuser -u ") + kUnprivilegedAccount + " -- true").c_str()) ==
           0;
}

TEST(ProfileRedirection, AnUnwritableProgramFolderKeepsTheProfileInTheConfigurationFolder) {
    if (RunningAsRoot() && !UnprivilegedAccountAvailable())
        GTEST_SKIP() << "runuser cannot run as " << kUnprivilegedAccount;
    struct Case {
        const char* name;
        bool profileBeside;
        std::string xdgConfigHome;  // relative to the case's folder; "" leaves it unset
        bool xdgIsRelative;         // a relative value, which the base directory rules ignore
        fs::path expectedBelowRoot;
    } cases[] = {
        {"XDG_CONFIG_HOME set, a profile beside the program", true, "config", false,
         "config/tarnex/TALVERON32.INI"},
        {"XDG_CONFIG_HOME unset", false, "", false, "home/.config/tarnex/TALVERON32.INI"},
        {"XDG_CONFIG_HOME relative", true, "config", true, "home/.config/tarnex/TALVERON32.INI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeSetup setup(false);
        if (c.profileBeside) setup.PlaceProfileBeside();
        std::vector<std::string> environment = {"HOME=" + setup.home.string()};
        if (!c.xdgConfigHome.empty()) {
            fs::create_directories(setup.root / c.xdgConfigHome);
            setup.GiveToAccount(setup.root / c.xdgConfigHome);
            environment.push_back(
                "XDG_CONFIG_HOME=" +
                (c.xdgIsRelative ? c.xdgConfigHome : (setup.root / c.xdgConfigHome).string()));
        }
        const fs::path expected = setup.root / c.expectedBelowRoot;
        const std::string firstRead =
            c.profileBeside ? "DB_SIZE=1\nFile1=/srv/suite.mdb\n" : "DB_SIZE=-1\nFile1=\n";

        // Before any write the profile beside the program is what is read.
        EXPECT_EQ(setup.Run("read", environment), std::make_pair(0, firstRead));
        EXPECT_FALSE(fs::exists(expected.parent_path()));

        const auto written = setup.Run("write 4096", environment);
        EXPECT_EQ(written.first, 0) << written.second;
        EXPECT_EQ(ReadFile(expected),
                  c.profileBeside
                      ? "[Recent File List]\nFile1=/srv/suite.mdb\n[General]\nDB_SIZE=4096\n"
                      : "[General]\nDB_SIZE=4096\n");
        EXPECT_EQ(fs::status(expected.parent_path()).permissions(), fs::perms::owner_all);
        // Found again by the next run.
        EXPECT_EQ(setup.Run("read", environment),
                  std::make_pair(0, std::string("DB_SIZE=4096\nFile1=") +
                                        (c.profileBeside ? "/srv/suite.mdb" : "") + "\n"));
        EXPECT_EQ(
            fs::exists(setup.bin / "TALVERON32.INI") ? ReadFile(setup.bin / "TALVERON32.INI") : "",
            c.profileBeside ? kProfileBeside : "");
    }
}

TEST(ProfileRedirection, AWritableProgramFolderKeepsTheProfileBesideTheExecutable) {
    ProbeSetup setup(true);
    setup.PlaceProfileBeside();
    const std::vector<std::string> environment = {
        "HOME=" + setup.home.string(), "XDG_CONFIG_HOME=" + (setup.root / "config").string()};
    // Started through a link in another folder, as the "tarnex" command is:
    // the profile is the one beside the real executable.
    const fs::path links = setup.root / "links";
    fs::create_directories(links);
    fs::create_symlink(setup.bin / "TARNEX", links / "tarnex");
    const auto written = setup.Run("write 2048", environment, links / "tarnex");
    EXPECT_EQ(written.first, 0) << written.second;
    EXPECT_EQ(ReadFile(setup.bin / "TALVERON32.INI"),
              "[Recent File List]\nFile1=/srv/suite.mdb\n[General]\nDB_SIZE=2048\n");
    EXPECT_FALSE(fs::exists(links / "TALVERON32.INI"));
    EXPECT_EQ(setup.Run("read", environment),
              std::make_pair(0, std::string("DB_SIZE=2048\nFile1=/srv/suite.mdb\n")));
    EXPECT_FALSE(fs::exists(setup.root / "config"));
    EXPECT_FALSE(fs::exists(setup.home / ".config"));
}

}  // namespace
