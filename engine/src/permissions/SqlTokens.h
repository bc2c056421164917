#pragma once

// A tokenizer for the little of SQL text the permission checks read
// themselves, where SQLite's authorizer is not told enough: the new name of
// ALTER TABLE ... RENAME TO, the query of CREATE VIEW, and the object names
// of a statement that SQLite refused before it asked the authorizer.
// It knows SQLite's quoting ("x", [x], `x`, 'x') and comments; nothing more.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talveron::engine::sqltext {

struct Token {
    enum class Kind { Word, QuotedName, String, Other };
    Kind kind = Kind::Other;
    std::string value;                        // a name unquoted; a word as written
    std::size_t offset = 0;                   // where the token starts in the text
    bool is(std::string_view keyword) const;  // a word, compared without case
    bool isName() const noexcept { return kind == Kind::Word || kind == Kind::QuotedName; }
};

// The tokens of the first statement of `sql` (up to its ";"; a CREATE
// TRIGGER up to the END that closes its body).
std::vector<Token> firstStatement(std::string_view sql);

// The new name of "ALTER TABLE t RENAME TO name"; nullopt for any other statement.
std::optional<std::string> renameTarget(const std::vector<Token>& tokens);

// Where the query of "CREATE [TEMP] VIEW v [(columns)] AS query" starts in
// the text; nullopt for any other statement.
std::optional<std::size_t> viewQueryOffset(const std::vector<Token>& tokens);

}  // namespace talveron::engine::sqltext
