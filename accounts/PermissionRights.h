#pragma once

// The permissions the Permissions page shows for each kind of object, in its
// order, each with the catalog rights (RightsEnum bits) that stand for it.

#include <vector>

#include "SecurityCatalog.h"

struct CPermissionRight {
    LPCTSTR pszName;  // as the check box reads
    long lRights;     // held when any of these bits is; granted as all of them
};

// The database's permissions, or a table's.
const std::vector<CPermissionRight>& PermissionRightsOf(const CSecuredObject& object);

// The right that lets an account change an object's permissions and owner.
constexpr long ADMINISTER_RIGHTS = adRightWritePermissions | adRightWriteOwner;
