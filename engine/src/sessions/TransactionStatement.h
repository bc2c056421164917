#pragma once

// Tells which SQL statements control transactions. The session carries out
// BEGIN, COMMIT and ROLLBACK itself rather than letting SQLite run them, so
// that a transaction written in SQL follows the same isolation rules as one
// begun through the API; savepoints run inside a transaction that holds the
// write lock.

#include <string_view>

namespace talveron::engine {

enum class TransactionStatementKind {
    None,   // any other statement
    Begin,  // BEGIN [DEFERRED | IMMEDIATE] [TRANSACTION]
    BeginExclusive,
    Commit,              // COMMIT or END [TRANSACTION]
    Rollback,            // ROLLBACK [TRANSACTION] without TO
    Savepoint,           // SAVEPOINT, RELEASE, ROLLBACK ... TO
    Standalone,          // VACUUM, ATTACH, DETACH: SQLite runs them outside any transaction
    TransactionSetting,  // PRAGMA defer_foreign_keys = ...: lasts as long as the transaction
};

// The kind of one SQL statement's text (comments and blanks skipped).
TransactionStatementKind transactionStatementKind(std::string_view sql) noexcept;

}  // namespace talveron::engine
