#pragma once

// Who may use the files the engine derives from a database (its compacted
// copies, backups and lock file): they take the database's group and never
// grant more than the database does.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>

namespace talveron::engine::files {

// The owner, group and permission bits of a file.
struct Access {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;  // permission bits only
};

// The access of `file`, following symbolic links; throws the errno error.
Access accessOf(const std::filesystem::path& file);
Access accessOf(const struct stat& status);

// Gives the open file `fd` the group of `model`, and its owner too when
// `takeOwner` and the process may give files away (root), then the
// permission bits `mode`. A process outside the model's group keeps the
// file's group and drops the group bits, so that the file never grants
// access to a group the model does not. Returns the access the file has.
Access shareAccess(int fd, const Access& model, mode_t mode, bool takeOwner);

}  // namespace talveron::engine::files
