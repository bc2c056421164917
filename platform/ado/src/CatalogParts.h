#pragma once
// The pieces of the ADOX catalog: the open connection they all work through,
// the account collections, the tables, and the permissions and owners of the
// database and its tables.

#include <memory>
#include <string>
#include <utility>

#include "ConnectionCore.h"
#include "platform/ado/adox.h"
#include "platform/com/comfailure.h"
#include "talveron/engine/Workgroup.h"

namespace ado {

// The open connection behind a catalog and its objects.
class CatalogSession {
public:
    explicit CatalogSession(std::shared_ptr<ConnectionCore> core) : m_core(std::move(core)) {}

    // Raise adErrInvalidConnection once the connection is closed.
    talveron::engine::Database& database() const;
    talveron::engine::Workgroup workgroup(bool readOnly = true) const;
    // The connection's account, proven to the workgroup the first time it acts.
    talveron::engine::Account actor() const;
    // The connection's account as the workgroup stores its name.
    const std::string& userName() const;

private:
    OpenSession& open() const;

    std::shared_ptr<ConnectionCore> m_core;
};

// Runs a method of interface Primary with the catalog's error reporting.
template <class Primary, class Work>
HRESULT CatalogMethod(Work&& work) {
    return ComMethod(__uuidof(Primary), kCatalogSource, std::forward<Work>(work));
}

// A name given as a VARIANT (VT_BSTR); empty for a missing, empty or null one.
std::string OptionalName(const VARIANT& name);

// The collections of the catalog, each holding one reference.
Users* NewCatalogUsers(const CatalogSession& session);
Groups* NewCatalogGroups(const CatalogSession& session);
Tables* NewCatalogTables(const CatalogSession& session);

// The explicit rights of an account on an object, and changing them.
RightsEnum RightsOf(const CatalogSession& session, const std::string& account,
                    const std::string& objectName, ObjectTypeEnum objectType);
void SetRights(const CatalogSession& session, const std::string& account,
               const std::string& objectName, ObjectTypeEnum objectType, ActionEnum action,
               RightsEnum rights, InheritTypeEnum inherit);

// The owner of an object, and handing it to another account.
std::string OwnerOf(const CatalogSession& session, const std::string& objectName,
                    ObjectTypeEnum objectType);
void ChangeOwner(const CatalogSession& session, const std::string& objectName,
                 ObjectTypeEnum objectType, const std::string& newOwner);

}  // namespace ado
