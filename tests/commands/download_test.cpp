/*
 * Tests the download and remote-config commands. DownloadProgress's percent, speed and eta
 * arithmetic is checked directly. download_file is then run against a loopback HTTP server: an
 * EventLog shell collects the download-progress payloads, and a SteppedClock lets the server fix
 * the instant each piece is stamped with. The Download fixture gives each test its own data
 * folder, server and log, and the tests check destination contents, error texts, path refusals
 * made before any request, and that no temporary file is left in temp. The last tests go through a
 * quarn-ipc child and through fetch_config.
 */
#include "commands/download.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/remote_config.hpp"
#include "data_env.hpp"
#include "ipc_client.hpp"
#include "loopback_server.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::read_file;
using test::write_file;

// A Shell that records only download-progress payloads, in arrival order and under a mutex; exit,
// resource_dir and opener do nothing or answer empty.
struct EventLog : Shell {
    std::mutex mutex;
    std::vector<std::string> payloads;
    void emit(std::string_view event, std::string payload) noexcept override {
        std::lock_guard lock(mutex);
        if (event == "download-progress") payloads.push_back(std::move(payload));
    }
    void exit(int) override {}
    std::filesystem::path resource_dir() const override { return {}; }
    Opener* opener() override { return nullptr; }
};

// Builds the expected payload text with keys in alphabetical order. eta and speed are passed as
// raw JSON text so "null" stays unquoted, and the single active step repeats the overall percent.
// For example, event(100, "1", 25, "200", 400) is 100 of 400 bytes at 200 B/s with 1 s left.
std::string event(std::uint64_t bytes, const char* eta, std::uint32_t percent, const char* speed, std::uint64_t total) {
    return fmt::format(R"({{"bytes":{},"eta":{},"percent":{},"speed":{},"steps":[{{"name":"Загрузка сборки",)"
                       R"("percent":{},"status":"active"}}],"total":{}}})",
                       bytes, eta, percent, speed, percent, total);
}

// Percent is bytes*100/total rounded half away from zero: 1/8 gives 12.5 and then 13, and 199/200
// gives 99.5 and then 100. It may pass 100 (450/400 gives 112.5 and then 113), and UINT64_MAX over
// 1 is expected as the largest 32-bit value.
TEST(DownloadProgress, PercentRoundsHalvesAwayFromZero) {
    struct Row {
        std::uint64_t bytes, total;
        std::uint32_t percent;
    };
    const Row rows[] = {{50, 200, 25}, {1, 3, 33}, {1, 200, 1}, {1, 8, 13}, {199, 200, 100}, {0, 5, 0},
                        {450, 400, 113}, {UINT64_MAX, 1, 4294967295u}};
    for (const auto& row : rows) {
        DownloadProgress p(row.total, Clock::time_point{});
        EXPECT_EQ(p.on_piece(row.bytes, Clock::time_point{})["percent"], row.percent) << row.bytes << "/" << row.total;
    }
}

// Speed is bytes since the last sample over the time since it, in whole bytes per second, and only
// once at least 0.2 s has passed. eta is the bytes still owed over that speed, truncated.
TEST(DownloadProgress, SpeedAndEtaOnlyWhereASamplingIntervalCloses) {
    const Clock::time_point t0{1000s};
    DownloadProgress p(400, t0);
    // within 0.2 s of the start: nothing to say about the rate
    EXPECT_EQ(to_json_text(p.on_piece(10, t0 + 100ms)), event(10, "null", 3, "null", 400));
    // 0.5 s after the start with 100 bytes in all: 200 B/s, 300 left -> 1 s (remainder dropped)
    EXPECT_EQ(to_json_text(p.on_piece(90, t0 + 500ms)), event(100, "1", 25, "200", 400));
    // Only 199 ms after the sample taken at 500 ms, one short of 0.2 s, so speed and eta are null
    // again while bytes and percent advance.
    EXPECT_EQ(to_json_text(p.on_piece(100, t0 + 699ms)), event(200, "null", 50, "null", 400));
    // an interval without new bytes has no speed but still moves the sample
    DownloadProgress idle(400, t0);
    EXPECT_EQ(to_json_text(idle.on_piece(0, t0 + 300ms)), event(0, "null", 0, "null", 400));
    // 100 ms after the sample moved to 300 ms, so still null; measured from the start it would
    // have been 0.4 s.
    EXPECT_EQ(to_json_text(idle.on_piece(1, t0 + 400ms)), event(1, "null", 0, "null", 400));
    // less than a byte a second: speed 0, no eta
    DownloadProgress slow(400, t0);
    // 1 byte in 2 s is 0.5 B/s, truncated to 0, and with a zero speed no eta is given.
    EXPECT_EQ(to_json_text(slow.on_piece(1, t0 + 2s)), event(1, "null", 0, "0", 400));
    // more bytes than announced: eta 0
    DownloadProgress over(100, t0);
    // 150 bytes in 1 s is 150 B/s; the overshoot leaves nothing owed, so eta is 0 and percent is
    // 150.
    EXPECT_EQ(to_json_text(over.on_piece(150, t0 + 1s)), event(150, "0", 150, "150", 100));
}

// A clock the server moves: before each piece it sets the time and waits until the download has read it,
// so each piece arrives alone and is stamped with a known instant.
struct SteppedClock {
    std::mutex mutex;
    std::condition_variable moved;
    // Starts at 1000 s, the t0 the test reads back as the start.
    Clock::time_point now{1000s};
    // Count of clock reads so far, compared by wait_reads.
    int reads = 0;

    // The clock handed to the download: each call counts a read and wakes wait_reads before
    // returning the time last set.
    MonotonicClock fn() {
        return [this] {
            std::lock_guard lock(mutex);
            ++reads;
            moved.notify_all();
            return now;
        };
    }
    // Blocks until the clock has been read count times in all; answers false after 10 s, so a
    // stuck download fails the test instead of hanging.
    bool wait_reads(int count) {
        std::unique_lock lock(mutex);
        return moved.wait_for(lock, 10s, [&] { return reads >= count; });
    }
    void set(Clock::time_point t) {
        std::lock_guard lock(mutex);
        now = t;
    }
};

// dest is the path as the page writes it, and dest_file is the same file as the filesystem names
// it.
struct Download : ::testing::Test {
    test::DataEnv env;
    test::LoopbackServer server;
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    std::string dest = (env.data() / "temp").string() + "\\pack.zip";  // the page joins with `\`
    fs::path dest_file = env.data() / "temp" / "pack.zip";

    // Counts the entries in data/temp, showing that only the expected files remain.
    std::size_t files_in_temp() {
        return std::distance(fs::directory_iterator(env.data() / "temp"), fs::directory_iterator());
    }
};

TEST_F(Download, EmitsProgressForEveryPieceAndAnswersTheDestinationAsPassed) {
    SteppedClock clock;
    const Clock::time_point t0 = clock.now;
    const std::vector<std::pair<std::string, Clock::duration>> pieces = {
        {std::string(100, 'a'), 500ms}, {std::string(100, 'b'), 600ms}, {std::string(200, 'c'), 900ms}};
    server.get("/pack.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(400, "application/zip", [&](size_t offset, size_t, httplib::DataSink& sink) {
            // The provider may be called again with later offsets; only the first call writes, and
            // it writes all 400 bytes.
            if (offset != 0) return true;
            if (!clock.wait_reads(1)) return false;  // the download has created its file
            // The first read was the start time, and each piece costs one more read, so after the
            // n-th piece the count is n+1.
            int reads = 1;
            for (const auto& [bytes, at] : pieces) {
                // Setting the time before writing makes the download stamp this piece with t0 plus
                // its delay.
                clock.set(t0 + at);
                sink.write(bytes.data(), bytes.size());
                if (!clock.wait_reads(++reads)) return false;
            }
            return true;
        });
    });
    server.start();

    // Only this test passes its own clock; the others use download_file and the real one.
    auto answer = download_file_with_clock(log, server.url("/pack.zip"), dest, clock.fn());
    ASSERT_TRUE(answer.has_value()) << answer.error().text;
    EXPECT_EQ(*answer, dest);
    EXPECT_EQ(read_file(dest_file), std::string(100, 'a') + std::string(100, 'b') + std::string(200, 'c'));
    EXPECT_EQ(log->payloads, (std::vector<std::string>{
                                 event(100, "1", 25, "200", 400),        // 100 B in 0.5 s
                                 event(200, "null", 50, "null", 400),    // 0.1 s later
                                 event(400, "0", 100, "750", 400),       // 300 B in the 0.4 s since the sample, none left
                             }));
    // Only pack.zip remains in temp.
    EXPECT_EQ(files_in_temp(), 1u);
}

// With no Content-Length there is no total, so no progress is emitted. The older, longer file is
// replaced whole rather than overwritten in its first bytes, and an empty body leaves an empty
// file.
TEST_F(Download, WithoutALengthNoEventAndTheFileIsComplete) {
    server.get("/chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/zip", [](size_t, httplib::DataSink& sink) {
            sink.write("hello ", 6);
            sink.write("world", 5);
            sink.done();
            return true;
        });
    });
    server.serve("/empty", "");
    server.start();
    write_file(dest_file, "an older, longer file at the destination");
    ASSERT_TRUE(download_file(log, server.url("/chunked"), dest).has_value());
    EXPECT_EQ(read_file(dest_file), "hello world");
    ASSERT_TRUE(download_file(log, server.url("/empty"), dest).has_value());
    EXPECT_EQ(read_file(dest_file), "");
    EXPECT_TRUE(log->payloads.empty());
}

// The temporary name beside it must fit the system's 255-byte limit too, and is never cut inside a character.
TEST_F(Download, ADestinationNameNearTheSystemsLimitStillArrives) {
    server.serve("/f", "bytes");
    server.start();
    fs::create_directories(env.data() / "temp");
    // The first name is 251 + 4 = 255 bytes; the second is 1 + 62 + 2 + 186 + 4 = 255 bytes, with
    // a two-byte UTF-8 character after its first 63 bytes.
    for (const std::string& name : {std::string(251, 'n') + ".zip", std::string("x") + std::string(62, 'a') + "\xD1\x8F" +
                                                                        std::string(186, 'b') + ".zip"}) {
        const std::string page_path = (env.data() / "temp").string() + "\\" + name;
        auto answer = download_file(log, server.url("/f"), page_path);
        ASSERT_TRUE(answer.has_value()) << name.size() << ": " << answer.error().text;
        EXPECT_EQ(read_file(env.data() / "temp" / name), "bytes");
    }
    EXPECT_EQ(files_in_temp(), 2u);  // no temporary file left behind
}

// Each failure leaves the earlier file at the destination and no temporary file.
TEST_F(Download, FailuresLeaveTheDestinationAlone) {
    server.serve("/missing", "not here", "text/plain", 404);
    server.serve("/odd", "odd", "text/plain", 599);
    server.get("/broken", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(400, "application/zip", [](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0) sink.write(std::string(100, 'x').data(), 100);
            return false;  // the connection drops with 300 bytes owed
        });
    });
    server.start();
    write_file(dest_file, "previous");

    EXPECT_EQ(download_file(log, server.url("/missing"), dest).error().text, "HTTP 404 Not Found");
    // 599 has no standard reason phrase, so the text ends in the space before an empty phrase.
    EXPECT_EQ(download_file(log, server.url("/odd"), dest).error().text, "HTTP 599 ");
    // The server announced 400 bytes and stopped after 100; the short body is reported as a
    // decoding error, and the destination keeps its old content.
    EXPECT_EQ(download_file(log, server.url("/broken"), dest).error().text, "error decoding response body");
    EXPECT_EQ(read_file(dest_file), "previous");
    EXPECT_EQ(files_in_temp(), 1u);  // no temporary file left behind
}

TEST_F(Download, RefusesADestinationOutsideTheDataFolderBeforeAnyRequest) {
    server.serve("/f", "x");
    server.start();
    // Refused paths: an absolute path outside the data folder, one that climbs out with ..\..\,
    // the data folder itself, and a relative path. Each is echoed as given.
    for (std::string path : {(env.dir.path() / "evil.zip").string(), env.data().string() + "\\temp\\..\\..\\evil.zip",
                             env.data().string(), std::string("relative\\temp\\x.zip")}) {
        auto answer = download_file(log, server.url("/f"), path);
        ASSERT_FALSE(answer.has_value()) << path;
        EXPECT_EQ(answer.error().text, "path outside the launcher folder: " + path);
    }
    // No request reached the server, so the path check comes before the download.
    EXPECT_EQ(server.request_count("/f"), 0u);
    EXPECT_FALSE(fs::exists(env.dir.path() / "evil.zip"));
}

// A folder that refuses new entries, for root too: mode 0555, and the immutable flag where the process may
// set it (root ignores the mode). `reason` is what the system says to a new entry; empty when neither works.
struct ReadOnlyFolder {
    fs::path path;
    // Descriptor of the folder, kept open so the destructor can clear the flag; -1 when open
    // failed.
    int fd = -1;
    std::string reason;

    // Sets mode 0555, then the immutable flag if ioctl allows it; a failed SETFLAGS is ignored.
    // Creating probe then records the system's message, and reason stays empty if the probe
    // succeeds.
    explicit ReadOnlyFolder(fs::path folder) : path(std::move(folder)) {
        fs::create_directories(path);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        std::error_code ec;
        if (!fs::create_directory(path / "probe", ec)) reason = ec.message();
    }
    // Clears the immutable flag before restoring owner rights, since an immutable folder's mode
    // cannot be changed, so the TempDir can be removed afterwards.
    ~ReadOnlyFolder() {
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
        fs::permissions(path, fs::perms::owner_all);
    }
};

TEST_F(Download, IntoAReadOnlyFolderTheRealReason) {
    server.serve("/pack.zip", "zip");
    server.start();
    ReadOnlyFolder folder(env.data() / "temp" / "locked");
    // Neither the mode nor the flag holds here, for example as root without the right to set the
    // flag.
    if (folder.reason.empty()) GTEST_SKIP() << "no way to make a folder read-only here";
    // The probe must have failed on the lock, not on a missing folder.
    ASSERT_NE(folder.reason, "No such file or directory");
    // the file straight in it, and one whose own folder would have to be made in it first
    for (std::string dest : {folder.path.string() + "\\pack.zip", folder.path.string() + "\\sub\\pack.zip"}) {
        auto answer = download_file(log, server.url("/pack.zip"), dest);
        ASSERT_FALSE(answer.has_value()) << dest;
        // Both answers must equal the probe's message: the system's own reason, whether the file
        // or its subfolder was being made.
        EXPECT_EQ(answer.error().text, folder.reason) << dest;
    }
}

// Through a quarn-ipc child: the answer is the destination as sent, the last progress event covers
// all 1000 bytes, and a missing destPath is refused with an argument error naming the key.
TEST_F(Download, PageViewThroughTheHost) {
    server.serve("/pack.zip", std::string(1000, 'z'));
    server.start();
    test::IpcClient ipc(env.ipc_env());
    auto answer = ipc.call("download_file", {{"url", server.url("/pack.zip")}, {"destPath", dest}});
    EXPECT_EQ(answer["ok"], dest);
    ASSERT_FALSE(ipc.events("download-progress").empty());
    auto last = ipc.events("download-progress").back();
    EXPECT_EQ(last["bytes"], 1000);
    EXPECT_EQ(last["percent"], 100);
    EXPECT_EQ(ipc.call("download_file", {{"url", server.url("/pack.zip")}})["err"],
              "invalid args `destPath` for command `download_file`: command download_file missing required key "
              "destPath");
}

// A repeated key keeps its last value, keys come back sorted and 18446744073709551615 stays exact.
// The query string reaches the server untouched, and an array is accepted at the top level.
TEST(RemoteConfig, AnswersTheParsedDocument) {
    test::LoopbackServer server;
    server.serve("/config.json", R"({"b": 1, "a": [true, null, 1.5, 18446744073709551615], "b": 2})",
                 "application/json");
    server.serve("/array", "[1, \"x\"]", "application/json");
    server.serve("/empty", "", "application/json");
    server.serve("/down", "oops", "text/plain", 500);
    server.serve("/odd", "{}", "application/json", 599);
    server.serve("/deep", test::deeply_nested_json(), "application/json");
    server.start();

    EXPECT_EQ(to_json_text(*fetch_config(server.url("/config.json?_t=123"))),
              R"({"a":[true,null,1.5,18446744073709551615],"b":2})");
    EXPECT_EQ(server.requests().back().path, "/config.json?_t=123");
    EXPECT_EQ(to_json_text(*fetch_config(server.url("/array"))), R"([1,"x"])");
    // An empty body and a too deeply nested one both fail to parse.
    EXPECT_EQ(fetch_config(server.url("/empty")).error().text, "error decoding response body");
    EXPECT_EQ(fetch_config(server.url("/deep")).error().text, "error decoding response body");
    // These errors carry the reason phrase and the URL; an unknown status shows "<unknown status
    // code>", unlike download_file's empty reason.
    EXPECT_EQ(fetch_config(server.url("/down")).error().text,
              "HTTP 500 Internal Server Error " + server.url("/down"));
    EXPECT_EQ(fetch_config(server.url("/odd")).error().text, "HTTP 599 <unknown status code> " + server.url("/odd"));
    // Nothing listens on port 1, so the request is never sent and the error names the URL.
    EXPECT_EQ(fetch_config("http://127.0.0.1:1/x").error().text, "error sending request for url (http://127.0.0.1:1/x)");
}

}  // namespace
}  // namespace quarn
