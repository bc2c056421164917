#pragma once

// The state behind a Database session, shared by the files that implement it.

#include <filesystem>

#include "OpenSession.h"
#include "talveron/engine/Database.h"

namespace talveron::engine {

struct Database::Impl {
    std::filesystem::path path;
    OpenedSession session;
    bool readOnly = false;
    bool exclusive = false;
};

}  // namespace talveron::engine
