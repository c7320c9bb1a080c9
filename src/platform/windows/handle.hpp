/*
 * Holds one Win32 handle exclusively: moves transfer it, and copies are refused.
 */
#pragma once
// An owned Win32 handle, closed on destruction.

#include <windows.h>

#include <utility>

namespace quarn::win {

class Handle {
public:
    Handle() = default;
    // INVALID_HANDLE_VALUE, the value CreateFileW returns on failure, is stored as null, which is
    // the one empty state that bool and reset test.
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            h_ = std::exchange(other.h_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return h_; }
    // Closes the held handle first, so a call that fills the slot leaks nothing.
    HANDLE* out() {
        reset();
        return &h_;
    }
    // The caller then owns the handle and must close it.
    HANDLE release() { return std::exchange(h_, nullptr); }
    explicit operator bool() const { return h_ != nullptr; }
    void reset() {
        if (h_ != nullptr) CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

}  // namespace quarn::win
