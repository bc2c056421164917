#include <sqlite3.h>

#include <chrono>

#include "EngineTestSupport.h"

namespace talveron::engine::test {
namespace {

using Names = std::vector<std::string>;

// The set the tests expect the Users group to hold on every new table. Modify Design is not in it,
// so a plain user can read and change rows but cannot alter or drop the table.
constexpr Permissions kTableDefaults = Permission::ReadData | Permission::UpdateData |
                                       Permission::InsertData | Permission::DeleteData |
                                       Permission::ReadDesign;

// Names are passed in varying case, for example "orders" and "Orders", and the tests expect both
// to find the same table.
SecuredObject table(const std::string& name) {
    return SecuredObject::forTable(name);
}

// Admin's database with the table "Orders"; Clerk and Bob are plain users,
// Clerk also in the group "Staff".
class PermissionsTest : public ::testing::Test {
protected:
    // Declared before suite on purpose: members are built in declaration order, and suite is
    // constructed from folder.
    TempFolder folder;
    Suite suite{folder};

    // The users and the group must exist before addMember can link them. Orders is created through
    // an admin session, so Admin owns it and Users receive kTableDefaults on it.
    void SetUp() override {
        suite.workgroup.addUser(suite.admin(), "Clerk", "clerk");
        suite.workgroup.addUser(suite.admin(), "Bob", "bob");
        suite.workgroup.addGroup(suite.admin(), "Staff");
        suite.workgroup.addMember(suite.admin(), "Clerk", "Staff");
        Database db = admin();
        db.execute(
            "CREATE TABLE Orders (id INTEGER PRIMARY KEY, amount REAL);"
            "INSERT INTO Orders (amount) VALUES (10), (20)");
    }

    Database admin() { return Database::open(suite.databasePath, suite.as("Admin")); }
    // Takes options so tests can open Clerk's session with exclusive use.
    Database clerk(OpenOptions options = {}) {
        return Database::open(suite.databasePath, suite.as("Clerk", "clerk"), options);
    }
    Database bob() { return Database::open(suite.databasePath, suite.as("Bob", "bob")); }
};

// The description of the NoPermission error `sql` raises, or a note of what happened instead.
std::string refusal(Database& db, const std::string& sql) {
    // If the statement fails with another code, the result is "no refusal (<code>):
    // <description>". If it runs, the result is "no refusal (ran): ". Either way a search for a
    // permission name fails, and the failure message shows what happened instead.
    std::string description;
    const auto code = errorOf([&] { db.execute(sql); }, description);
    if (code != ErrorCode::NoPermission) {
        return "no refusal (" + (code ? std::to_string(static_cast<int>(*code)) : "ran") +
               "): " + description;
    }
    return description;
}

// Parsing ignores case and treats a slash, a hyphen, a space or no separator alike. "Read" is not
// a full permission name, and the empty string is not a name, so both give InvalidArgument.
TEST(PermissionNames, ParseAnySpellingAndRefuseUnknown) {
    for (const auto& [text, expected] : std::vector<std::pair<std::string, Permission>>{
             {"Open/Run", Permission::OpenRun},
             {"open-run", Permission::OpenRun},
             {"READDATA", Permission::ReadData},
             {"read design", Permission::ReadDesign},
             {"Open Exclusive", Permission::OpenExclusive}}) {
        EXPECT_EQ(parsePermission(text), expected) << text;
    }
    // Every database and table permission has to survive a round trip from its name back to
    // itself.
    for (const Permission each : permissionsIn(kDatabasePermissions | kTablePermissions)) {
        EXPECT_EQ(parsePermission(permissionName(each)), each);
    }
    EXPECT_EQ(errorOf([] { parsePermission("Read"); }), ErrorCode::InvalidArgument);
    EXPECT_EQ(errorOf([] { parsePermission(""); }), ErrorCode::InvalidArgument);
}

TEST_F(PermissionsTest, NewDatabaseAndTableGetTheDefaults) {
    Database db = admin();
    EXPECT_EQ(db.ownerOf(SecuredObject::database()), "Admin");
    EXPECT_EQ(db.ownerOf(table("orders")), "Admin");
    ASSERT_EQ(db.grantsOn(table("Orders")).size(), 1u);
    EXPECT_EQ(db.grantsOn(table("Orders"))[0].account, "Users");
    EXPECT_EQ(db.grantsOn(table("Orders"))[0].permissions, kTableDefaults);
    // The account is written as "clerk" in lower case; lookup is expected to ignore case. Clerk
    // holds only Open/Run on the database.
    EXPECT_EQ(db.effectivePermissions(SecuredObject::database(), "clerk"),
              Permissions(Permission::OpenRun));
    EXPECT_EQ(db.effectivePermissions(table("Orders"), "Clerk"), kTableDefaults);
    // grantedTo counts only grants made to Clerk himself, and inheritedBy counts those reaching
    // him through groups. Here all of kTableDefaults comes through Users, and nothing is granted
    // directly.
    EXPECT_EQ(db.grantedTo(table("Orders"), "Clerk"), Permissions{});
    EXPECT_EQ(db.inheritedBy(table("Orders"), "Clerk"), kTableDefaults);
    // The Admins group holds every table permission, a wider set than kTableDefaults.
    EXPECT_EQ(db.effectivePermissions(table("Orders"), "Admins"), kTablePermissions);
    EXPECT_EQ(db.effectivePermissions(SecuredObject::database(), "Admin"), kDatabasePermissions);
    EXPECT_TRUE(db.mayAdminister(table("Orders")));
    EXPECT_FALSE(clerk().mayAdminister(table("Orders")));
}

TEST_F(PermissionsTest, ClerkIsRefusedWithTheMissingPermissionAndAllowedAfterAGrant) {
    // Removing Delete Data from Users makes the first case below a refusal.
    admin().revoke(table("Orders"), "Users", Permission::DeleteData);
    struct Case {
        std::string sql;
        std::string permission;
        SecuredObject object;
        std::string grantee;  // a grant to this account lets the statement through
    };
    const std::vector<Case> cases{
        {"DELETE FROM Orders WHERE id = 1", "Delete Data", table("Orders"), "Staff"},
        {"CREATE TABLE Mine (x)", "Create Tables", SecuredObject::database(), "Staff"},
        {"DROP TABLE Orders", "Modify Design", table("Orders"), "Clerk"},
    };
    // Each case opens a fresh session, checks the refusal text, grants the permission from a
    // separate admin session, and reruns the statement in the same session. So a grant has to
    // reach a session that is already open. The grantees mix a group (Staff, which Clerk belongs
    // to) and Clerk himself.
    for (const Case& c : cases) {
        Database session = clerk();
        const std::string why = refusal(session, c.sql);
        EXPECT_NE(why.find("'Clerk'"), std::string::npos) << why;
        EXPECT_NE(why.find(c.permission), std::string::npos) << why;
        // A database-level refusal mentions "database"; a table-level one names the table in
        // quotes.
        EXPECT_NE(why.find(c.object.isDatabase() ? "database" : "'Orders'"), std::string::npos)
            << why;
        admin().grant(c.object, c.grantee, parsePermission(c.permission));
        EXPECT_EQ(errorOf([&] { session.execute(c.sql); }), std::nullopt) << c.sql;
    }
    Database db = admin();
    // The loop's last case dropped Orders, and the second created Mine, which belongs to the
    // session that created it.
    EXPECT_EQ(db.tables(), Names{"Mine"}) << "Orders was dropped";
    EXPECT_EQ(db.ownerOf(table("Mine")), "Clerk");
}

TEST_F(PermissionsTest, ReadsAndWritesEachNeedTheirOwnPermission) {
    Database db = admin();
    // Taking every default away from Users leaves Clerk nothing on Orders, because he has no
    // direct grant and Staff has none.
    db.revoke(table("Orders"), "Users", kTableDefaults);
    Database session = clerk();
    for (const auto& [sql, permission] : std::vector<std::pair<std::string, std::string>>{
             {"SELECT amount FROM Orders", "Read Data"},
             {"SELECT count(*) FROM Orders", "Read Data"},
             {"INSERT INTO Orders (amount) VALUES (1)", "Insert Data"},
             {"UPDATE Orders SET amount = 0", "Update Data"},
             {"DELETE FROM Orders", "Delete Data"},
             {"CREATE INDEX o_amount ON Orders (amount)", "Modify Design"},
             {"ALTER TABLE Orders ADD COLUMN note TEXT", "Modify Design"},
             {"PRAGMA table_info(Orders)", "Read Design"},
             {"SELECT * FROM pragma_table_info('Orders')", "Read Design"},
         }) {
        EXPECT_NE(refusal(session, sql).find(permission), std::string::npos) << sql;
    }
    // Without Read Design on Orders the schema itself is closed, and the
    // table is not listed.
    EXPECT_NE(refusal(session, "SELECT name FROM sqlite_schema").find("Read Design"),
              std::string::npos);
    EXPECT_NE(refusal(session, "SELECT * FROM sqlite_master WHERE 0").find("Read Design"),
              std::string::npos);
    // Without Read Design, Orders is left out of Clerk's list but still appears in Admin's.
    EXPECT_EQ(session.tables(), Names{});
    EXPECT_EQ(db.tables(), Names{"Orders"});
}

// Every other way to reach a table's rows or design without the permission.
TEST_F(PermissionsTest, SideDoorsToATableStayClosed) {
    Database db = admin();
    db.execute("CREATE TABLE Public (x); CREATE INDEX orders_amount ON Orders (amount)");
    db.revoke(table("Orders"), "Users", kTableDefaults);
    Database session = clerk();
    for (const char* sql : {
             "INSERT INTO Public SELECT amount FROM Orders",
             "UPDATE Public SET x = (SELECT max(amount) FROM Orders)",
             "SELECT * FROM Public WHERE EXISTS (SELECT 1 FROM Orders WHERE amount > 15)",
             "WITH o AS (SELECT * FROM Orders) SELECT * FROM o",
             "CREATE TEMP VIEW peek AS SELECT * FROM Orders; SELECT * FROM peek",
             "CREATE TEMP TRIGGER t AFTER INSERT ON Public BEGIN DELETE FROM Orders; END;"
             "INSERT INTO Public VALUES (1)",
             "DELETE FROM Orders WHERE 0",
             "SELECT * FROM pragma_index_list('Orders')",
             "PRAGMA index_info(orders_amount)",
             "PRAGMA table_list",
             "PRAGMA integrity_check",
             "SELECT * FROM dbstat",
             "DROP INDEX orders_amount",
             "ANALYZE",
             "REINDEX",
             "VACUUM",
             "VACUUM INTO 'copy.mdb'",
         }) {
        EXPECT_EQ(errorOf([&] { session.execute(sql); }), ErrorCode::NoPermission) << sql;
    }
    // The session's temporary objects are its own.
    session.execute(
        "CREATE TEMP TABLE mine (x); ALTER TABLE mine ADD COLUMN y; CREATE INDEX temp.m ON mine "
        "(x);"
        "INSERT INTO mine VALUES (1, 2); DROP TABLE mine");
    auto own = session.prepare("SELECT count(*) FROM sqlite_temp_master");
    EXPECT_TRUE(own.step());
    // The count is still 2, so none of the refused statements above, including the temporary
    // trigger's DELETE, touched Orders' rows.
    auto count = db.prepare("SELECT count(*) FROM Orders");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnText(0), "2");
}

TEST_F(PermissionsTest, TableCreatedByClerkIsHisToShare) {
    // Clerk needs Create Tables on the database to make Notes at all.
    admin().grant(SecuredObject::database(), "Clerk", Permission::CreateTables);
    // Not seeing the design of other tables does not keep him from designing his own.
    admin().revoke(table("Orders"), "Users", Permission::ReadDesign);
    {
        Database session = clerk();
        // AUTOINCREMENT and UNIQUE make SQLite create sqlite_sequence and an automatic index.
        // Together with the explicit index, the trigger, the ALTER and a drop, these cover the
        // design work on his own table that must not be refused.
        session.execute(
            "CREATE TABLE Notes (id INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT UNIQUE);"
            "CREATE INDEX notes_text ON Notes (text);"
            "CREATE TRIGGER stamp AFTER INSERT ON Notes BEGIN SELECT 1; END;"
            "ALTER TABLE Notes ADD COLUMN day TEXT;"
            "CREATE TABLE Scratch (x); DROP TABLE Scratch;"
            "INSERT INTO Notes (text) VALUES ('mine')");
        // Scratch was dropped and Orders is hidden without Read Design, so only Notes is listed.
        EXPECT_EQ(session.tables(), Names{"Notes"});
        EXPECT_EQ(session.ownerOf(table("Notes")), "Clerk");
        EXPECT_TRUE(session.mayAdminister(table("Notes")));
        // As owner, Clerk may revoke from Users, which removes Bob's inherited Read Data.
        session.revoke(table("Notes"), "Users", Permission::ReadData);
    }
    Database other = bob();
    EXPECT_NE(refusal(other, "SELECT * FROM Notes").find("Read Data"), std::string::npos);
    // Bob cannot grant himself a permission on a table he does not own.
    EXPECT_EQ(errorOf([&] { other.grant(table("Notes"), "Bob", Permission::ReadData); }),
              ErrorCode::NoPermission);
    // Clerk's grant reaches Bob's open session; "bob" in lower case names the same account.
    clerk().grant(table("Notes"), "bob", Permission::ReadData);
    EXPECT_EQ(errorOf([&] { other.execute("SELECT * FROM Notes"); }), std::nullopt);
    EXPECT_EQ(other.grantedTo(table("Notes"), "Bob"), Permissions(Permission::ReadData));

    // Handing ownership to Bob moves the right to administer the table. Clerk loses it, including
    // the right to take ownership back.
    clerk().changeOwner(table("Notes"), "Bob");
    EXPECT_EQ(other.ownerOf(table("Notes")), "Bob");
    EXPECT_TRUE(other.mayAdminister(table("Notes")));
    EXPECT_FALSE(clerk().mayAdminister(table("Notes")));
    EXPECT_EQ(errorOf([&] { clerk().changeOwner(table("Notes"), "Clerk"); }),
              ErrorCode::NoPermission);
}

TEST_F(PermissionsTest, RenameKeepsGrantsAndDropForgetsThem) {
    Database db = admin();
    db.grant(table("Orders"), "Clerk", Permission::ModifyDesign);
    // Grants follow the table through a rename.
    db.execute("ALTER TABLE Orders RENAME TO Sales");
    EXPECT_EQ(db.grantedTo(table("Sales"), "Clerk"), Permissions(Permission::ModifyDesign));
    EXPECT_EQ(db.tables(), Names{"Sales"});

    // Dropping Sales forgets its grants, so the new Sales falls back to the defaults.
    db.execute("DROP TABLE Sales; CREATE TABLE Sales (x)");
    EXPECT_EQ(db.grantedTo(table("Sales"), "Clerk"), Permissions{})
        << "a new table of the same name starts afresh";
    EXPECT_EQ(db.effectivePermissions(table("Sales"), "Clerk"), kTableDefaults);

    // Inside a transaction that rolls back, the table and its rows vanish together.
    db.execute("BEGIN; CREATE TABLE Draft (x); ROLLBACK");
    // ItemNotFound shows that the object's permission record was rolled back together with the
    // table.
    EXPECT_EQ(errorOf([&] { db.ownerOf(table("Draft")); }), ErrorCode::ItemNotFound);
}

TEST_F(PermissionsTest, EngineMetadataIsUnwritableThroughSqlEvenForAdmin) {
    Database db = admin();
    db.execute("CREATE TABLE Log (x)");
    // Names beginning with __talveron_ are reserved in any case, whether they refer to existing
    // tables or new ones, temporary or not. writable_schema is refused too, even to Admin.
    for (const char* sql : {
             "INSERT INTO __talveron_grants VALUES ('orders', 'Clerk', 'clerk', 1023)",
             "UPDATE __talveron_objects SET owner = 'Clerk'",
             "DELETE FROM __TALVERON_GRANTS",
             "DROP TABLE __talveron_objects",
             "ALTER TABLE __talveron_grants RENAME TO g",
             "CREATE INDEX g_idx ON __talveron_grants (account)",
             "CREATE TRIGGER t AFTER INSERT ON __talveron_grants BEGIN SELECT 1; END",
             "CREATE TEMP TABLE __talveron_grants (x)",
             "CREATE VIEW __talveron_view AS SELECT 1",
             "PRAGMA writable_schema = 1",
             "UPDATE __talveron_meta SET value = 'Clerk' WHERE key = 'owner'",
         }) {
        EXPECT_EQ(errorOf([&] { db.execute(sql); }), ErrorCode::NoPermission) << sql;
    }
    // A trigger's body is checked when it fires, whoever fires it.
    db.execute(
        "CREATE TRIGGER sneak AFTER INSERT ON Log BEGIN "
        "UPDATE __talveron_objects SET owner = 'Clerk'; END");
    EXPECT_EQ(errorOf([&] { db.execute("INSERT INTO Log VALUES (1)"); }), ErrorCode::NoPermission);
    // Neither the refused statements nor the trigger changed the recorded owners.
    EXPECT_EQ(db.ownerOf(table("Orders")), "Admin");
    EXPECT_EQ(db.owner(), "Admin");
}

TEST_F(PermissionsTest, SettingsThatOutliveOrCrossTheSessionAreRefusedEvenToAdmin) {
    Database db = admin();
    Database neighbour = admin();
    for (const char* sql : {
             "PRAGMA hard_heap_limit = 100000",
             "PRAGMA soft_heap_limit = 100000",
             "PRAGMA temp_store_directory = '/tmp'",
             "PRAGMA data_store_directory = '/tmp'",
             "PRAGMA synchronous = OFF",
             "PRAGMA journal_size_limit = -1",
             "PRAGMA wal_autocheckpoint = 0",
             "PRAGMA busy_timeout = 0",
             "PRAGMA ignore_check_constraints = 1",
             "PRAGMA trusted_schema = 1",
             "PRAGMA journal_mode = DELETE",
             "PRAGMA locking_mode = EXCLUSIVE",
         }) {
        EXPECT_EQ(errorOf([&] { db.execute(sql); }), ErrorCode::NoPermission) << sql;
    }
    // Reading them is harmless, and the neighbouring session works on.
    db.execute("PRAGMA hard_heap_limit; PRAGMA synchronous; PRAGMA busy_timeout");
    neighbour.execute("CREATE TABLE Big (x); INSERT INTO Big SELECT zeroblob(200000)");
    // Passing a negative value only queries SQLite's process-wide limit, and 0 means no limit is
    // set.
    EXPECT_EQ(sqlite3_hard_heap_limit64(-1), 0);
}

// Code in a trigger or view runs only if both the session's user and the object's owner hold the
// permissions it needs.
TEST_F(PermissionsTest, TriggerActsWithTheRightsOfItsOwnerToo) {
    Database db = admin();
    db.execute("CREATE TABLE Payroll (salary); INSERT INTO Payroll VALUES (100)");
    db.revoke(table("Payroll"), "Users", kTableDefaults);
    // Clerk may see how Payroll is built, not its rows.
    db.grant(table("Payroll"), "Clerk", Permission::ReadDesign);
    db.grant(SecuredObject::database(), "Clerk", Permission::CreateTables);
    {
        Database session = clerk();
        // Read Design on Payroll is enough for Clerk to define a view and a trigger that refer to
        // it.
        session.execute(
            "CREATE TABLE Inbox (x);"
            "CREATE TRIGGER wipe AFTER INSERT ON Inbox BEGIN DELETE FROM Payroll; END;"
            "CREATE VIEW Salaries AS SELECT salary FROM Payroll");
        // Reading through his own view does not lend Clerk Admin's rights.
        EXPECT_NE(refusal(session, "SELECT * FROM Salaries").find("Read Data"), std::string::npos);
    }
    // Admin may delete payroll rows, but Clerk's trigger may not do it for him.
    const std::string why = refusal(db, "INSERT INTO Inbox VALUES (1)");
    EXPECT_NE(why.find("'Clerk', owner of the trigger 'wipe'"), std::string::npos) << why;
    // One row remains, so the refused trigger deleted nothing.
    auto count = db.prepare("SELECT count(*) FROM Payroll");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnText(0), "1");
    // Nor does Admin's reading through Clerk's view lend Clerk Admin's rights.
    EXPECT_NE(refusal(db, "SELECT salary FROM Salaries").find("'Clerk', owner of the view"),
              std::string::npos);
    // Once Clerk, as the view's owner, holds Read Data, Admin can read through the view.
    db.grant(table("Payroll"), "Clerk", Permission::ReadData);
    auto viaView = db.prepare("SELECT salary FROM Salaries");
    ASSERT_TRUE(viaView.step());
    EXPECT_EQ(viaView.columnText(0), "100");
}

TEST_F(PermissionsTest, OpeningNeedsOpenRunAndExclusiveUseOpenExclusive) {
    admin().revoke(SecuredObject::database(), "Users", Permission::OpenRun);
    std::string why;
    EXPECT_EQ(errorOf([&] { clerk(); }, why), ErrorCode::NoPermission);
    EXPECT_NE(why.find("'Clerk' has no Open/Run permission"), std::string::npos) << why;
    // A refused open leaves no registered session behind.
    EXPECT_EQ(sessionsOf(suite.databasePath), Names{}) << "a refused log-in is not registered";

    // Clerk gets in through Staff; Bob, who is not a member, stays refused.
    admin().grant(SecuredObject::database(), "Staff", Permission::OpenRun);
    EXPECT_EQ(errorOf([&] { clerk(); }), std::nullopt);
    EXPECT_EQ(errorOf([&] { bob(); }), ErrorCode::NoPermission);
    // Exclusive opening needs Open Exclusive as well as Open/Run.
    EXPECT_EQ(errorOf([&] { clerk({.exclusive = true}); }, why), ErrorCode::NoPermission);
    EXPECT_NE(why.find("Open Exclusive"), std::string::npos) << why;
    admin().grant(SecuredObject::database(), "Clerk", Permission::OpenExclusive);
    EXPECT_EQ(errorOf([&] { clerk({.exclusive = true}); }), std::nullopt);
}

TEST_F(PermissionsTest, ChangesByAnotherSessionApplyToOpenSessionsAndPreparedStatements) {
    Database session = clerk();
    // A file last changed long ago is taken as unchanged while its stamp stays the same.
    fs::last_write_time(suite.databasePath,
                        fs::last_write_time(suite.databasePath) - std::chrono::hours(1));
    auto select = session.prepare("SELECT amount FROM Orders");
    ASSERT_TRUE(select.step());
    // After reset, the statement is already prepared; stepping it again after the revoke must
    // still be refused, so permissions are checked at step time as well as at prepare.
    select.reset();
    admin().revoke(table("Orders"), "Users", Permission::ReadData);
    EXPECT_EQ(errorOf([&] { select.step(); }), ErrorCode::NoPermission);
    EXPECT_EQ(errorOf([&] { session.prepare("SELECT * FROM Orders"); }), ErrorCode::NoPermission);
    // A direct grant to Clerk restores access even though Users still lacks Read Data.
    admin().grant(table("Orders"), "Clerk", Permission::ReadData);
    EXPECT_EQ(errorOf([&] { session.prepare("SELECT * FROM Orders").step(); }), std::nullopt);
}

TEST_F(PermissionsTest, ChangesAreCheckedBeforeTheyAreMade) {
    Database db = admin();
    // Table permissions cannot be granted on the database, and database permissions cannot be
    // granted on a table.
    EXPECT_EQ(errorOf([&] { db.grant(SecuredObject::database(), "Clerk", Permission::ReadData); }),
              ErrorCode::InvalidArgument);
    EXPECT_EQ(errorOf([&] { db.grant(table("Orders"), "Clerk", Permission::CreateTables); }),
              ErrorCode::InvalidArgument);
    // Unknown accounts and missing tables give ItemNotFound, both for grants and for changes of
    // owner.
    EXPECT_EQ(errorOf([&] { db.grant(table("Orders"), "Nobody", Permission::ReadData); }),
              ErrorCode::ItemNotFound);
    EXPECT_EQ(errorOf([&] { db.grant(table("Missing"), "Clerk", Permission::ReadData); }),
              ErrorCode::ItemNotFound);
    EXPECT_EQ(errorOf([&] { db.changeOwner(table("Orders"), "Nobody"); }), ErrorCode::ItemNotFound);
    Database readOnly = Database::open(suite.databasePath, suite.as("Admin"), {.readOnly = true});
    // A session opened read-only gets ReadOnly even when the user is the owner.
    EXPECT_EQ(errorOf([&] { readOnly.grant(table("Orders"), "Clerk", Permission::ReadData); }),
              ErrorCode::ReadOnly);
    // The single default grant on Orders is still the only one, so none of the refused calls left
    // a partial change.
    EXPECT_EQ(db.grantsOn(table("Orders")).size(), 1u) << "nothing was changed";
}

TEST_F(PermissionsTest, DatabaseOwnerHoldsEverythingAndCanHandItOn) {
    Database db = admin();
    // Once Clerk owns the database, he holds every table permission on Orders, which Admin still
    // owns.
    db.changeOwner(SecuredObject::database(), "Clerk");
    EXPECT_EQ(db.owner(), "Clerk");
    Database session = clerk();
    EXPECT_EQ(session.effectivePermissions(table("Orders"), "Clerk"), kTablePermissions);
    EXPECT_EQ(errorOf([&] { session.execute("DROP TABLE Orders"); }), std::nullopt);
}

TEST_F(PermissionsTest, PermissionsSurviveCompaction) {
    {
        Database db = admin();
        db.grant(table("Orders"), "Clerk", Permission::ModifyDesign);
        // Users lose Open/Run and only Staff gets it, so after compaction Bob must be refused and
        // Clerk let in.
        db.revoke(SecuredObject::database(), "Users", Permission::OpenRun);
        db.grant(SecuredObject::database(), "Staff", Permission::OpenRun);
        db.changeOwner(table("Orders"), "Bob");
    }
    const fs::path copy = folder / "copy.mdb";
    // The copy is made through the engine as Admin; every check below reads the copy, not the
    // original.
    compact(suite.databasePath, copy, Locale{}.toString(), 0, suite.as("Admin"));

    Database compacted = Database::open(copy, suite.as("Admin"));
    EXPECT_EQ(compacted.grantedTo(table("Orders"), "Clerk"), Permissions(Permission::ModifyDesign));
    EXPECT_EQ(compacted.ownerOf(table("Orders")), "Bob");
    // After the revoke, Users holds no explicit permission on the database.
    EXPECT_EQ(compacted.grantedTo(SecuredObject::database(), "Users"), Permissions{});
    EXPECT_EQ(errorOf([&] { Database::open(copy, suite.as("Bob", "bob")); }),
              ErrorCode::NoPermission);
    EXPECT_EQ(errorOf([&] { Database::open(copy, suite.as("Clerk", "clerk")); }), std::nullopt);
}

// A database written before permissions existed has no permission tables.
TEST_F(PermissionsTest, DatabaseWithoutPermissionDataReadsAsTheDefaults) {
    {
        // A raw SQLite connection gets around the engine's refusals and drops the permission
        // tables, leaving a file as it was before permissions existed.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(suite.databasePath.c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw,
                               "DROP TABLE __talveron_objects; DROP TABLE __talveron_grants;"
                               "CREATE TABLE Old (x)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    {
        // The session is read-only, so it has to answer from the defaults without writing any
        // permission data.
        Database session =
            Database::open(suite.databasePath, suite.as("Clerk", "clerk"), {.readOnly = true});
        EXPECT_EQ(session.effectivePermissions(table("Old"), "Clerk"), kTableDefaults);
        // Orders still reads as owned by Admin after the objects table is gone.
        EXPECT_EQ(session.ownerOf(table("Orders")), "Admin");
        EXPECT_EQ(session.tables(), (Names{"Old", "Orders"}));
        // Old gets the defaults, and they lack Modify Design, so Clerk cannot drop it.
        EXPECT_NE(refusal(session, "DROP TABLE Old").find("Modify Design"), std::string::npos);
    }
    Database db = admin();
    // A grant on this file has to work again, and it changes only Clerk's rights on Old;
    // everything else keeps the defaults.
    db.grant(table("Old"), "Clerk", Permission::ModifyDesign);
    EXPECT_EQ(db.effectivePermissions(table("Orders"), "Bob"), kTableDefaults);
    EXPECT_EQ(db.effectivePermissions(table("Old"), "Clerk"),
              kTableDefaults | Permission::ModifyDesign);
    EXPECT_EQ(db.effectivePermissions(SecuredObject::database(), "Bob"),
              Permissions(Permission::OpenRun));
}

}  // namespace
}  // namespace talveron::engine::test
