/*
 * Serves requests as JSON lines: run_ipc_host reads `in` one line at a time, serve turns each line
 * into a Request and hands it to dispatch_command, and HeadlessShell writes answers, events and
 * opener requests to `out` as whole lines. A request's `args` value is cut out of the line and
 * read on its own, and the rest of the line is read as the envelope with `null` in its place.
 * Answers go through a reply closure that holds the shell, so commands running as tasks can answer
 * from other threads. Both writing and exiting hold the shell's mutex, so no line is cut.
 */
#include "app/headless_shell.hpp"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/command_table.hpp"
#include "commands/download.hpp"
#include "lib/base64.hpp"
#include "lib/json_text.hpp"
#include "lib/resource_folder.hpp"
#include "lib/tasks.hpp"
#include "platform/environment.hpp"
#include "platform/path_text.hpp"

namespace quarn {

namespace {
constexpr const char* kCmdNotString = "request field `cmd` must be a string";
constexpr const char* kExitNotBoolean = "request field `exit` must be a boolean";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the value of the request's last `args` member lies in the line, found by its brackets and strings
// alone: its nesting may go beyond the reader's limit, and like the window's bridge the host reads the
// arguments on their own. None when the line is no object of members or has no `args`.
std::optional<std::pair<std::size_t, std::size_t>> args_span(std::string_view line) {
    // Worked case: `{"args":[1,2]}` gives the span 8..13, the text `[1,2]`.
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < line.size() && is_blank(line[i])) ++i;
    };
    auto at = [&](char c) { return i < line.size() && line[i] == c; };
    // A backslash skips the character after it, so an escaped quote does not end the string.
    auto skip_string = [&] {  // from its opening quote; false when it never closes
        for (++i; i < line.size(); ++i) {
            if (line[i] == '\\') ++i;
            else if (line[i] == '"') break;
        }
        if (i >= line.size()) return false;
        ++i;
        return true;
    };
    std::optional<std::pair<std::size_t, std::size_t>> found;
    blanks();
    if (!at('{')) return std::nullopt;
    ++i;
    for (;;) {
        blanks();
        // An object with no `args` member reaches here with `found` still empty.
        if (at('}')) return found;
        const std::size_t key_from = i;
        if (!at('"') || !skip_string()) return std::nullopt;
        // The key is compared as it is written, quotes included, so an escaped spelling of args
        // does not match.
        const bool is_args = line.substr(key_from, i - key_from) == "\"args\"";
        blanks();
        if (!at(':')) return std::nullopt;
        ++i;
        blanks();
        const std::size_t from = i;
        // Strings are skipped whole, so a bracket or comma inside one never ends the value.
        for (std::size_t depth = 0; i < line.size();) {
            const char c = line[i];
            if (c == '"') {
                if (!skip_string()) return std::nullopt;
                continue;
            }
            if ((c == '}' || c == ']' || c == ',') && depth == 0) break;
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') --depth;
            ++i;
        }
        // A value must be followed by a comma or the closing brace; a stray `]` or the end of the
        // line means the line is not an object of members.
        if (!at(',') && !at('}')) return std::nullopt;
        std::size_t to = i;
        while (to > from && is_blank(line[to - 1])) --to;
        // A later `args` member replaces an earlier one.
        if (is_args) found = {from, to};
        if (at(',')) ++i;
    }
}

}  // namespace

std::optional<std::string> RecordingOpener::open_url(const std::string& url) {
    // Answers no error, so the caller takes the link as opened.
    shell_.emit("opener", to_json_text(json{{"action", "open_url"}, {"target", url}}));
    return std::nullopt;
}

std::optional<std::string> RecordingOpener::show_folder(const std::filesystem::path& folder) {
    shell_.emit("opener", to_json_text(json{{"action", "show_folder"}, {"target", path_to_text(folder)}}));
    return std::nullopt;
}

void HeadlessShell::write_line(const std::string& line) {
    // The lock keeps lines written from task threads whole, and the flush after each line lets the
    // reader see it at once.
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void HeadlessShell::emit(std::string_view event, std::string payload_json) noexcept {
    try {
        // The payload is already JSON text and is inserted without being encoded again.
        write_line("{\"event\":" + to_json_text(json(std::string(event))) + ",\"payload\":" + payload_json + "}");
    } catch (...) {
        // A failed delivery is dropped.
    }
}

void HeadlessShell::exit(int code) {
    {
        // Taking the lock waits for any line being written; _Exit then skips destructors and
        // unfinished tasks.
        std::lock_guard lock(mutex_);
        std::fflush(out_);
    }
    // Tasks may still run: end at once, as closing the window does.
    std::_Exit(code);
}

std::filesystem::path HeadlessShell::resource_dir() const { return resource_folder(); }

void HeadlessShell::answer(const json& id, const Reply& reply) {
    write_line("{\"id\":" + to_json_text(id) + "," + reply_members(reply) + "}");
}

int run_ipc_host(std::FILE* in, std::FILE* out) {
    remove_stale_downloads();
    auto shell = std::make_shared<HeadlessShell>(out);
    std::string line;
    int c;
    auto serve = [&](const std::string& text) {
        // The arguments are read by themselves, as the bridge reads the page's: one nested too deep is the
        // request's error, answered under its id.
        std::optional<Payload> args;
        std::string envelope = text;
        // For example `{"id":1,"args":[1,2]}` becomes the envelope `{"id":1,"args":null}`, and
        // `[1,2]` is read as the payload.
        if (auto span = args_span(text)) {
            args = payload_from_json_text(std::string_view(text).substr(span->first, span->second - span->first));
            envelope = text.substr(0, span->first) + "null" + text.substr(span->second);
        }
        auto parsed = parse_json_text(envelope);
        // A line that does not parse becomes null, which is answered below with an error line that
        // has no id.
        json message = parsed ? std::move(*parsed) : json();
        if (!message.is_object()) {
            shell->write_line("{\"error\":\"not a JSON object\"}");
            return true;
        }
        json id = message.contains("id") ? message["id"] : json(nullptr);
        // A field of the wrong type is that request's error, never the host's end.
        auto exit = message.find("exit");
        if (exit != message.end() && !exit->is_boolean()) {
            shell->answer(id, Reply::failure(kExitNotBoolean));
            return true;
        }
        // Returning false makes the read loop flush and end the process at once, without waiting
        // for tasks.
        if (exit != message.end() && exit->get<bool>()) return false;
        auto cmd = message.find("cmd");
        if (cmd != message.end() && !cmd->is_string()) {
            shell->answer(id, Reply::failure(kCmdNotString));
            return true;
        }
        Request request;
        if (cmd != message.end()) request.command = cmd->get<std::string>();
        request.app = shell;
        // `raw` wins over `args`; Base64 that does not decode gives empty bytes.
        if (auto raw = message.find("raw"); raw != message.end() && raw->is_string()) {
            auto bytes = base64_decode(raw->get<std::string>());
            request.payload.raw = true;
            request.payload.bytes = bytes ? *bytes : std::string();
        } else if (args) {
            request.payload = std::move(*args);
        } else {
            // Only when no `args` span was found: an absent `args` becomes an empty object.
            request.payload.value = message.contains("args") ? message["args"] : json::object();
        }
        // The name is kept because the request is moved into dispatch_command.
        std::string name = request.command;
        // The closure holds the shell, so an answer given after serve returns still has somewhere
        // to go.
        request.reply = [shell, id](Reply reply) { shell->answer(id, reply); };
        if (!dispatch_command(std::move(request))) shell->answer(id, Reply::failure(not_found_text(name)));
        return true;
    };
    // Lines end only at '\n'; a '\r' before it stays in the line, and empty lines are skipped.
    while ((c = std::fgetc(in)) != EOF) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty() && !serve(line)) {
            std::fflush(out);
            std::_Exit(0);
        }
        line.clear();
    }
    // A last line with no newline is still served.
    if (!line.empty() && !serve(line)) std::_Exit(0);
    // Answers from commands still running are written before the host returns 0.
    wait_for_tasks();
    std::fflush(out);
    return 0;
}

}  // namespace quarn
