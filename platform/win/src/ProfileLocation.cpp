#include "ProfileLocation.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

namespace platform::win {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> ExecutablePath() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe;
}

// Whether this process may create and replace files in `folder`, by its
// effective account (root included: a read-only file system still says no).
bool IsWritableFolder(const fs::path& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// $XDG_CONFIG_HOME when it is an absolute path, otherwise ~/.config.
std::optional<fs::path> ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return fs::path(xdg);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* account = ::getpwuid(::geteuid());
        home = account != nullptr ? account->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return std::nullopt;
    return fs::path(home) / ".config";
}

// The per-user copy of `fileName`, when the profile is redirected.
std::optional<fs::path> RedirectedPath(const std::string& fileName) {
    const std::optional<fs::path> exe = ExecutablePath();
    if (!exe || fileName.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path file = fs::absolute(fileName, ec);
    if (ec) return std::nullopt;
    const fs::path folder = fs::weakly_canonical(file.parent_path(), ec);
    if (ec || folder != exe->parent_path() || IsWritableFolder(folder)) return std::nullopt;

    const std::optional<fs::path> configHome = ConfigHome();
    if (!configHome) return std::nullopt;
    std::string program = exe->filename().string();
    std::transform(program.begin(), program.end(), program.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return *configHome / program / file.filename();
}

// Creates `folder` and its missing parents, private to this account as the
// base directory rules ask.
bool MakePrivateFolders(const fs::path& folder) {
    fs::path partial;
    for (const fs::path& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return fs::is_directory(folder);
}

}  // namespace

std::string ProfileReadPath(const std::string& fileName) {
    const std::optional<fs::path> redirected = RedirectedPath(fileName);
    std::error_code ec;
    if (redirected && fs::exists(*redirected, ec)) return redirected->string();
    return fileName;
}

std::string ProfileWritePath(const std::string& fileName) {
    const std::optional<fs::path> redirected = RedirectedPath(fileName);
    if (!redirected) return fileName;
    if (!MakePrivateFolders(redirected->parent_path())) return {};
    return redirected->string();
}

}  // namespace platform::win
