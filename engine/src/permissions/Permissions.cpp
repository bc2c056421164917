/*
 * Maps each Permission to its display name and back, and lists the members of a set in a fixed
 * order. The parse ignores letter case and separators, so several spellings of one name are
 * accepted.
 */
#include "talveron/engine/Permissions.h"

#include <array>
#include <utility>

#include "talveron/engine/Error.h"

namespace talveron::engine {

namespace {

// The order of this table sets the order of permissionsIn() results and of the list shown in parse
// errors.
constexpr std::array<std::pair<Permission, std::string_view>, 11> kNames{{
    {Permission::OpenRun, "Open/Run"},
    {Permission::OpenExclusive, "Open Exclusive"},
    {Permission::CreateTables, "Create Tables"},
    {Permission::Administer, "Administer"},
    {Permission::ReadData, "Read Data"},
    {Permission::UpdateData, "Update Data"},
    {Permission::InsertData, "Insert Data"},
    {Permission::DeleteData, "Delete Data"},
    {Permission::ReadDesign, "Read Design"},
    {Permission::ModifyDesign, "Modify Design"},
    {Permission::References, "References"},
}};

// Lower-case letters and digits only: "Open/Run", "open-run" and "OpenRun"
// all become "openrun".
std::string compactForm(std::string_view name) {
    std::string form;
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') {
            form += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            form += c;
        } else if (c != ' ' && c != '/' && c != '-' && c != '_') {
            // Any other character makes the whole name unmatchable instead of being dropped:
            // "Read.Data" gives an empty form.
            return {};
        }
    }
    return form;
}

}  // namespace

std::string_view permissionName(Permission permission) {
    for (const auto& [value, name] : kNames) {
        if (value == permission) {
            return name;
        }
    }
    return "unknown permission";
}

Permission parsePermission(std::string_view name) {
    const std::string wanted = compactForm(name);
    for (const auto& [value, known] : kNames) {
        // The empty check keeps an empty or unmatchable input from matching anything; "read-data"
        // compacts to "readdata" and matches "Read Data".
        if (!wanted.empty() && compactForm(known) == wanted) {
            return value;
        }
    }
    // When nothing matches, the error lists every known name, separated by commas, in table order.
    std::string list;
    for (const auto& entry : kNames) {
        list += (list.empty() ? "" : ", ") + std::string(entry.second);
    }
    throw Error(ErrorCode::InvalidArgument, "Unknown permission '" + std::string(name) +
                                                "'; the permissions are " + list + ".");
}

std::vector<Permission> permissionsIn(Permissions set) {
    std::vector<Permission> list;
    for (const auto& entry : kNames) {
        if (set.has(entry.first)) {
            list.push_back(entry.first);
        }
    }
    return list;
}

}  // namespace talveron::engine
