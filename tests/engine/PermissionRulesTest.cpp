// The permission rules that close the roads around the plain checks: names
// the engine keeps for itself, dropping what one owns, hidden designs, and
// the rights of every account a statement passes through.

#include <sqlite3.h>

#include "EngineTestSupport.h"

namespace talveron::engine::test {
namespace {

using Names = std::vector<std::string>;

SecuredObject table(const std::string& name) {
    return SecuredObject::forTable(name);
}

// Admin's database with Payroll, on which "Users" hold nothing, and Orders
// with the defaults; Clerk (a member of "Users") may create tables.
class PermissionRulesTest : public ::testing::Test {
protected:
    TempFolder folder;
    Suite suite{folder};

    void SetUp() override {
        suite.workgroup.addUser(suite.admin(), "Clerk", "clerk");
        suite.workgroup.addUser(suite.admin(), "Bob", "bob");
        Database db = admin();
        db.execute(
            "CREATE TABLE Payroll (EmpNo INTEGER PRIMARY KEY, FullName TEXT, "
            "MonthlySalary REAL, TaxNumber TEXT);"
            "INSERT INTO Payroll VALUES (1, 'Ann Smith', 4200, 'T-1');"
            "CREATE TABLE Orders (id INTEGER PRIMARY KEY, amount REAL);"
            "INSERT INTO Orders (amount) VALUES (10), (20)");
        db.revoke(table("Payroll"), "Users", kTablePermissions);
        db.grant(SecuredObject::database(), "Clerk", Permission::CreateTables);
    }

    Database admin() { return Database::open(suite.databasePath, suite.as("Admin")); }
    Database clerk() { return Database::open(suite.databasePath, suite.as("Clerk", "clerk")); }
    Database bob() { return Database::open(suite.databasePath, suite.as("Bob", "bob")); }
};

// The description of the NoPermission error `sql` raises, or a note of what happened instead.
std::string refusal(Database& db, const std::string& sql) {
    std::string description;
    const auto code = errorOf([&] { db.execute(sql); }, description);
    if (code != ErrorCode::NoPermission) {
        return "no refusal (" + (code ? std::to_string(static_cast<int>(*code)) : "ran") +
               "): " + description;
    }
    return description;
}

// The first column of every row of `sql`, as text.
Names column(Database& db, const std::string& sql) {
    Names values;
    auto select = db.prepare(sql);
    while (select.step()) {
        values.push_back(select.columnText(0).value_or("NULL"));
    }
    return values;
}

TEST_F(PermissionRulesTest, NoObjectComesToBearAReservedNameByAnyRoad) {
    const Names attempts{
        "CREATE TABLE __talveron_stash (x)",
        "CREATE TABLE \"__TALVERON_Stash\" (x)",
        "CREATE TABLE [__Talveron_x] AS SELECT 1",
        "CREATE VIEW __talveron_v AS SELECT 1",
        "CREATE INDEX __talveron_i ON Stash (x)",
        "CREATE TRIGGER `__talveron_t` AFTER INSERT ON Stash BEGIN SELECT 1; END",
        "CREATE VIRTUAL TABLE __talveron_f USING fts5(a)",
        "CREATE VIRTUAL TABLE __TALVERON_r USING rtree(id, x0, x1)",
        "CREATE TEMP TABLE __talveron_tt (x)",
        "CREATE TEMP VIEW __talveron_tv AS SELECT 1",
        "CREATE TEMP TRIGGER __talveron_tr AFTER INSERT ON Stash BEGIN SELECT 1; END",
        "CREATE INDEX temp.__talveron_ti ON Scratch (x)",
        "ALTER TABLE Stash RENAME TO __talveron_stash",
        "ALTER TABLE Stash RENAME TO \"__TALVERON_Stash\"",
        "alter table main.Stash rename to [__talveron_s]",
        "ALTER TABLE Stash /* a comment */ RENAME -- and another\n TO `__talveron_s`",
        "ALTER TABLE \"Stash\" RENAME TO '__talveron_s'",
        "ALTER TABLE Scratch RENAME TO __talveron_scratch",
        "ALTER TABLE temp.Scratch RENAME TO __Talveron_Scratch",
    };
    for (const char* account : {"Clerk", "Admin"}) {
        Database session = std::string(account) == "Admin" ? admin() : clerk();
        session.execute(
            "CREATE TABLE IF NOT EXISTS Stash (x); INSERT INTO Stash VALUES (1);"
            "CREATE TEMP TABLE Scratch (x)");
        for (const std::string& sql : attempts) {
            const std::string why = refusal(session, sql);
            EXPECT_NE(why.find("reserved"), std::string::npos)
                << account << ": " << sql << ": " << why;
        }
        EXPECT_EQ(column(session, "SELECT name FROM sqlite_temp_schema"), Names{"Scratch"});
    }
    Database db = admin();
    EXPECT_EQ(column(db,
                     "SELECT name FROM sqlite_schema WHERE name LIKE '\\_\\_talveron%' "
                     "ESCAPE '\\' ORDER BY name"),
              (Names{"__talveron_grants", "__talveron_meta", "__talveron_objects"}));
    EXPECT_EQ(column(db, "SELECT count(*) FROM Stash"), Names{"2"});
    EXPECT_EQ(db.ownerOf(table("Stash")), "Clerk");
    // An ordinary rename still works.
    clerk().execute("ALTER TABLE Stash RENAME TO Kept");
    EXPECT_EQ(db.ownerOf(table("Kept")), "Clerk");
}

}  // namespace
}  // namespace talveron::engine::test
