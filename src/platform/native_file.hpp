#pragma once
// The system's handle of one open file (a descriptor on Linux, a HANDLE on Windows), owned: closed when the
// holder is reset or destroyed. The file classes of this layer keep their open file in one.

#include <system_error>
#include <utility>

namespace quarn {

class NativeFile {
public:
#ifdef _WIN32
    using Handle = void*;
    static constexpr Handle kNone = nullptr;
#else
    using Handle = int;
    static constexpr Handle kNone = -1;
#endif

    NativeFile() = default;
    ~NativeFile() { (void)close(); }
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;

    Handle get() const { return handle_; }
    bool is_open() const { return handle_ != kNone; }
    // Holds `handle` from now on, closing what it held before.
    void reset(Handle handle) {
        (void)close();
        handle_ = handle;
    }
    // Gives the handle up without closing it.
    Handle release() { return std::exchange(handle_, kNone); }
    // Closes the file (nothing when none is open); the system's error when closing failed.
    std::error_code close();

private:
    Handle handle_ = kNone;
};

}  // namespace quarn
