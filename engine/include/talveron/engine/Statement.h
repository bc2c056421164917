#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace talveron::engine {

namespace sqlite {
class Connection;
}
class SessionAccess;
class SessionCore;

// The storage class of one value.
enum class ValueType { Null, Integer, Real, Text, Blob };

// A prepared SQL statement of one database session. Parameters are bound by
// their 1-based index; rows are stepped one at a time, so a result is never
// held whole. Column indexes are 0-based. Text is UTF-8.
class Statement {
public:
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    ~Statement();

    int parameterCount() const noexcept;
    void bindNull(int index);
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind(int index, std::string_view text);  // as text
    void bindBlob(int index, std::string_view bytes);
    // Sets every parameter back to NULL.
    void clearBindings() noexcept;

    // Runs the statement up to its next row: true while a row is available.
    // Throws Error; a lock held by another process is waited for up to the
    // session's busy timeout, then reported as InUse.
    bool step();
    // Rewinds the statement so that it can run again; bindings stay.
    void reset() noexcept;
    // Rows changed by the last run of a statement that writes.
    std::int64_t changes() const noexcept;
    bool readOnly() const noexcept;

    int columnCount() const noexcept;
    std::string columnName(int column) const;
    // The type a column was declared with in its table ("" for an expression).
    std::string_view columnDeclaredType(int column) const noexcept;
    // The table and column a result column comes from ("" for an expression).
    std::string_view columnTable(int column) const noexcept;
    std::string_view columnOrigin(int column) const noexcept;

    // The current row's values; the views stay valid until the next step or
    // reset, or until the value is read as another type.
    ValueType columnType(int column) const noexcept;
    std::int64_t columnInteger(int column) const noexcept;
    double columnReal(int column) const noexcept;
    std::string_view columnTextView(int column) const noexcept;
    std::string_view columnBlob(int column) const noexcept;
    std::optional<std::string> columnText(int column) const;  // nullopt for NULL

private:
    friend std::optional<Statement> prepareFirstStatement(SessionCore& core, SessionAccess& access,
                                                          const sqlite::Connection& db,
                                                          std::string_view sql,
                                                          std::string_view& rest);
    struct Impl;
    explicit Statement(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace talveron::engine
