#pragma once

// The state behind a Database session, shared by the files that implement it.

#include <filesystem>
#include <memory>

#include "permissions/SessionAccess.h"
#include "sessions/OpenSession.h"
#include "talveron/engine/Database.h"

namespace talveron::engine {

struct Database::Impl {
    std::filesystem::path path;
    OpenedSession session;
    std::unique_ptr<SessionAccess> access;  // the permission checks of the session
    bool readOnly = false;
    bool exclusive = false;
};

}  // namespace talveron::engine
