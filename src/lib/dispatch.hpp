#pragma once
// The generic half of command dispatch: requests, replies, argument extraction with the page's texts, and
// the table walk. The table itself, which must see every command body, lives in the app.
//
//   {"delete_file", Mode::sync,
//    [](const Request& r) { return run_command(r, delete_file, Arg<std::string>{"path"}); }},
//
// Arguments are taken in the listed order; the first that fails answers
// "invalid args `KEY` for command `NAME`: MESSAGE" and the body does not run.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/result.hpp"
#include "lib/shell.hpp"

namespace quarn {

// One answer to the page: JSON text on success, a plain error text on failure. A failure in which the server
// refused the credentials of the call says so beside its text (the shells mark it "refused").
struct Reply {
    bool ok = false;
    std::string text;
    bool refused = false;

    static Reply success(std::string json_text) { return {true, std::move(json_text)}; }
    static Reply failure(std::string error_text) { return {false, std::move(error_text)}; }
    static Reply from_error(Error error) { return {false, std::move(error.text), error.refused}; }
};

// The members of an answer as the shells send it: `"ok":VALUE`, or `"err":"TEXT"` followed by `,"refused":true`
// for a refusal.
std::string reply_members(const Reply& reply);

struct Payload {
    bool raw = false;        // a raw byte payload: every keyed argument fails
    json value;              // the argument object (any JSON value; only an object holds keys)
    std::string bytes;       // the raw bytes when raw
    std::string unreadable;  // the reader's message for argument text that is no JSON: every keyed argument fails
};

// The page's argument text as a payload. Text the reader refuses (a lone surrogate, which the page's
// JSON.stringify writes as "\ud800") fails every keyed argument with the reader's own message.
Payload payload_from_json_text(std::string_view text);

struct Request {
    std::string command;
    Payload payload;
    AppHandle app;
    std::function<void(Reply)> reply;  // called exactly once
};

enum class Mode { sync, async };

struct CommandRow {
    std::string_view name;
    Mode mode;
    Reply (*handler)(const Request&);
};

// Matches the name exactly (length and bytes). Sync rows run here and reply before returning; async rows
// move the request into a new task before any argument is read. False when no row matches: the shell then
// answers not_found_text().
bool dispatch_with(std::span<const CommandRow> table, Request request);

std::string not_found_text(std::string_view command);  // "Command {} not found"

// ---- argument extraction ----

// Readers for record arguments: specialise with `static Result<T> read(const json&)`.
template <typename T>
struct ArgReader;

template <typename T>
struct Arg {
    const char* key;
    using value_type = T;
};

// The application handle: read from the request, never from the payload; cannot fail.
struct AppArg {
    using value_type = AppHandle;
};

// The argument's value or the full "invalid args" text.
Result<json> lookup_arg(const Request& request, std::string_view key);
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view message);

namespace detail {

template <typename T>
Result<T> read_value(const json& v) {
    if constexpr (std::is_same_v<T, std::string>) return read_string(v);
    else if constexpr (std::is_same_v<T, std::vector<std::string>>) return read_string_list(v);
    else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) return read_byte_list(v);
    else return ArgReader<T>::read(v);
}

template <typename T>
T take(const Request& request, const Arg<T>& spec, std::optional<std::string>& failure) {
    if (failure) return T{};
    auto fail = [&](const std::string& message) {
        failure = invalid_args_text(spec.key, request.command, message);
        return T{};
    };
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (!request.payload.unreadable.empty()) return fail(request.payload.unreadable);
        if (request.payload.raw)
            return fail(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                    request.command, spec.key));
        const json& p = request.payload.value;
        if (!p.is_object()) return T{};
        auto it = p.find(spec.key);
        if (it == p.end() || it->is_null()) return T{};
        auto s = read_string(*it);
        if (!s) return fail(s.error().text);
        return T{std::move(*s)};
    } else {
        auto v = lookup_arg(request, spec.key);
        if (!v) return fail(v.error().text);
        auto r = read_value<T>(*v);
        if (!r) return fail(r.error().text);
        return std::move(*r);
    }
}

inline AppHandle take(const Request& request, const AppArg&, std::optional<std::string>&) { return request.app; }

template <typename T>
std::string reply_json(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) return to_json_text(json(value));
    else if constexpr (std::is_same_v<T, std::optional<std::string>>) return value ? to_json_text(json(*value)) : "null";
    else if constexpr (std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::uint32_t>) return std::to_string(value);
    else if constexpr (std::is_same_v<T, json> || std::is_same_v<T, ordered_json>) return to_json_text(value);
    else return to_json_text(to_json_value(value));  // records: ordered_json to_json_value(const T&)
}

}  // namespace detail

// Takes the arguments in order, runs the body and words its result. The body returns Result<T>.
template <typename Body, typename... Specs>
Reply run_command(const Request& request, Body&& body, const Specs&... specs) {
    std::optional<std::string> failure;
    // A braced list evaluates left to right, so arguments are read in order and stop at the first failure.
    std::tuple<typename Specs::value_type...> values{detail::take(request, specs, failure)...};
    if (failure) return Reply::failure(std::move(*failure));
    auto result = std::apply(std::forward<Body>(body), std::move(values));
    if (!result) return Reply::from_error(result.error());
    if constexpr (std::is_void_v<typename decltype(result)::value_type>) {
        return Reply::success("null");
    } else {
        return Reply::success(detail::reply_json(*result));
    }
}

}  // namespace quarn
