#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "talveron/engine/Workgroup.h"

namespace talveron::engine::perm {

// An account asking for access: a user with its groups, or a group.
struct Principal {
    std::string name;               // the stored spelling
    std::vector<std::string> keys;  // folded names: the account's own, then its groups'
    bool administrator = false;     // a member of "Admins", or that group itself
};

// The principal of a user or group of the workgroup (any letter case);
// ItemNotFound for a name the workgroup does not know.
Principal principalOf(const Workgroup& workgroup, std::string_view account);

}  // namespace talveron::engine::perm
