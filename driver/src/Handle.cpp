#include "Handle.h"

#include <unordered_set>

namespace talveron::odbc {

namespace {

// Guarded by the registry's own mutex, so that SQLCancel can look a handle up
// while another thread holds the driver's lock.
std::unordered_set<const void*>& liveHandles() {
    static std::unordered_set<const void*> handles;
    return handles;
}

}  // namespace

Handle::Handle(HandleKind kind) : m_kind(kind) {
    std::lock_guard lock(registryMutex());
    liveHandles().insert(static_cast<const void*>(this));
}

Handle::~Handle() {
    std::lock_guard lock(registryMutex());
    liveHandles().erase(static_cast<const void*>(this));
}

std::mutex& Handle::registryMutex() {
    static std::mutex mutex;
    return mutex;
}

Handle* Handle::findRegistered(SQLHANDLE handle) noexcept {
    if (handle == nullptr || !liveHandles().contains(handle)) {
        return nullptr;
    }
    return static_cast<Handle*>(handle);
}

Handle* Handle::find(SQLHANDLE handle) noexcept {
    std::lock_guard lock(registryMutex());
    return findRegistered(handle);
}

std::mutex& apiMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace talveron::odbc
