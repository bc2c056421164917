/*
 * Wraps one prepared SQLite statement of a session and runs it through the session's statement
 * frame. prepareFirstStatement prepares the first statement of some text under the call mutex,
 * with access checks before and after; prepareStatement uses it and refuses text holding a second
 * statement. step opens the frame at the first step of a run and closes it at SQLITE_DONE or an
 * error, while reset, move assignment and the destructor close a run left midway. The session's
 * epoch, recorded when a run begins, lets step notice that the idle limit ended the transaction
 * under it.
 */
#include "talveron/engine/Statement.h"

#include "base/Sqlite.h"
#include "permissions/SessionAccess.h"
#include "sessions/PrepareStatement.h"

namespace talveron::engine {

namespace {

// Whether SQL text holds nothing but blanks and ";" from `position` on.
bool onlySeparatorsFrom(std::string_view sql, std::size_t position) {
    // Comments are not separators: " ; \n" gives true, while " -- end" gives false and is left to
    // SQLite.
    return sql.find_first_not_of(" \t\r\n\f\v;", position) == std::string_view::npos;
}

// A null pointer gives an empty view whatever the size.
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
    SessionCore* core = nullptr;
    bool running = false;     // inside the statement frame: stepped since prepared or reset
    std::uint64_t epoch = 0;  // the session's epoch when this run began
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt;
    // Rows changed by the last run that reached its end; 0 for read-only statements and those the
    // session carried out.
    std::int64_t changes = 0;

    void check(int rc) const {
        if (rc != SQLITE_OK) {
            connection->raise(rc);
        }
    }

    // Leaves the statement frame of a run that did not reach its end.
    void endRun() noexcept {
        // The abandoned run counts as succeeded, so a transaction taken for it commits what the
        // run did so far.
        if (!running) {
            return;
        }
        running = false;
        sqlite3_reset(stmt.get());
        try {
            core->endStatement(true);
        } catch (...) {
            // Only an implicit commit can fail here; SQLite has rolled it back.
        }
    }
};

std::optional<Statement> prepareFirstStatement(SessionCore& core, SessionAccess& access,
                                               const sqlite::Connection& db, std::string_view sql,
                                               std::string_view& rest) {
    const std::lock_guard call(core.callMutex());
    access.beforeStatement();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db.get(), sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    // The Impl owns the statement before check() can throw, so one SQLite returned with a failure
    // is still finalized.
    auto impl = std::make_unique<Statement::Impl>();
    impl->db = db.get();
    impl->connection = &db;
    impl->core = &core;
    impl->stmt.reset(stmt);
    // Failures other than SQLITE_AUTH go to explainFailure with the whole text before the error is
    // raised.
    if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_AUTH) {
        access.explainFailure(sql);
    }
    impl->check(rc);
    // `rest` starts where SQLite stopped: for "SELECT 1; SELECT 2" it is " SELECT 2". It is set
    // even when nothing was prepared.
    rest = tail != nullptr ? sql.substr(static_cast<std::size_t>(tail - sql.data()))
                           : std::string_view();
    if (stmt == nullptr) {
        return std::nullopt;
    }
    // Only the prepared statement's own text is vetted: the input minus `rest`.
    access.vetPrepared(sql.substr(0, sql.size() - rest.size()));
    return Statement(std::move(impl));
}

Statement prepareStatement(SessionCore& core, SessionAccess& access, const sqlite::Connection& db,
                           std::string_view sql) {
    std::string_view rest;
    std::optional<Statement> statement = prepareFirstStatement(core, access, db, sql, rest);
    if (!statement) {
        throw Error(ErrorCode::SqlError, "The SQL text holds no statement.");
    }
    // "SELECT 1; -- done" leaves " -- done", which SQLite prepares to no statement, so it is
    // accepted; a rest that fails to prepare is refused like a second statement.
    if (!onlySeparatorsFrom(rest, 0)) {
        // What follows may still be comments only: let SQLite judge.
        sqlite3_stmt* next = nullptr;
        const int nextRc = sqlite3_prepare_v2(db.get(), rest.data(), static_cast<int>(rest.size()),
                                              &next, nullptr);
        sqlite3_finalize(next);
        if (nextRc != SQLITE_OK || next != nullptr) {
            throw Error(ErrorCode::SqlError,
                        "The SQL text holds more than one statement; run them one at a time.");
        }
    }
    return std::move(*statement);
}

Statement::Statement(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&& other) noexcept {
    // The run being replaced is closed under its own session's mutex before the other Impl is
    // taken.
    if (this != &other && m_impl) {
        const std::lock_guard call(m_impl->core->callMutex());
        m_impl->endRun();
    }
    m_impl = std::move(other.m_impl);
    return *this;
}
Statement::~Statement() {
    if (m_impl) {
        const std::lock_guard call(m_impl->core->callMutex());
        m_impl->endRun();
        m_impl->stmt.reset();
    }
}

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
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the call.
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
    Impl& impl = *m_impl;
    const std::lock_guard call(impl.core->callMutex());
    sqlite3_stmt* stmt = impl.stmt.get();
    // A new run: when the frame carried the statement out itself, the run ends at once with no row
    // and no changes.
    if (!impl.running) {
        const bool toStep = impl.core->beginStatement(stmt);
        impl.running = true;
        impl.epoch = impl.core->epoch();
        if (!toStep) {
            impl.running = false;
            impl.changes = 0;
            impl.core->endStatement(true);
            return false;
        }
    } else if (impl.epoch != impl.core->epoch()) {
        impl.running = false;
        sqlite3_reset(stmt);
        impl.core->endStatement(false);
        throw impl.core->takeEndedError();
    }
    const int rc = impl.core->step(stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    impl.running = false;
    if (rc == SQLITE_DONE) {
        // sqlite3_changes64 reports the connection's last write, so a read-only statement would
        // show an earlier count.
        impl.changes = sqlite3_stmt_readonly(stmt) != 0 ? 0 : sqlite3_changes64(impl.db);
        impl.core->endStatement(true);
        return false;
    }
    sqlite3_reset(stmt);
    // The error is built before endStatement, whose rollback of an implicit transaction would
    // change the autocommit state stopped() reads.
    const Error error = impl.core->failure(rc);
    impl.core->endStatement(false);
    throw error;
}

void Statement::reset() noexcept {
    const std::lock_guard call(m_impl->core->callMutex());
    // endRun resets only a running statement; this reset covers the rest. Bindings stay.
    m_impl->endRun();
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
    // The text is fetched before its byte count, so the count is that of the text form.
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return viewOf(text, sqlite3_column_bytes(stmt, column));
}

std::string_view Statement::columnBlob(int column) const noexcept {
    sqlite3_stmt* stmt = m_impl->stmt.get();
    const void* data = sqlite3_column_blob(stmt, column);
    return viewOf(data, sqlite3_column_bytes(stmt, column));
}

std::optional<std::string> Statement::columnText(int column) const {
    // NULL gives nullopt, told apart from empty text.
    if (columnType(column) == ValueType::Null) {
        return std::nullopt;
    }
    return std::string(columnTextView(column));
}

}  // namespace talveron::engine
