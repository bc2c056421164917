#pragma once

// The thread that ends transactions left holding the write lock idle past
// their session's limit. One per process, running while any session with a
// limit is open and joined when the last one closes, so that no thread
// outlives a library (the ODBC driver) that is unloaded afterwards.

namespace talveron::engine {

class SessionCore;

namespace idlewatch {

void add(SessionCore& session);
void remove(SessionCore& session) noexcept;

}  // namespace idlewatch

}  // namespace talveron::engine
