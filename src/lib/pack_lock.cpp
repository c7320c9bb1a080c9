#include "lib/pack_lock.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lib/instance_dirs.hpp"
#include "lib/os_error.hpp"
#include "platform/file_lock.hpp"
#include "platform/file_system.hpp"

namespace quarn {

namespace {

// The locks this process holds. The system lock belongs to one open of the lock file, so the process keeps
// that open for as long as it holds the pack: a second open here would be refused like another process.
struct HeldLocks {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<FileLock>, std::less<>> by_id;
};

HeldLocks& held() {
    static HeldLocks locks;
    return locks;
}

}  // namespace

Result<void> hold_pack_lock(std::string_view id) {
    auto& locks = held();
    std::lock_guard guard(locks.mutex);
    if (locks.by_id.find(id) != locks.by_id.end()) return {};
    auto path = id_entry(IdFolder::instances_lock, id);
    if (auto err = create_folders(path.parent_path())) return make_error(os_error_text(err));
    auto lock = std::make_unique<FileLock>();
    if (auto err = lock->try_lock(path)) {
        if (err == std::errc::resource_unavailable_try_again) return make_error(kPackBusy);
        return make_error(os_error_text(err));
    }
    locks.by_id.emplace(std::string(id), std::move(lock));
    return {};
}

void release_pack_lock(std::string_view id) {
    auto& locks = held();
    std::lock_guard guard(locks.mutex);
    if (auto it = locks.by_id.find(id); it != locks.by_id.end()) locks.by_id.erase(it);
}

}  // namespace quarn
