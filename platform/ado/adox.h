#pragma once
// ADOX: the Catalog object with its Groups, Users and Tables collections,
// declared as the COM support's import of the type library presents them.
// Collections take an index (VT_I2 or VT_I4, zero-based) or a name (VT_BSTR)
// as Item; Append and Delete take a name (VT_BSTR). Every change is made by
// the engine on behalf of the connection's account and is refused there when
// that account may not make it.

#include "platform/ado/adodb.h"

struct Catalog;  // the class
struct _Catalog;
struct Groups;
struct _Group;
struct Users;
struct _User;
struct Tables;
struct _Table;
COM_DECLARE_UUID(Catalog, "00000602-0000-0010-8000-00AA006D2EA4");
COM_DECLARE_UUID(_Catalog, "00000603-0000-0010-8000-00AA006D2EA4");
COM_DECLARE_UUID(_Group, "00000616-0000-0010-8000-00AA006D2EA4");
COM_DECLARE_UUID(Groups, "00000617-0000-0010-8000-00AA006D2EA4");
COM_DECLARE_UUID(_User, "00000619-0000-0010-8000-00AA006D2EA4");
COM_DECLARE_UUID(Users, "0000061A-0000-0010-8000-00AA006D2EA4");
COM_DECLARE_UUID(_Table, "00000610-0000-0010-8000-00AA006D2EA4");
COM_DECLARE_UUID(Tables, "00000611-0000-0010-8000-00AA006D2EA4");
_COM_SMARTPTR_TYPEDEF(_Catalog, __uuidof(_Catalog));
_COM_SMARTPTR_TYPEDEF(_Group, __uuidof(_Group));
_COM_SMARTPTR_TYPEDEF(Groups, __uuidof(Groups));
_COM_SMARTPTR_TYPEDEF(_User, __uuidof(_User));
_COM_SMARTPTR_TYPEDEF(Users, __uuidof(Users));
_COM_SMARTPTR_TYPEDEF(_Table, __uuidof(_Table));
_COM_SMARTPTR_TYPEDEF(Tables, __uuidof(Tables));

// The kinds of object that permissions and owners are kept for. The
// provider keeps them for the database (its Name is empty) and its tables.
enum ObjectTypeEnum {
    adPermObjProviderSpecific = -1,
    adPermObjTable = 1,
    adPermObjColumn = 2,
    adPermObjDatabase = 3,
    adPermObjProcedure = 4,
    adPermObjView = 5,
};

enum ActionEnum {
    adAccessGrant = 1,   // adds the rights to those held
    adAccessSet = 2,     // the rights become exactly those held
    adAccessDeny = 3,    // not supported by the provider
    adAccessRevoke = 4,  // takes every explicit right away
};

// The rights, and the engine's permissions they stand for. On the database:
// adRightRead is Open/Run, adRightExclusive Open Exclusive, adRightCreate
// Create Tables. On a table: adRightRead Read Data, adRightUpdate Update Data,
// adRightInsert Insert Data, adRightDelete Delete Data, adRightReadDesign Read
// Design, adRightWriteDesign Modify Design. On both, adRightWritePermissions
// (with or without adRightWriteOwner) is Administer, and adRightFull is every
// permission of the object. Other rights are refused (adErrInvalidArgument).
enum RightsEnum {
    adRightNone = 0,
    adRightDrop = 0x00000100,
    adRightExclusive = 0x00000200,
    adRightReadDesign = 0x00000400,
    adRightWriteDesign = 0x00000800,
    adRightWithGrant = 0x00001000,
    adRightReference = 0x00002000,
    adRightCreate = 0x00004000,
    adRightInsert = 0x00008000,
    adRightDelete = 0x00010000,
    adRightReadPermissions = 0x00020000,
    adRightWritePermissions = 0x00040000,
    adRightWriteOwner = 0x00080000,
    adRightMaximumAllowed = 0x02000000,
    adRightFull = 0x10000000,
    adRightExecute = 0x20000000,
    adRightUpdate = 0x40000000,
    adRightRead = static_cast<int>(0x80000000u),
};

enum InheritTypeEnum {
    adInheritNone = 0,
    adInheritObjects = 1,
    adInheritContainers = 2,
    adInheritBoth = 3,
    adInheritNoPropogate = 4,
};

struct _Catalog : IDispatch {
    GroupsPtr GetGroups();
    UsersPtr GetUsers();
    // An open Connection object (VT_DISPATCH), or a connection string (VT_BSTR)
    // from which the catalog opens a connection of its own.
    void PutActiveConnection(const _variant_t& pVal);
    void PutRefActiveConnection(IDispatch* pVal);
    _variant_t GetActiveConnection();
    TablesPtr GetTables();  // the suite's tables, by name
    // The owner of the database (adPermObjDatabase, empty name) or of a table.
    _bstr_t GetObjectOwner(_bstr_t ObjectName, ObjectTypeEnum ObjectType,
                           const _variant_t& ObjectTypeId = _variant_t());
    // Hands the object to another user or group.
    void SetObjectOwner(_bstr_t ObjectName, ObjectTypeEnum ObjectType, _bstr_t UserName,
                        const _variant_t& ObjectTypeId = _variant_t());

    virtual HRESULT get_Groups(Groups** ppvObject) = 0;
    virtual HRESULT get_Users(Users** ppvObject) = 0;
    virtual HRESULT put_ActiveConnection(VARIANT pVal) = 0;
    virtual HRESULT putref_ActiveConnection(IDispatch* pVal) = 0;
    virtual HRESULT get_ActiveConnection(VARIANT* pVal) = 0;
    virtual HRESULT get_Tables(Tables** ppvObject) = 0;
    virtual HRESULT raw_GetObjectOwner(BSTR ObjectName, ObjectTypeEnum ObjectType,
                                       VARIANT ObjectTypeId, BSTR* OwnerName) = 0;
    virtual HRESULT raw_SetObjectOwner(BSTR ObjectName, ObjectTypeEnum ObjectType, BSTR UserName,
                                       VARIANT ObjectTypeId) = 0;
};

// The catalog's groups (Append creates a group, Delete removes one), or a
// user's groups (Append puts the user in a group, Delete takes it out).
struct Groups : IDispatch {
    long GetCount();
    _GroupPtr GetItem(const _variant_t& Item);
    void Append(const _variant_t& Item);
    void Delete(const _variant_t& Item);

    virtual HRESULT get_Count(long* c) = 0;
    virtual HRESULT get_Item(VARIANT Item, _Group** ppvObject) = 0;
    virtual HRESULT raw_Append(VARIANT Item) = 0;
    virtual HRESULT raw_Delete(VARIANT Item) = 0;
};

// The explicit rights of a user or group (`Account`) on an object (`Name`
// empty or missing for the database), and changing them.
template <class Account>
struct AccountPermissions : IDispatch {
    RightsEnum GetPermissions(const _variant_t& Name, ObjectTypeEnum ObjectType,
                              const _variant_t& ObjectTypeId = _variant_t());
    void SetPermissions(_bstr_t Name, ObjectTypeEnum ObjectType, ActionEnum Action,
                        RightsEnum Rights, InheritTypeEnum Inherit = adInheritNone,
                        const _variant_t& ObjectTypeId = _variant_t());

    virtual HRESULT raw_GetPermissions(VARIANT Name, ObjectTypeEnum ObjectType,
                                       VARIANT ObjectTypeId, RightsEnum* Rights) = 0;
    virtual HRESULT raw_SetPermissions(BSTR Name, ObjectTypeEnum ObjectType, ActionEnum Action,
                                       RightsEnum Rights, InheritTypeEnum Inherit,
                                       VARIANT ObjectTypeId) = 0;
};

struct _Group : AccountPermissions<_Group> {
    _bstr_t GetName();
    UsersPtr GetUsers();  // the group's members, in the order they joined it

    virtual HRESULT get_Name(BSTR* pVal) = 0;
    virtual HRESULT get_Users(Users** ppvObject) = 0;
};

// The catalog's users (Append creates a user with a password, Delete removes
// one), or a group's members (Append puts a user in the group, Delete takes
// one out).
struct Users : IDispatch {
    long GetCount();
    _UserPtr GetItem(const _variant_t& Item);
    void Append(const _variant_t& Item, _bstr_t Password = "");
    void Delete(const _variant_t& Item);

    virtual HRESULT get_Count(long* c) = 0;
    virtual HRESULT get_Item(VARIANT Item, _User** ppvObject) = 0;
    virtual HRESULT raw_Append(VARIANT Item, BSTR Password) = 0;
    virtual HRESULT raw_Delete(VARIANT Item) = 0;
};

struct _User : AccountPermissions<_User> {
    _bstr_t GetName();
    GroupsPtr GetGroups();  // the groups the user belongs to
    // With the old password, the user's own change, which the provider checks.
    // With an empty old password for another user, an administrator's reset.
    HRESULT ChangePassword(_bstr_t OldPassword, _bstr_t NewPassword);

    virtual HRESULT get_Name(BSTR* pVal) = 0;
    virtual HRESULT get_Groups(Groups** ppvObject) = 0;
    virtual HRESULT raw_ChangePassword(BSTR OldPassword, BSTR NewPassword) = 0;
};

struct Tables : IDispatch {
    long GetCount();
    _TablePtr GetItem(const _variant_t& Item);

    virtual HRESULT get_Count(long* c) = 0;
    virtual HRESULT get_Item(VARIANT Item, _Table** ppvObject) = 0;
};

struct _Table : IDispatch {
    _bstr_t GetName();
    _bstr_t GetType();  // "TABLE"

    virtual HRESULT get_Name(BSTR* pVal) = 0;
    virtual HRESULT get_Type(BSTR* pVal) = 0;
};

// Wrapper methods.

inline GroupsPtr _Catalog::GetGroups() {
    Groups* result = nullptr;
    ComCheck(get_Groups(&result), this, __uuidof(_Catalog));
    return GroupsPtr(result, false);
}

inline UsersPtr _Catalog::GetUsers() {
    Users* result = nullptr;
    ComCheck(get_Users(&result), this, __uuidof(_Catalog));
    return UsersPtr(result, false);
}

inline void _Catalog::PutActiveConnection(const _variant_t& pVal) {
    ComCheck(put_ActiveConnection(pVal), this, __uuidof(_Catalog));
}

inline void _Catalog::PutRefActiveConnection(IDispatch* pVal) {
    ComCheck(putref_ActiveConnection(pVal), this, __uuidof(_Catalog));
}

inline _variant_t _Catalog::GetActiveConnection() {
    _variant_t result;
    ComCheck(get_ActiveConnection(result.GetAddress()), this, __uuidof(_Catalog));
    return result;
}

inline long Groups::GetCount() {
    long result = 0;
    ComCheck(get_Count(&result), this, __uuidof(Groups));
    return result;
}

inline _GroupPtr Groups::GetItem(const _variant_t& Item) {
    _Group* result = nullptr;
    ComCheck(get_Item(Item, &result), this, __uuidof(Groups));
    return _GroupPtr(result, false);
}

inline _bstr_t _Group::GetName() {
    BSTR result = nullptr;
    ComCheck(get_Name(&result), this, __uuidof(_Group));
    return _bstr_t(result, false);
}

inline UsersPtr _Group::GetUsers() {
    Users* result = nullptr;
    ComCheck(get_Users(&result), this, __uuidof(_Group));
    return UsersPtr(result, false);
}

inline long Users::GetCount() {
    long result = 0;
    ComCheck(get_Count(&result), this, __uuidof(Users));
    return result;
}

inline _UserPtr Users::GetItem(const _variant_t& Item) {
    _User* result = nullptr;
    ComCheck(get_Item(Item, &result), this, __uuidof(Users));
    return _UserPtr(result, false);
}

inline _bstr_t _User::GetName() {
    BSTR result = nullptr;
    ComCheck(get_Name(&result), this, __uuidof(_User));
    return _bstr_t(result, false);
}

inline HRESULT _User::ChangePassword(_bstr_t OldPassword, _bstr_t NewPassword) {
    return ComCheck(raw_ChangePassword(OldPassword, NewPassword), this, __uuidof(_User));
}

inline TablesPtr _Catalog::GetTables() {
    Tables* result = nullptr;
    ComCheck(get_Tables(&result), this, __uuidof(_Catalog));
    return TablesPtr(result, false);
}

inline _bstr_t _Catalog::GetObjectOwner(_bstr_t ObjectName, ObjectTypeEnum ObjectType,
                                        const _variant_t& ObjectTypeId) {
    BSTR result = nullptr;
    ComCheck(raw_GetObjectOwner(ObjectName, ObjectType, ObjectTypeId, &result), this,
             __uuidof(_Catalog));
    return _bstr_t(result, false);
}

inline void _Catalog::SetObjectOwner(_bstr_t ObjectName, ObjectTypeEnum ObjectType,
                                     _bstr_t UserName, const _variant_t& ObjectTypeId) {
    ComCheck(raw_SetObjectOwner(ObjectName, ObjectType, UserName, ObjectTypeId), this,
             __uuidof(_Catalog));
}

inline void Groups::Append(const _variant_t& Item) {
    ComCheck(raw_Append(Item), this, __uuidof(Groups));
}

inline void Groups::Delete(const _variant_t& Item) {
    ComCheck(raw_Delete(Item), this, __uuidof(Groups));
}

inline void Users::Append(const _variant_t& Item, _bstr_t Password) {
    ComCheck(raw_Append(Item, Password), this, __uuidof(Users));
}

inline void Users::Delete(const _variant_t& Item) {
    ComCheck(raw_Delete(Item), this, __uuidof(Users));
}

inline GroupsPtr _User::GetGroups() {
    Groups* result = nullptr;
    ComCheck(get_Groups(&result), this, __uuidof(_User));
    return GroupsPtr(result, false);
}

template <class Account>
RightsEnum AccountPermissions<Account>::GetPermissions(const _variant_t& Name,
                                                       ObjectTypeEnum ObjectType,
                                                       const _variant_t& ObjectTypeId) {
    RightsEnum result = adRightNone;
    ComCheck(raw_GetPermissions(Name, ObjectType, ObjectTypeId, &result), this, __uuidof(Account));
    return result;
}

template <class Account>
void AccountPermissions<Account>::SetPermissions(_bstr_t Name, ObjectTypeEnum ObjectType,
                                                 ActionEnum Action, RightsEnum Rights,
                                                 InheritTypeEnum Inherit,
                                                 const _variant_t& ObjectTypeId) {
    ComCheck(raw_SetPermissions(Name, ObjectType, Action, Rights, Inherit, ObjectTypeId), this,
             __uuidof(Account));
}

inline long Tables::GetCount() {
    long result = 0;
    ComCheck(get_Count(&result), this, __uuidof(Tables));
    return result;
}

inline _TablePtr Tables::GetItem(const _variant_t& Item) {
    _Table* result = nullptr;
    ComCheck(get_Item(Item, &result), this, __uuidof(Tables));
    return _TablePtr(result, false);
}

inline _bstr_t _Table::GetName() {
    BSTR result = nullptr;
    ComCheck(get_Name(&result), this, __uuidof(_Table));
    return _bstr_t(result, false);
}

inline _bstr_t _Table::GetType() {
    BSTR result = nullptr;
    ComCheck(get_Type(&result), this, __uuidof(_Table));
    return _bstr_t(result, false);
}
