#include "Handle.h"

#include <unordered_set>
#include <utility>

namespace talveron::odbc {

namespace {

// Guarded by the registry's own mutex, which is held only for a look-up and
// never while waiting for a call lock, so that SQLCancel can find a handle
// while another thread runs a call on it.
std::unordered_set<const void*>& liveHandles() {
    static std::unordered_set<const void*> handles;
    return handles;
}

}  // namespace

Handle::Handle(HandleKind kind, CallLock callLock) : m_kind(kind), m_callLock(std::move(callLock)) {
    std::lock_guard lock(registryMutex());
    liveHandles().insert(static_cast<const void*>(this));
}

Handle::~Handle() {
    std::lock_guard lock(registryMutex());
    liveHandles().erase(static_cast<const void*>(this));
}

std::shared_mutex& Handle::registryMutex() {
    static std::shared_mutex mutex;
    return mutex;
}

Handle* Handle::findRegistered(SQLHANDLE handle) noexcept {
    if (handle == nullptr || !liveHandles().contains(handle)) {
        return nullptr;
    }
    return static_cast<Handle*>(handle);
}

HeldHandle::HeldHandle(SQLHANDLE handle, HandleKind kind) {
    // The lock is looked up, then waited for without the registry's mutex;
    // the handle is then looked up again, as it may have been freed (and its
    // address reused) meanwhile. Freeing a handle takes its call lock, so
    // once found again under it, it stays alive for the call.
    {
        const std::shared_lock registry(Handle::registryMutex());
        const Handle* found = Handle::findRegistered(handle);
        if (found == nullptr || found->kind() != kind) {
            return;
        }
        m_lock = found->callLock();
    }
    m_held = std::unique_lock(*m_lock);
    const std::shared_lock registry(Handle::registryMutex());
    Handle* found = Handle::findRegistered(handle);
    if (found == nullptr || found->kind() != kind || found->callLock() != m_lock) {
        m_held.unlock();
        return;
    }
    m_target = found;
}

}  // namespace talveron::odbc
