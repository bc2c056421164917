#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talveron::engine {

// The permissions of the workgroup model. The first four apply to the
// database, the rest to a table; Administer applies to both.
enum class Permission : std::uint32_t {
    OpenRun = 1u << 0,
    OpenExclusive = 1u << 1,
    CreateTables = 1u << 2,
    Administer = 1u << 3,
    ReadData = 1u << 4,
    UpdateData = 1u << 5,
    InsertData = 1u << 6,
    DeleteData = 1u << 7,
    ReadDesign = 1u << 8,
    ModifyDesign = 1u << 9,
    References = 1u << 10,  // declaring foreign keys that reference the table
};

// A set of permissions.
class Permissions {
public:
    constexpr Permissions() = default;
    constexpr Permissions(Permission one) : m_bits(static_cast<std::uint32_t>(one)) {}
    static constexpr Permissions fromBits(std::uint32_t bits) {
        Permissions set;
        set.m_bits = bits;
        return set;
    }

    constexpr std::uint32_t bits() const noexcept { return m_bits; }
    constexpr bool has(Permission one) const noexcept {
        return (m_bits & static_cast<std::uint32_t>(one)) != 0;
    }
    constexpr bool contains(Permissions other) const noexcept {
        return (m_bits & other.m_bits) == other.m_bits;
    }
    constexpr bool empty() const noexcept { return m_bits == 0; }
    constexpr Permissions operator|(Permissions other) const noexcept {
        return fromBits(m_bits | other.m_bits);
    }
    constexpr Permissions operator&(Permissions other) const noexcept {
        return fromBits(m_bits & other.m_bits);
    }
    constexpr Permissions without(Permissions other) const noexcept {
        return fromBits(m_bits & ~other.m_bits);
    }
    constexpr bool operator==(const Permissions&) const = default;

private:
    std::uint32_t m_bits = 0;
};

constexpr Permissions operator|(Permission a, Permission b) {
    return Permissions(a) | Permissions(b);
}

// The permissions that apply to each kind of object.
inline constexpr Permissions kDatabasePermissions =
    Permission::OpenRun | Permission::OpenExclusive | Permission::CreateTables |
    Permission::Administer;
inline constexpr Permissions kTablePermissions = Permission::ReadData | Permission::UpdateData |
                                                 Permission::InsertData | Permission::DeleteData |
                                                 Permission::ReadDesign | Permission::ModifyDesign |
                                                 Permission::References | Permission::Administer;

// The name a person reads ("Open/Run", "Read Data", ...).
std::string_view permissionName(Permission permission);
// The permission of a name, matched without regard to case and with or
// without spaces and "/" ("read data", "ReadData", "open-run"); throws
// Error(InvalidArgument) for an unknown name.
Permission parsePermission(std::string_view name);
// The permissions in a set, in the order of the enumeration.
std::vector<Permission> permissionsIn(Permissions set);

// An object that permissions are held on: the database itself, or one table.
struct SecuredObject {
    enum class Kind { Database, Table };
    Kind kind = Kind::Database;
    std::string table;  // the table's name; empty for the database

    static SecuredObject database() { return {}; }
    static SecuredObject forTable(std::string name) { return {Kind::Table, std::move(name)}; }
    bool isDatabase() const noexcept { return kind == Kind::Database; }
    bool operator==(const SecuredObject&) const = default;
};

// An object that rests on a table and acts or breaks with it: a trigger on
// the table or one whose body names it, a view that reads it (through other
// views too), an index of it.
struct Dependent {
    enum class Kind { Trigger, View, Index };
    Kind kind = Kind::Trigger;
    std::string name;
    std::string owner;  // "" for an index, which is part of its table's design
    bool operator==(const Dependent&) const = default;
};

// Permissions granted explicitly to one account (user or group) on an object.
struct Grant {
    std::string account;  // the stored spelling of the account name
    Permissions permissions;
};

}  // namespace talveron::engine
