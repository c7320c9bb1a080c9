/*
 * Exercises dispatch_with against a small table of test commands, each row giving a name, a sync
 * or async mode, and a lambda that reads named arguments from the payload through run_command and
 * hands them to a body. Answers come back only through the request's reply callback, so call_with
 * blocks on a condition variable until that callback fires, recording the reply and the thread it
 * came on. body_runs counts body calls, letting the tests prove that an argument error answers
 * before any body runs.
 */
#include "lib/dispatch.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quarn {

struct Point {
    std::uint32_t x = 0;
};

// Lets run_command read a Point. A non-object or a missing x is worded with the same helpers the
// built-in readers use, and an x beyond u32 range keeps read_u32's own error, as the
// argument-error table expects.
template <>
struct ArgReader<Point> {
    static Result<Point> read(const json& v) {
        if (!v.is_object()) return make_error(invalid_type_text(v, "struct Point"));
        auto it = v.find("x");
        if (it == v.end()) return make_error(missing_field_text("x"));
        auto x = read_u32(*it);
        if (!x) return std::move(x).error();
        return Point{*x};
    }
};

namespace {

// Atomic because async bodies run on another thread; tests reset it to zero before each call they
// inspect.
std::atomic<int> body_runs{0};

Result<std::string> echo(const std::string& s) {
    ++body_runs;
    return s;
}
Result<std::string> maybe(const std::optional<std::string>& s) {
    ++body_runs;
    return s ? "some:" + *s : std::string("none");
}
Result<std::uint64_t> count_bytes(const std::string&, const std::vector<std::uint8_t>& b) {
    ++body_runs;
    return b.size();
}
Result<void> fails() { return make_error("body failed: \"quoted\""); }
Result<std::uint64_t> point_x(const Point& p) { return p.x; }
Result<std::uint64_t> list_size(const std::vector<std::string>& l) { return l.size(); }

// Each lambda lists its arguments in the order the body takes them, and they are read in that
// order, so for bytes a missing uuid is reported before any fault in fileBytes.
const std::array kTable = {
    CommandRow{"echo", Mode::sync, [](const Request& r) { return run_command(r, echo, Arg<std::string>{"text"}); }},
    CommandRow{"maybe", Mode::sync,
               [](const Request& r) { return run_command(r, maybe, Arg<std::optional<std::string>>{"token"}); }},
    CommandRow{"bytes", Mode::async,
               [](const Request& r) {
                   return run_command(r, count_bytes, Arg<std::string>{"uuid"}, Arg<std::vector<std::uint8_t>>{"fileBytes"});
               }},
    CommandRow{"fails", Mode::sync, [](const Request& r) { return run_command(r, fails); }},
    CommandRow{"point", Mode::sync, [](const Request& r) { return run_command(r, point_x, Arg<Point>{"params"}); }},
    CommandRow{"list", Mode::sync,
               [](const Request& r) { return run_command(r, list_size, Arg<std::vector<std::string>>{"items"}); }},
};

// Dispatches and waits for the one answer, wherever it comes from.
struct Call {
    bool handled = false;
    Reply reply;
    std::thread::id answered_on;
};

// The reply callback captures this frame's locals by reference, and the wait below keeps the frame
// alive until it fires, up to ten seconds. An unhandled name is expected to get no reply, so
// nothing waits for it.
Call call_with(const std::string& name, Payload payload) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    Call out;
    Request req;
    req.command = name;
    req.payload = std::move(payload);
    // Taken under the lock so the waiting thread sees the reply, whichever thread the reply comes
    // from.
    req.reply = [&](Reply r) {
        std::lock_guard lock(m);
        out.reply = std::move(r);
        out.answered_on = std::this_thread::get_id();
        done = true;
        cv.notify_all();
    };
    out.handled = dispatch_with(kTable, std::move(req));
    if (out.handled) {
        std::unique_lock lock(m);
        // The predicate also covers a reply made before the wait began, as a sync command answers
        // inside dispatch_with.
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
        EXPECT_TRUE(done) << name;
    }
    return out;
}

// raw marks the payload as bytes instead of a JSON value; any command reading a keyed argument
// then refuses it.
Call call(const std::string& name, json args, bool raw = false) {
    Payload payload;
    payload.raw = raw;
    payload.value = std::move(args);
    return call_with(name, std::move(payload));
}

TEST(Dispatch, MatchesNamesExactly) {
    EXPECT_TRUE(call("echo", {{"text", "x"}}).handled);
    // Case changes, surrounding blanks, a shorter or longer name and the empty name all miss, so
    // dispatch_with returns false.
    for (const char* name : {"Echo", "echo ", " echo", "ech", "echoo", ""}) EXPECT_FALSE(call(name, {}).handled) << name;
    EXPECT_EQ(not_found_text("Echo"), "Command Echo not found");
}

TEST(Dispatch, AnswersValuesAndBodyErrorsAsJsonOrText) {
    // Keys the command does not ask for are ignored, and a string result is answered as JSON text
    // with its quote escaped.
    auto ok = call("echo", {{"text", "a\"b"}, {"unrelated", 1}});
    EXPECT_TRUE(ok.reply.ok);
    EXPECT_EQ(ok.reply.text, R"("a\"b")");
    // A body error is answered as its plain text, not quoted as JSON.
    auto failed = call("fails", json::array());
    EXPECT_FALSE(failed.reply.ok);
    EXPECT_EQ(failed.reply.text, "body failed: \"quoted\"");
    auto count = call("list", {{"items", {"a", "b"}}});
    EXPECT_EQ(count.reply.text, "2");
}

TEST(Dispatch, WordsArgumentErrorsAndSkipsTheBody) {
    struct Row {
        const char* command;
        json args;
        bool raw;
        const char* error;
    } rows[] = {
        {"echo", json::object(), false, "invalid args `text` for command `echo`: command echo missing required key text"},
        {"echo", json::array({"x"}), false, "invalid args `text` for command `echo`: command echo missing required key text"},
        {"echo", {{"text", 5}}, false, "invalid args `text` for command `echo`: invalid type: integer `5`, expected a string"},
        {"echo", {{"text", nullptr}}, false, "invalid args `text` for command `echo`: invalid type: null, expected a string"},
        {"echo", json::object(), true,
         "invalid args `text` for command `echo`: command echo expected a value for key text but the IPC call used a bytes payload"},
        {"maybe", {{"token", 1}}, false, "invalid args `token` for command `maybe`: invalid type: integer `1`, expected a string"},
        {"maybe", json::object(), true,
         "invalid args `token` for command `maybe`: command maybe expected a value for key token but the IPC call used a bytes payload"},
        // Arguments are read in order: the first failure wins.
        {"bytes", {{"fileBytes", {256}}}, false, "invalid args `uuid` for command `bytes`: command bytes missing required key uuid"},
        {"bytes", {{"uuid", "u"}, {"fileBytes", {1, 256}}}, false,
         "invalid args `fileBytes` for command `bytes`: invalid value: integer `256`, expected u8"},
        {"bytes", {{"uuid", "u"}, {"fileBytes", {-1}}}, false,
         "invalid args `fileBytes` for command `bytes`: invalid value: integer `-1`, expected u8"},
        {"point", {{"params", json::object()}}, false, "invalid args `params` for command `point`: missing field `x`"},
        {"point", {{"params", {{"x", 4294967296}}}}, false,
         "invalid args `params` for command `point`: invalid value: integer `4294967296`, expected u32"},
        {"list", {{"items", "a"}}, false,
         "invalid args `items` for command `list`: invalid type: string \"a\", expected a sequence"},
    };
    // body_runs must stay zero: each of these replies comes from reading arguments, before the
    // body would be called.
    for (const auto& row : rows) {
        body_runs = 0;
        auto c = call(row.command, row.args, row.raw);
        EXPECT_TRUE(c.handled);
        EXPECT_FALSE(c.reply.ok) << row.error;
        EXPECT_EQ(c.reply.text, row.error);
        EXPECT_EQ(body_runs, 0) << row.error;
    }
}

// The window hands over the page's argument text as the page wrote it: text the reader refuses (the page's
// JSON.stringify writes a lone surrogate as an escape) answers with the reader's own message.
TEST(Dispatch, ArgumentTextTheReaderRefusesAnswersWithItsMessage) {
    struct Row {
        const char* command;
        const char* text;
        bool ok;
        const char* answer;
    } rows[] = {
        {"point", R"({"params":{"x":1,"nickname":"\ud800"}})", false,
         "invalid args `params` for command `point`: unexpected end of hex escape at line 1 column 36"},
        {"maybe", R"({"token":"\udc00x"})", false,
         "invalid args `token` for command `maybe`: lone leading surrogate in hex escape at line 1 column 16"},
        {"echo", R"({"text":"\ud83d\ude00"})", true, "\"\xF0\x9F\x98\x80\""},
        {"echo", "", false, "invalid args `text` for command `echo`: EOF while parsing a value at line 1 column 0"},
    };
    // A parse failure of the page's text is worded as an invalid argument for the command's first
    // key, with the parser's line and column; empty text fails the same way, while a valid
    // surrogate pair decodes to its four UTF-8 bytes.
    for (const auto& row : rows) {
        body_runs = 0;
        auto c = call_with(row.command, payload_from_json_text(row.text));
        EXPECT_EQ(c.reply.ok, row.ok) << row.text;
        EXPECT_EQ(c.reply.text, row.answer) << row.text;
        EXPECT_EQ(body_runs, row.ok ? 1 : 0) << row.text;
    }
}

TEST(Dispatch, OptionalStringsTakeAbsentAndNullAsNone) {
    EXPECT_EQ(call("maybe", json::object()).reply.text, R"("none")");
    // null is read as none, not refused as a wrong type the way echo's required string refuses it.
    EXPECT_EQ(call("maybe", {{"token", nullptr}}).reply.text, R"("none")");
    EXPECT_EQ(call("maybe", {{"token", "t"}}).reply.text, R"("some:t")");
}

// A sync command answers on the calling thread inside dispatch_with; an async one answers on
// another thread.
TEST(Dispatch, RunsSyncOnTheCallerAndAsyncInATask) {
    auto sync = call("echo", {{"text", "x"}});
    EXPECT_EQ(sync.answered_on, std::this_thread::get_id());
    auto async = call("bytes", {{"uuid", "u"}, {"fileBytes", {1, 2, 3}}});
    EXPECT_EQ(async.reply.text, "3");
    EXPECT_NE(async.answered_on, std::this_thread::get_id());
}

TEST(Dispatch, AsyncReturnsHandledBeforeReadingArguments) {
    // The answer to a bad async call must come from the task, after dispatch has returned.
    std::mutex m;
    std::condition_variable cv;
    bool returned = false, answered = false, answered_after_return = false;
    std::string text;
    Request req;
    req.command = "bytes";
    req.payload.value = json::object();
    req.reply = [&](Reply r) {
        std::lock_guard lock(m);
        answered_after_return = returned;
        text = r.text;
        answered = true;
        cv.notify_all();
    };
    std::unique_lock lock(m);  // held across dispatch: a reply made inside dispatch_with would deadlock here
    bool handled = dispatch_with(kTable, std::move(req));
    // Set while the lock is still held, so the task's reply, which needs the lock, cannot run
    // before returned is true.
    returned = true;
    // wait_for releases the lock, letting the task's reply run and record that dispatch had
    // already returned.
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return answered; });
    EXPECT_TRUE(handled);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered_after_return);
    EXPECT_EQ(text, "invalid args `uuid` for command `bytes`: command bytes missing required key uuid");
}

}  // namespace
}  // namespace quarn
