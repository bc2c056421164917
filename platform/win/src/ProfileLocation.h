#pragma once

// Where the profile functions read and write a profile file. A profile in the
// executable's folder is redirected when that folder cannot be written (an
// installed program): reads and writes go to a per-user copy under
// $XDG_CONFIG_HOME (default ~/.config), in a folder named after the executable
// in lower case. Until the copy exists, reads see the file beside the
// executable, and the first write starts from its content. Any other profile,
// and one in a writable executable folder, is used where it is.

#include <string>

namespace platform::win {

// The file to read for `fileName`.
std::string ProfileReadPath(const std::string& fileName);

// The file to write for `fileName`; creates the per-user folder when the
// profile is redirected. Empty when that folder cannot be made.
std::string ProfileWritePath(const std::string& fileName);

}  // namespace platform::win
