#pragma once

// How a database file keeps its journal. On a local file system the engine
// keeps SQLite's write-ahead log while the database is in use, so that
// readers never wait for a writer nor a writer for readers; its two side
// files ("-wal", "-shm") get the database's group and mode like the lock
// file. The last session to close folds the log into the file and returns it
// to the rollback journal, so that a database at rest is one file, which an
// account that may only read can open even in a folder it cannot write. On a
// network file system (NFS, SMB/CIFS and the like), where the log's shared
// memory cannot work between machines, the database keeps the rollback
// journal throughout.

#include <filesystem>
#include <string>

#include "base/Sqlite.h"

namespace talveron::engine::journal {

// How long opening a session waits for another that holds the file for a
// moment (changing its journal mode, or folding the log as it closes).
inline constexpr int kMomentaryLockWaitMs = 5000;

// Whether `folder` lies on a network file system (judged from its statfs
// type), where the write-ahead log must not be used.
bool onNetworkFileSystem(const std::filesystem::path& folder);

// Sets a newly opened connection of the database `file` up: a session that
// may write moves the database to the journal mode its file system needs
// (when no other session stands in the way; the next one tries again).
void prepareConnection(const sqlite::Connection& db, const std::filesystem::path& file,
                       bool writable);

// Called as a session that may write closes: when no other session has the
// database open, folds the log into the file and leaves it in the
// rollback-journal mode, with no side files. Never waits, never fails.
void restOnClose(const sqlite::Connection& db) noexcept;

// Folds every committed change into the database file and empties the log,
// so that the file alone holds the database (before it is copied, swapped
// or replaced). A no-op for a database in the rollback-journal mode.
void checkpoint(const sqlite::Connection& db);

// The side files of the write-ahead log of `file`.
std::filesystem::path logFileOf(const std::filesystem::path& file);
std::filesystem::path sharedMemoryFileOf(const std::filesystem::path& file);

}  // namespace talveron::engine::journal
