/*
 * Carries out the generic half of command dispatch: wording replies, turning the page's argument
 * text into a payload, looking up keyed arguments and running the matching table row.
 * dispatch_with finds the row by exact name. A sync row runs through run_guarded and replies at
 * once. An async row moves the request into a spawned task that does the same later. lookup_arg
 * checks an unreadable payload, then a raw one, before looking for the key, so those failures win
 * over a missing key.
 */
#include "lib/dispatch.hpp"

#include <exception>

#include "lib/json_text.hpp"
#include "lib/tasks.hpp"

namespace quarn {

std::string not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

std::string reply_members(const Reply& reply) {
    if (reply.ok) return "\"ok\":" + reply.text;
    // Only an error text is encoded as a JSON string here; a success's text is already JSON and is
    // placed as it is.
    return "\"err\":" + to_json_text(json(reply.text)) + (reply.refused ? ",\"refused\":true" : "");
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view message) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

Payload payload_from_json_text(std::string_view text) {
    Payload payload;
    auto parsed = parse_json_text(text);
    if (parsed) payload.value = std::move(*parsed);
    else payload.unreadable = parsed.error().text;
    return payload;
}

Result<json> lookup_arg(const Request& request, std::string_view key) {
    if (!request.payload.unreadable.empty()) return make_error(request.payload.unreadable);
    if (request.payload.raw)
        return make_error(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                      request.command, key));
    const json& p = request.payload.value;
    // A payload that is not an object, or an object without the key, both fall through to the
    // missing-key text.
    if (p.is_object()) {
        auto it = p.find(key);
        if (it != p.end()) return *it;
    }
    return make_error(fmt::format("command {} missing required key {}", request.command, key));
}

namespace {

// Nothing stray may unwind into the shell's or curl's callbacks: one guard turns it into an answer.
Reply run_guarded(const CommandRow& row, const Request& request) noexcept {
    try {
        return row.handler(request);
    } catch (const std::exception& e) {
        return Reply::failure(e.what());
    } catch (...) {
        return Reply::failure("unexpected failure");
    }
}

}  // namespace

bool dispatch_with(std::span<const CommandRow> table, Request request) {
    const CommandRow* row = nullptr;
    for (const auto& r : table)
        if (r.name == request.command) {
            row = &r;
            break;
        }
    if (row == nullptr) return false;
    if (row->mode == Mode::sync) {
        auto reply = request.reply;
        reply(run_guarded(*row, request));
        return true;
    }
    // The task holds a pointer into the table, so the table must outlive the task; the request is
    // moved in and replied to from the task.
    spawn_task([row, request = std::move(request)]() mutable {
        auto reply = run_guarded(*row, request);
        request.reply(std::move(reply));
    });
    return true;
}

}  // namespace quarn
