#include "talveron/engine/Statement.h"

#include "base/Sqlite.h"
#include "permissions/SessionAccess.h"
#include "sessions/PrepareStatement.h"

namespace talveron::engine {

namespace {

// Whether SQL text holds nothing but blanks and ";" from `position` on.
bool onlySeparatorsFrom(std::string_view sql, std::size_t position) {
    return sql.find_first_not_of(" \t\r\n\f\v;", position) == std::string_view::npos;
}

std::string_view viewOf(const void* data, int size) {
    return data == nullptr
               ? std::string_view()
               : std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string_view nameOrEmpty(const char* name) {
    return name == nullptr ? std::string_view() : std::string_view(name);
}

}  // namespace

struct Statement::Impl {
    struct Finalizer {
        void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
    };
    sqlite3* db = nullptr;
    const sqlite::Connection* connection = nullptr;
    SessionAccess* access = nullptr;
    bool running = false;  // stepped since it was prepared or reset
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt;
    std::int64_t changes = 0;

    void check(int rc) const {
        if (rc != SQLITE_OK) {
            connection->raise(rc);
        }
    }
};

Statement prepareStatement(SessionAccess& access, const sqlite::Connection& db,
                           std::string_view sql) {
    auto impl = std::make_unique<Statement::Impl>();
    impl->db = db.get();
    impl->connection = &db;
    impl->access = &access;
    access.beforeStatement();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db.get(), sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    impl->stmt.reset(stmt);
    impl->check(rc);
    if (stmt == nullptr) {
        throw Error(ErrorCode::SqlError, "The SQL text holds no statement.");
    }
    const auto used = static_cast<std::size_t>(tail - sql.data());
    if (!onlySeparatorsFrom(sql, used)) {
        // What follows may still be comments only: let SQLite judge.
        sqlite3_stmt* next = nullptr;
        const std::string_view rest = sql.substr(used);
        const int nextRc = sqlite3_prepare_v2(db.get(), rest.data(), static_cast<int>(rest.size()),
                                              &next, nullptr);
        sqlite3_finalize(next);
        if (nextRc != SQLITE_OK || next != nullptr) {
            throw Error(ErrorCode::SqlError,
                        "The SQL text holds more than one statement; run them one at a time.");
        }
    }
    return Statement(std::move(impl));
}

Statement::Statement(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;
Statement::~Statement() = default;

int Statement::parameterCount() const noexcept {
    return sqlite3_bind_parameter_count(m_impl->stmt.get());
}

void Statement::bindNull(int index) {
    m_impl->check(sqlite3_bind_null(m_impl->stmt.get(), index));
}

void Statement::bind(int index, std::int64_t value) {
    m_impl->check(sqlite3_bind_int64(m_impl->stmt.get(), index, value));
}

void Statement::bind(int index, double value) {
    m_impl->check(sqlite3_bind_double(m_impl->stmt.get(), index, value));
}

void Statement::bind(int index, std::string_view text) {
    m_impl->check(sqlite3_bind_text64(m_impl->stmt.get(), index, text.data(), text.size(),
                                      SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Statement::bindBlob(int index, std::string_view bytes) {
    // A null pointer would bind NULL: an empty blob needs a valid address.
    static constexpr char kEmpty = 0;
    m_impl->check(sqlite3_bind_blob64(m_impl->stmt.get(), index,
                                      bytes.empty() ? &kEmpty : bytes.data(), bytes.size(),
                                      SQLITE_TRANSIENT));
}

void Statement::clearBindings() noexcept {
    sqlite3_clear_bindings(m_impl->stmt.get());
}

bool Statement::step() {
    sqlite3_stmt* stmt = m_impl->stmt.get();
    if (!m_impl->running) {
        m_impl->access->beforeStatement();
        m_impl->running = true;
    }
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    m_impl->running = false;
    if (rc == SQLITE_DONE) {
        m_impl->changes = sqlite3_stmt_readonly(stmt) != 0 ? 0 : sqlite3_changes64(m_impl->db);
        m_impl->access->afterStatement();
        return false;
    }
    const Error error = sqlite::toError(rc, m_impl->db, m_impl->connection->file());
    sqlite3_reset(stmt);
    m_impl->access->afterStatement();
    throw error;
}

void Statement::reset() noexcept {
    m_impl->running = false;
    sqlite3_reset(m_impl->stmt.get());
}

std::int64_t Statement::changes() const noexcept {
    return m_impl->changes;
}

bool Statement::readOnly() const noexcept {
    return sqlite3_stmt_readonly(m_impl->stmt.get()) != 0;
}

int Statement::columnCount() const noexcept {
    return sqlite3_column_count(m_impl->stmt.get());
}

std::string Statement::columnName(int column) const {
    return std::string(nameOrEmpty(sqlite3_column_name(m_impl->stmt.get(), column)));
}

std::string_view Statement::columnDeclaredType(int column) const noexcept {
    return nameOrEmpty(sqlite3_column_decltype(m_impl->stmt.get(), column));
}

std::string_view Statement::columnTable(int column) const noexcept {
    return nameOrEmpty(sqlite3_column_table_name(m_impl->stmt.get(), column));
}

std::string_view Statement::columnOrigin(int column) const noexcept {
    return nameOrEmpty(sqlite3_column_origin_name(m_impl->stmt.get(), column));
}

ValueType Statement::columnType(int column) const noexcept {
    switch (sqlite3_column_type(m_impl->stmt.get(), column)) {
        case SQLITE_INTEGER:
            return ValueType::Integer;
        case SQLITE_FLOAT:
            return ValueType::Real;
        case SQLITE_TEXT:
            return ValueType::Text;
        case SQLITE_BLOB:
            return ValueType::Blob;
        default:
            return ValueType::Null;
    }
}

std::int64_t Statement::columnInteger(int column) const noexcept {
    return sqlite3_column_int64(m_impl->stmt.get(), column);
}

double Statement::columnReal(int column) const noexcept {
    return sqlite3_column_double(m_impl->stmt.get(), column);
}

std::string_view Statement::columnTextView(int column) const noexcept {
    sqlite3_stmt* stmt = m_impl->stmt.get();
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return viewOf(text, sqlite3_column_bytes(stmt, column));
}

std::string_view Statement::columnBlob(int column) const noexcept {
    sqlite3_stmt* stmt = m_impl->stmt.get();
    const void* data = sqlite3_column_blob(stmt, column);
    return viewOf(data, sqlite3_column_bytes(stmt, column));
}

std::optional<std::string> Statement::columnText(int column) const {
    if (columnType(column) == ValueType::Null) {
        return std::nullopt;
    }
    return std::string(columnTextView(column));
}

}  // namespace talveron::engine
