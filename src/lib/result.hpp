#pragma once
// A value or an error text. Mirrors the member names of std::expected so a later move to C++23 is one alias.

#include <string>
#include <utility>
#include <variant>

namespace quarn {

// The error side is its own type, so Result<std::string> stays unambiguous.
struct Error {
    std::string text;
    // The server refused the credentials the request carried (not merely failed to answer): the page may drop
    // what it stored of them.
    bool refused = false;
};

inline Error make_error(std::string text) { return Error{std::move(text)}; }
inline Error make_refusal(std::string text) { return Error{std::move(text), true}; }

template <typename T>
class [[nodiscard]] Result {
public:
    using value_type = T;
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only valid when !has_value(). Returning Error (not its text) keeps `return r.error();` an error
    // even inside a function that returns Result<std::string>.
    const Error& error() const& { return std::get<1>(state_); }
    Error&& error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    using value_type = void;
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool has_value() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return has_value(); }
    void value() const {}
    const Error& error() const { return error_; }

private:
    Error error_;
    bool failed_ = false;
};

}  // namespace quarn
