#pragma once

// The database the engine benchmarks run on: a workgroup with Admin and
// Clerk (password "clerk") in a temporary folder, and a database owned by
// Admin with one table Orders (id, amount) of a given number of rows.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "talveron/engine/Database.h"
#include "talveron/engine/Workgroup.h"

class BenchDatabase {
public:
    BenchDatabase(const std::string& name, int rows) : m_rows(rows) {
        namespace engine = talveron::engine;
        std::string pattern =
            (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        m_folder = pattern;
        engine::Workgroup workgroup = engine::Workgroup::create(
            m_folder / "system.mdw", "Bench", engine::HashCost::MinimalForTestsOnly);
        const auto admin = workgroup.authenticate("Admin", "");
        workgroup.addUser(admin, "Clerk", "clerk");
        engine::Database::create(database(), workgroup, admin);
        engine::Database db = engine::Database::open(database(), credentials("Admin"));
        db.execute(
            "CREATE TABLE Orders (id INTEGER PRIMARY KEY, amount REAL);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(rows) + ") INSERT INTO Orders SELECT i, i * 1.5 FROM n");
    }
    BenchDatabase(const BenchDatabase&) = delete;
    BenchDatabase& operator=(const BenchDatabase&) = delete;
    ~BenchDatabase() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::filesystem::path database() const { return m_folder / "bench.mdb"; }
    std::filesystem::path folder() const { return m_folder; }
    talveron::engine::Credentials credentials(const std::string& user) const {
        return {m_folder / "system.mdw", user, user == "Admin" ? "" : "clerk"};
    }
    // The next row id after `id`, round the table.
    std::int64_t nextId(std::int64_t& id) const {
        id = id % m_rows + 1;
        return id;
    }

private:
    std::filesystem::path m_folder;
    int m_rows;
};
