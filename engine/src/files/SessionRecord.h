#pragma once

// The record of one session in a slot of the use registry (UseRegistry.h):
// who the session is, and where it stands with the database's write lock.
// A slot holds, from byte 0, "user\thost\tpid\tmode\tsince" ended by a NUL,
// and from kStateOffset "state\tsince" padded with NULs, so that a change of
// state rewrites only that part, with one write. Times are milliseconds
// since 1970 (UTC). The record of an older version, without times or state,
// reads as a session open since an unknown time that holds nothing.

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "talveron/engine/Database.h"

namespace talveron::engine::registry {

inline constexpr std::size_t kSlotSize = 256;
inline constexpr std::size_t kStateOffset = 192;
inline constexpr std::size_t kStateSize = kSlotSize - kStateOffset;

using StateRecord = std::array<char, kStateSize>;

// The whole slot for a session that has just opened the database and holds
// nothing; a host name too long for the identity part is cut.
std::string slotRecord(std::string_view user, std::string_view host, long pid, bool exclusive,
                       std::chrono::system_clock::time_point since);

// The state part of a slot.
StateRecord stateRecord(WriteLockState state, std::chrono::system_clock::time_point since) noexcept;

// The session a slot records; nullopt for an empty slot, and for one read in
// the middle of a change that does not parse.
std::optional<SessionInfo> parseSlot(std::string_view slot);

}  // namespace talveron::engine::registry
