// The ADOX catalog's changes to the workgroup and the database: users and
// groups appended and deleted, memberships through a user's Groups and a
// group's Users, passwords reset, rights on the database and its tables, and
// owners, each made by the engine for the connection's account, which refuses
// what that account may not do.

#include <gtest/gtest.h>

#include <vector>

#include "SuiteFiles.h"
#include "platform/ado/adox.h"
#include "talveron/engine/Database.h"
#include "talveron/engine/Workgroup.h"

namespace {

using namespace suitefiles;
using talveron::engine::Database;
using talveron::engine::ErrorCode;
using talveron::engine::Permission;
using talveron::engine::SecuredObject;
using talveron::engine::Workgroup;

// Each test starts from a database holding the single table Parts. The table is created by an
// engine session signed in as Admin, so every catalog call below finds an existing table with a
// known owner.
class AdoxSecurity : public SuiteTest {
protected:
    AdoxSecurity() {
        // The engine session is opened directly, not through ADO, and is a temporary that ends
        // with this statement, after the table is created.
        Database::open(m_database, {m_workgroup, "Admin", kAdminPassword})
            .execute("CREATE TABLE Parts (id INTEGER PRIMARY KEY, name TEXT)");
    }

    // The catalog over a connection of `user`.
    _CatalogPtr CatalogAs(const char* user, const char* password) {
        // The connection string names both the database file and the workgroup file, and `user`
        // and `password` are passed separately to Open. EXPECT is used rather than ASSERT, so a
        // failed CreateInstance is recorded but the method still returns.
        _ConnectionPtr connection;
        EXPECT_EQ(connection.CreateInstance(__uuidof(Connection)), S_OK);
        connection->PutProvider("Microsoft.Jet.OLEDB.4.0");
        connection->PutMode(adModeReadWrite);
        const std::string text = "data source='" + m_database.string() +
                                 "';jet oledb:system database='" + m_workgroup.string() + "';";
        connection->Open(text.c_str(), user, password, 0);
        _CatalogPtr catalog;
        EXPECT_EQ(catalog.CreateInstance(__uuidof(Catalog)), S_OK);
        // ActiveConnection is given the open connection as an IDispatch inside a variant, binding
        // the new catalog to that connection's account.
        catalog->PutActiveConnection(_variant_t(static_cast<IDispatch*>(connection)));
        return catalog;
    }
    _CatalogPtr Admin() { return CatalogAs("Admin", kAdminPassword); }
    // Each call opens the workgroup file anew, so checks read what the catalog stored rather than
    // a view held from earlier.
    Workgroup Group() const { return Workgroup::open(m_workgroup, true); }
};

// The count is read again on every pass and items are fetched by index from 0, so the names come
// out in the collection's own order; callers compare against an ordered vector such as {"Users",
// "Clerks"}.
std::vector<std::string> Names(GroupsPtr groups) {
    std::vector<std::string> names;
    for (long i = 0; i < groups->GetCount(); ++i)
        names.push_back(Text(groups->GetItem(_variant_t(i))->GetName()));
    return names;
}

TEST_F(AdoxSecurity, AccountsAndMembershipsChangeInTheWorkgroup) {
    _CatalogPtr catalog = Admin();
    UsersPtr users = catalog->GetUsers();
    GroupsPtr groups = catalog->GetGroups();
    // Counting first lets the check at the next append hold whatever accounts the workgroup
    // already has.
    const long usersBefore = users->GetCount();

    users->Append("Bob", "bob pw");
    groups->Append("Clerks");
    EXPECT_EQ(users->GetCount(), usersBefore + 1) << "a collection shows the workgroup as it is";
    // Bob was appended as "Bob" but authenticates as "bob", so account names match without regard
    // to case.
    EXPECT_NO_THROW(Group().authenticate("bob", "bob pw"));

    // Looking up "BOB" finds the user, and GetName gives back the spelling stored at append,
    // "Bob".
    _UserPtr bob = users->GetItem("BOB");
    EXPECT_EQ(Text(bob->GetName()), "Bob");
    bob->GetGroups()->Append("Clerks");
    // A new user already belongs to Users, and the group appended through his Groups comes after
    // it.
    EXPECT_EQ(Names(bob->GetGroups()), (std::vector<std::string>{"Users", "Clerks"}));
    EXPECT_TRUE(Group().isMember("Bob", "Clerks"));

    groups->GetItem("Clerks")->GetUsers()->Delete("Bob");
    EXPECT_FALSE(Group().isMember("Bob", "Clerks"));
    groups->GetItem("Clerks")->GetUsers()->Append("Bob");
    bob->GetGroups()->Delete("Clerks");
    EXPECT_FALSE(Group().isMember("Bob", "Clerks"));

    users->Delete("Bob");
    // This passes a long index variant, so deletion by position is exercised as well as deletion
    // by name.
    groups->Delete(_variant_t(static_cast<long>(groups->GetCount() - 1)));  // Clerks, the newest
    // An empty stored name means the account is gone from the workgroup file, not only from the
    // collection.
    EXPECT_TRUE(Group().storedName("Bob").empty());
    EXPECT_TRUE(Group().storedName("Clerks").empty());
}

TEST_F(AdoxSecurity, RefusalsCarryTheEnginesNumberAndText) {
    _CatalogPtr admin = Admin();
    _CatalogPtr alice = CatalogAs("Alice", kAlicePassword);
    // Each case pairs a label, used by SCOPED_TRACE so a failure names its case, with an action
    // that captures the two catalogs by reference and the HRESULT it must raise.
    const struct {
        const char* name;
        std::function<void()> action;
        HRESULT expected;
    } cases[] = {
        {"a user of Users adds a user", [&] { alice->GetUsers()->Append("Eve", "x"); },
         ErrorResult(ErrorCode::NoPermission)},
        {"a user of Users joins Admins",
         [&] { alice->GetUsers()->GetItem("Alice")->GetGroups()->Append("Admins"); },
         ErrorResult(ErrorCode::NoPermission)},
        {"a user of Users resets another's password",
         [&] { alice->GetUsers()->GetItem("Admin")->ChangePassword("", "taken"); },
         ErrorResult(ErrorCode::NoPermission)},
        {"the built-in user", [&] { admin->GetUsers()->Delete("Admin"); },
         ErrorResult(ErrorCode::OperationNotAllowed)},
        {"a built-in group", [&] { admin->GetGroups()->Delete("Users"); },
         ErrorResult(ErrorCode::OperationNotAllowed)},
        {"the last member of Admins",
         [&] { admin->GetUsers()->GetItem("Admin")->GetGroups()->Delete("Admins"); },
         ErrorResult(ErrorCode::OperationNotAllowed)},
        {"an account name taken", [&] { admin->GetGroups()->Append("alice"); },
         ErrorResult(ErrorCode::AccountExists)},
        {"a name that is not text", [&] { admin->GetGroups()->Append(_variant_t(7L)); },
         ErrorResult(adErrInvalidArgument)},
        {"no such account", [&] { admin->GetUsers()->Delete("Nobody"); },
         ErrorResult(adErrItemNotFound)},
        {"a user of Users grants rights",
         [&] {
             // Alice is refused even when the grant is on a table for her own account.
             alice->GetUsers()->GetItem("Alice")->SetPermissions("Parts", adPermObjTable,
                                                                 adAccessGrant, adRightDelete);
         },
         ErrorResult(ErrorCode::NoPermission)},
        {"a user of Users takes the database",
         [&] { alice->SetObjectOwner("", adPermObjDatabase, "Alice"); },
         ErrorResult(ErrorCode::NoPermission)},
        {"a right with no permission behind it",
         [&] {
             // Execute has no engine permission to stand for on a table, so ADO's invalid-argument
             // code is expected rather than the engine's refusal.
             admin->GetGroups()->GetItem("Staff")->SetPermissions("Parts", adPermObjTable,
                                                                  adAccessGrant, adRightExecute);
         },
         ErrorResult(adErrInvalidArgument)},
        {"denying",
         [&] {
             // Denying is not offered at all: the expected result is feature-not-available,
             // whatever the caller's rights.
             admin->GetGroups()->GetItem("Staff")->SetPermissions("Parts", adPermObjTable,
                                                                  adAccessDeny, adRightRead);
         },
         ErrorResult(adErrFeatureNotAvailable)},
    };
    // ASSERT_TRUE ends the whole test at the first case that raises nothing, skipping the later
    // cases and the checks after the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ComErrorOf's result is tested for presence and then read for its HRESULT and
        // description.
        const auto error = ComErrorOf(c.action);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Error(), c.expected);
        EXPECT_FALSE(Text(error->Description()).empty());
    }
    // After every refusal the workgroup is unchanged: Admin is still in Admins, Eve was never
    // added, and Admin's password was not reset to "taken".
    EXPECT_TRUE(Group().isMember("Admin", "Admins"));
    EXPECT_TRUE(Group().storedName("Eve").empty());
    EXPECT_NO_THROW(Group().authenticate("Admin", kAdminPassword));
}

TEST_F(AdoxSecurity, AnAdministratorResetsAnotherUsersPassword) {
    // An empty old password is accepted here because an administrator is resetting another user's
    // password.
    Admin()->GetUsers()->GetItem("Alice")->ChangePassword("", "reset pw");
    EXPECT_NO_THROW(Group().authenticate("Alice", "reset pw"));
    // After the reset only the new password signs in, and the old one throws the engine's Error.
    EXPECT_THROW(Group().authenticate("Alice", kAlicePassword), talveron::engine::Error);
}

TEST_F(AdoxSecurity, RightsOnTheDatabaseAndATableAreTheEnginesGrants) {
    _CatalogPtr catalog = Admin();
    _UserPtr alice = catalog->GetUsers()->GetItem("Alice");
    _GroupPtr staff = catalog->GetGroups()->GetItem("Staff");
    const auto parts = SecuredObject::forTable("Parts");
    const auto database = SecuredObject::database();

    // Alice starts with no rights on Parts.
    EXPECT_EQ(alice->GetPermissions("Parts", adPermObjTable), adRightNone);
    alice->SetPermissions("Parts", adPermObjTable, adAccessGrant,
                          static_cast<RightsEnum>(adRightRead | adRightUpdate));
    // Grant adds to what is held: Read|Update followed by WriteDesign reads back as the union of
    // all three.
    alice->SetPermissions("Parts", adPermObjTable, adAccessGrant, adRightWriteDesign);
    EXPECT_EQ(alice->GetPermissions("Parts", adPermObjTable),
              adRightRead | adRightUpdate | adRightWriteDesign);
    // Set replaces instead of adding, so only Insert remains.
    alice->SetPermissions("Parts", adPermObjTable, adAccessSet, adRightInsert);
    EXPECT_EQ(alice->GetPermissions("Parts", adPermObjTable), adRightInsert);

    staff->SetPermissions("", adPermObjDatabase, adAccessGrant,
                          static_cast<RightsEnum>(adRightCreate | adRightWritePermissions));
    EXPECT_EQ(staff->GetPermissions(_variant_t(), adPermObjDatabase),
              adRightCreate | adRightWritePermissions | adRightWriteOwner);

    // What a fresh engine session of the database reads.
    {
        // A new engine session reads the grants from the file, proving the catalog stored them.
        const Database fresh = Database::open(m_database, {m_workgroup, "Admin", kAdminPassword});
        EXPECT_TRUE(fresh.grantedTo(parts, "Alice") == Permission::InsertData);
        EXPECT_TRUE(fresh.grantedTo(database, "Staff") ==
                    (Permission::CreateTables | Permission::Administer));
        // Alice was given no database right in this test, yet inheritedBy reports CreateTables,
        // the right just granted to Staff.
        EXPECT_TRUE(fresh.inheritedBy(database, "Alice").has(Permission::CreateTables));
    }

    // Full on a table reads back as these nine table rights and nothing more.
    staff->SetPermissions("Parts", adPermObjTable, adAccessGrant, adRightFull);
    EXPECT_EQ(staff->GetPermissions("Parts", adPermObjTable),
              adRightRead | adRightUpdate | adRightInsert | adRightDelete | adRightReadDesign |
                  adRightWriteDesign | adRightReference | adRightWritePermissions |
                  adRightWriteOwner);
    // Revoke with None clears every right Staff held on Parts, not none of them.
    staff->SetPermissions("Parts", adPermObjTable, adAccessRevoke, adRightNone);
    EXPECT_EQ(staff->GetPermissions("Parts", adPermObjTable), adRightNone);
}

TEST_F(AdoxSecurity, OwnersOfTheDatabaseAndItsTablesAndTheTableList) {
    _CatalogPtr catalog = Admin();
    // The database is named by an empty string, and both it and Parts start out owned by Admin,
    // who created them.
    EXPECT_EQ(Text(catalog->GetObjectOwner("", adPermObjDatabase)), "Admin");
    EXPECT_EQ(Text(catalog->GetObjectOwner("Parts", adPermObjTable)), "Admin");
    // The owner is given as "alice" and reads back as the stored spelling "Alice".
    catalog->SetObjectOwner("Parts", adPermObjTable, "alice");
    EXPECT_EQ(Text(catalog->GetObjectOwner("Parts", adPermObjTable)), "Alice");
    // Alice's own engine session sees the new owner, so the change reached the file.
    EXPECT_EQ(Database::open(m_database, {m_workgroup, "Alice", kAlicePassword})
                  .ownerOf(SecuredObject::forTable("Parts")),
              "Alice");

    TablesPtr tables = catalog->GetTables();
    // The collection lists exactly one entry, the Parts table created by the fixture.
    ASSERT_EQ(tables->GetCount(), 1);
    EXPECT_EQ(Text(tables->GetItem(_variant_t(0L))->GetName()), "Parts");
    // Lookup by "parts" ignores case, and the type string is "TABLE".
    EXPECT_EQ(Text(tables->GetItem("parts")->GetType()), "TABLE");
    // A missing table raises the engine's ItemNotFound code, whereas a missing account in the
    // refusals test raises ADO's adErrItemNotFound.
    const auto missing = ComErrorOf([&] { catalog->GetObjectOwner("Nowhere", adPermObjTable); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Error(), ErrorResult(ErrorCode::ItemNotFound));
}

}  // namespace
