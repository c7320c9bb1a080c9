#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "launcher/launch/java_runtime.hpp"
#include "platform/sha1.hpp"
#include "loopback_server.hpp"
#include "recording_shell.hpp"
#include "temp_dir.hpp"
#include "platform/java_runtime_layout.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// A runtime file manifest served from loopback, with the files it names.
struct RuntimeMirror {
    test::LoopbackServer server;
    json files = json::object();
    std::map<std::string, std::string> bodies;  // served path -> bytes

    // A file entry whose bytes are served at /objects/<n>. With `cuts`, that many transfers declare the whole
    // length and break off half way.
    void file(const std::string& path, const std::string& bytes, bool executable = false,
              std::optional<std::string> sha1 = std::nullopt, int cuts = 0) {
        std::string served = "/objects/" + std::to_string(bodies.size());
        bodies[served] = bytes;
        if (cuts == 0) {
            server.serve(served, bytes);
        } else {
            auto left = std::make_shared<std::atomic<int>>(cuts);
            server.get(served, [left, bytes](const httplib::Request&, httplib::Response& res) {
                bool cut = left->fetch_sub(1) > 0;
                std::size_t end = cut ? bytes.size() / 2 : bytes.size();
                res.set_content_provider(bytes.size(), "application/octet-stream",
                                         [cut, end, bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                             if (offset >= end) return !cut;
                                             sink.write(bytes.data() + offset, end - offset);
                                             return true;
                                         });
            });
        }
        json raw = {{"url", server.url(served)}, {"size", bytes.size()}};
        raw["sha1"] = sha1.value_or(sha1_hex(bytes));
        files[path] = {{"type", "file"}, {"executable", executable}, {"downloads", {{"raw", raw}}}};
    }
    void entry(const std::string& path, json value) { files[path] = std::move(value); }
    std::string served_path(const std::string& entry_path) const {
        std::string url = files.at(entry_path)["downloads"]["raw"]["url"];
        return url.substr(server.base_url().size());
    }
    void publish() { server.serve(java_runtime_manifest_path(), json{{"files", files}}.dump(), "application/json"); }
};

struct RuntimeFixture {
    test::TempDir appdata;
    test::ScopedEnv data{"APPDATA", appdata.path().c_str()};
    RuntimeMirror mirror;
    std::unique_ptr<test::ScopedEnv> meta;
    std::shared_ptr<test::RecordingShell> app = std::make_shared<test::RecordingShell>();
    ProgressTrackerPtr tracker = std::make_shared<ProgressTracker>(app, launch_step_names());

    RuntimeFixture() {
        mirror.server.start();
        meta = std::make_unique<test::ScopedEnv>("QUARN_MOJANG_META", mirror.server.base_url().c_str());
    }
    std::optional<fs::path> provision() {
        mirror.publish();
        return provision_java_runtime(*tracker, kStepJava);
    }
    std::vector<ordered_json> progress() const {
        std::vector<ordered_json> out;
        for (const auto& e : app->events(kLaunchProgressEvent)) out.push_back(e.json());
        return out;
    }
    fs::path runtime_file(const std::string& path) const { return java_dir() / path; }
};

std::vector<std::uint32_t> percents(const std::vector<ordered_json>& events) {
    std::vector<std::uint32_t> out;
    for (const auto& e : events) out.push_back(e["percent"].get<std::uint32_t>());
    return out;
}

TEST(JavaRuntime, ProvisionsInPathOrderTenAtATimeAndMarksTheRuntimeReady) {
    RuntimeFixture f;
    auto& m = f.mirror;
    m.file(java_program_in_runtime().generic_string(), "#!/bin/sh\n", true);
    for (int i = 0; i < 19; ++i) m.file(fmt::format("lib/f{:02}", i), fmt::format("file {}", i));
    // Skipped by rule, yet counted: a folder, a link that leads out of the runtime, an empty address, two paths
    // that leave the runtime folder.
    m.entry("bin", {{"type", "directory"}});
    m.entry("legal/link", {{"type", "link"}, {"target", "../../x"}});
    m.entry("lib/zz-empty-url", {{"type", "file"}, {"downloads", {{"raw", {{"url", ""}}}}}});
    m.file("../escape", "outside");
    m.file("/abs/escape", "outside");
    ASSERT_EQ(m.files.size(), 25u);

    auto java = f.provision();
    ASSERT_TRUE(java.has_value());
    EXPECT_EQ(*java, java_exe_path());
    EXPECT_TRUE(java_runtime_ready());

    // One event at 2 before any batch (indeterminate), then one after each batch of 10, 10 and 5 entries.
    auto events = f.progress();
    EXPECT_EQ(percents(events), (std::vector<std::uint32_t>{2, 5, 8, 10}));
    EXPECT_EQ(events[0]["message"], "Загрузка Java...");
    EXPECT_EQ(events[0]["indeterminate"], true);
    EXPECT_EQ(events[0]["steps"][0]["status"], "active");
    EXPECT_FALSE(events[1].contains("indeterminate"));
    EXPECT_EQ(f.tracker->steps()[kStepJava].status, StepStatus::done);

    // Every file fetched once, in byte order of the paths: "../escape", "/abs/escape", "bin", "bin/java",
    // "legal/link", "lib/f00".."lib/f18", "lib/zz-empty-url" (the order the transfers start in is pinned by the
    // transfer window's test; their requests overlap, so the server may log them in another).
    auto requests = m.server.requests();
    auto position = [&](const std::string& entry) {
        auto served = m.served_path(entry);
        auto it = std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path == served; });
        return it == requests.end() ? -1 : static_cast<int>(it - requests.begin());
    };
    for (int i = 0; i < 19; ++i) {
        ASSERT_GE(position(fmt::format("lib/f{:02}", i)), 0) << i;
        EXPECT_EQ(m.server.request_count(m.served_path(fmt::format("lib/f{:02}", i))), 1u) << i;
    }
    EXPECT_EQ(position("../escape"), -1);
    EXPECT_EQ(position("/abs/escape"), -1);
    EXPECT_FALSE(fs::exists(java_dir().parent_path() / "escape"));
    EXPECT_FALSE(fs::exists(f.runtime_file("lib/zz-empty-url")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.runtime_file("legal/link"))));

    // Execute bits follow the manifest's flag.
    auto exec = fs::perms::owner_exec;
    EXPECT_NE(fs::status(java_exe_path()).permissions() & exec, fs::perms::none);
    EXPECT_EQ(fs::status(f.runtime_file("lib/f00")).permissions() & exec, fs::perms::none);
    EXPECT_EQ(test::read_file(f.runtime_file("lib/f07")), "file 7");
}

TEST(JavaRuntime, ExistingFilesAreKeptOnlyWhenTheirDigestMatches) {
    RuntimeFixture f;
    auto& m = f.mirror;
    m.file(java_program_in_runtime().generic_string(), "java", true);
    m.file("same", "same bytes");
    m.file("changed", "new bytes");
    std::string upper_digest = sha1_hex("upper bytes");
    std::transform(upper_digest.begin(), upper_digest.end(), upper_digest.begin(), ::toupper);
    m.file("upper", "upper bytes", false, upper_digest);
    m.file("no-digest", "served");
    m.files["no-digest"]["downloads"]["raw"].erase("sha1");
    m.files["no-digest"]["downloads"]["raw"].erase("size");

    fs::create_directories(java_dir());
    test::write_file(f.runtime_file("same"), "same bytes");
    test::write_file(f.runtime_file("changed"), "old bytes");
    test::write_file(f.runtime_file("upper"), "upper bytes");
    test::write_file(f.runtime_file("no-digest"), "whatever was there");

    ASSERT_TRUE(f.provision().has_value());
    EXPECT_EQ(m.server.request_count(m.served_path("same")), 0u);
    EXPECT_EQ(m.server.request_count(m.served_path("changed")), 1u);
    EXPECT_EQ(test::read_file(f.runtime_file("changed")), "new bytes");
    // A digest in capitals never matches the lower-case digest of the file: fetched again.
    EXPECT_EQ(m.server.request_count(m.served_path("upper")), 1u);
    EXPECT_EQ(m.server.request_count(m.served_path("no-digest")), 0u);
    EXPECT_EQ(test::read_file(f.runtime_file("no-digest")), "whatever was there");
}

TEST(JavaRuntime, AFailedFileIsTriedOnceMoreAndAnUnfinishedRuntimeIsFinishedNextRun) {
    RuntimeFixture f;
    auto& m = f.mirror;
    m.file(java_program_in_runtime().generic_string(), "java", true);
    // lib/once breaks off once and is mended in the same run; lib/modules breaks off on both tries.
    m.file("lib/modules", std::string(64 * 1024, 'm'), false, std::nullopt, 2);
    m.file("lib/once", std::string(64 * 1024, 'o'), false, std::nullopt, 1);
    m.file("lib/other", "other");
    auto served = m.served_path("lib/modules");

    // The Java program is answered, but the runtime is not whole: no marker, nothing partial at the final path.
    EXPECT_EQ(f.provision(), std::optional<fs::path>(java_exe_path()));
    EXPECT_EQ(f.tracker->steps()[kStepJava].status, StepStatus::done);
    EXPECT_FALSE(fs::exists(f.runtime_file("lib/modules")));
    EXPECT_EQ(test::read_file(f.runtime_file("lib/once")), m.bodies[m.served_path("lib/once")]);
    EXPECT_EQ(m.server.request_count(served), 2u);
    EXPECT_EQ(m.server.request_count(m.served_path("lib/once")), 2u);
    EXPECT_FALSE(java_runtime_ready());
    for (const auto& entry : fs::directory_iterator(f.runtime_file("lib")))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();

    // The next run fetches only what is missing and completes.
    auto again = f.provision();
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(java_runtime_ready());
    EXPECT_EQ(test::read_file(f.runtime_file("lib/modules")), m.bodies[served]);
    EXPECT_EQ(m.server.request_count(served), 3u);
    EXPECT_EQ(m.server.request_count(m.served_path("lib/once")), 2u);
    EXPECT_EQ(m.server.request_count(m.served_path("lib/other")), 1u);
    EXPECT_EQ(m.server.request_count(m.served_path(java_program_in_runtime().generic_string())), 1u);
}

TEST(JavaRuntime, BytesThatDoNotMatchTheDigestAreNotKept) {
    RuntimeFixture f;
    auto& m = f.mirror;
    m.file(java_program_in_runtime().generic_string(), "java", true);
    m.file("lib/bad", "served bytes", false, sha1_hex("other bytes"));
    EXPECT_TRUE(f.provision().has_value());
    EXPECT_FALSE(fs::exists(f.runtime_file("lib/bad")));
    EXPECT_FALSE(java_runtime_ready());
}

TEST(JavaRuntime, LinksAreMadeWhereTheyStayInsideTheRuntime) {
    RuntimeFixture f;
    auto& m = f.mirror;
    m.file(java_program_in_runtime().generic_string(), "java", true);
    m.file("lib/libjsig.so", "jsig");
    // the real manifest's link, and one whose place holds a stale file
    m.entry("lib/server/libjsig.so", {{"type", "link"}, {"target", "../libjsig.so"}});
    m.entry("lib/stale", {{"type", "link"}, {"target", "libjsig.so"}});
    // refused by the guard: a target above the runtime, an absolute target, a link placed outside
    m.entry("lib/up", {{"type", "link"}, {"target", "../../outside"}});
    m.entry("lib/abs", {{"type", "link"}, {"target", "/etc/hostname"}});
    m.entry("../out-link", {{"type", "link"}, {"target", "java/lib/libjsig.so"}});
    // each of these stays inside as text, yet through the links before it the chain climbs out of the data
    // folder: nothing below a link the manifest makes is made
    m.entry("lib/a/b", {{"type", "link"}, {"target", ".."}});
    test::write_file(f.runtime_file("lib/stale"), "stale");
    ASSERT_TRUE(f.provision().has_value());
    // one more hop a run, each finding the last on disk, and then a file at the end of the chain
    for (const char* hop : {"lib/a/b/c", "lib/a/b/c/d", "lib/a/b/c/d/e", "lib/a/b/c/d/e/f"}) {
        m.entry(hop, {{"type", "link"}, {"target", ".."}});
        ASSERT_TRUE(f.provision().has_value());
    }
    m.file("lib/a/b/c/d/e/f/evil.txt", "evil");
    ASSERT_TRUE(f.provision().has_value());
    EXPECT_TRUE(java_runtime_ready()) << "refused links do not count against the runtime";
    EXPECT_EQ(fs::read_symlink(f.runtime_file("lib/a/b")), "..");
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.runtime_file("lib/a/c"))));
    for (const auto& e : fs::recursive_directory_iterator(f.appdata.path()))
        EXPECT_NE(e.path().filename(), "evil.txt") << e.path();
    EXPECT_EQ(fs::read_symlink(f.runtime_file("lib/server/libjsig.so")), "../libjsig.so");
    EXPECT_EQ(test::read_file(f.runtime_file("lib/server/libjsig.so")), "jsig");
    EXPECT_EQ(fs::read_symlink(f.runtime_file("lib/stale")), "libjsig.so");
    for (const char* refused : {"lib/up", "lib/abs", "../out-link"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(f.runtime_file(refused)))) << refused;
}

// A link already on disk (an older runtime's, a player's) carries no write out either; the runtime stays
// unfinished rather than half trusted.
TEST(JavaRuntime, NothingIsWrittenThroughALinkAlreadyOnDisk) {
    RuntimeFixture f;
    auto& m = f.mirror;
    m.file(java_program_in_runtime().generic_string(), "java", true);
    m.file("lib/old/evil.txt", "evil");
    fs::create_directories(f.runtime_file("lib"));
    fs::create_directory_symlink(f.appdata.path(), f.runtime_file("lib/old"));
    ASSERT_TRUE(f.provision().has_value());
    EXPECT_FALSE(fs::exists(f.appdata.path() / "evil.txt"));
    EXPECT_FALSE(java_runtime_ready());
}

// A target that stays inside as text may still climb out through a link on its way: x/y/z -> .. makes
// x/y/z/../../outside the data folder's "outside". Such a link is not made, however its target spells the way
// (through "." or doubled '/', out of the runtime folder and back in), whether the link on its way is the
// manifest's (sorting before or after it, spelt with "." or '/' of its own) or already on disk, and the run does
// not count as complete.
TEST(JavaRuntime, ALinkWhoseTargetPassesThroughAnotherLinkIsNotMade) {
    const char* targets[] = {
        "x/y/z/../../outside",     "./x/y/z/../../outside",    "x//y/./z/../../outside",
        "x/y/../y/z/../../outside", "../java/x/y/z/../../outside",
    };
    enum class Hop { manifest, manifest_spelt_oddly, on_disk };
    for (Hop hop : {Hop::manifest, Hop::manifest_spelt_oddly, Hop::on_disk}) {
        RuntimeFixture f;
        auto& m = f.mirror;
        m.file(java_program_in_runtime().generic_string(), "java", true);
        fs::create_directories(f.appdata.path() / ".quarn_launcher" / "outside");
        if (hop == Hop::on_disk) {
            fs::create_directories(f.runtime_file("x/y"));
            fs::create_directory_symlink("..", f.runtime_file("x/y/z"));
        } else {
            m.entry(hop == Hop::manifest ? "x/y/z" : "x/./y//z", {{"type", "link"}, {"target", ".."}});
        }
        // Each spelling twice: sorting before x/y/z ("b…") and after it ("z…").
        std::vector<std::pair<std::string, std::string>> links;  // name, target
        for (std::size_t i = 0; i < std::size(targets); ++i)
            for (const char* prefix : {"b", "z"}) links.emplace_back(fmt::format("{}{}", prefix, i), targets[i]);
        for (const auto& [name, target] : links) m.entry(name, {{"type", "link"}, {"target", target}});
        for (int run = 0; run < 2; ++run) {  // the second run finds the manifest's link on disk
            ASSERT_TRUE(f.provision().has_value());
            for (const auto& [name, target] : links)
                EXPECT_FALSE(fs::exists(fs::symlink_status(f.runtime_file(name))))
                    << name << " -> " << target << ", hop " << static_cast<int>(hop) << ", run " << run;
            EXPECT_FALSE(java_runtime_ready()) << "hop " << static_cast<int>(hop) << ", run " << run;
        }
        if (hop != Hop::on_disk) {
            EXPECT_EQ(fs::read_symlink(f.runtime_file("x/y/z")), "..");
        }
    }
}

TEST(JavaRuntime, AnUnusableManifestEndsAtOnceWithoutEvents) {
    {
        RuntimeFixture f;  // nothing published: 404
        EXPECT_FALSE(provision_java_runtime(*f.tracker, kStepJava).has_value());
        EXPECT_TRUE(f.app->events().empty());
        EXPECT_EQ(f.tracker->steps()[kStepJava].status, StepStatus::pending);
    }
    const std::string deep = test::deeply_nested_json();
    for (const std::string& body : {std::string(R"({"files":[]})"), std::string(R"({"other":{}})"), std::string("[1]"),
                                    std::string("not json"), deep}) {
        RuntimeFixture f;
        f.mirror.server.serve(java_runtime_manifest_path(), body, "application/json");
        EXPECT_FALSE(provision_java_runtime(*f.tracker, kStepJava).has_value()) << body.substr(0, 20);
        EXPECT_TRUE(f.app->events().empty()) << body.substr(0, 20);
    }
    {
        // An empty `files`: the first event, no batch, and no Java program to answer.
        RuntimeFixture f;
        EXPECT_FALSE(f.provision().has_value());
        EXPECT_EQ(percents(f.progress()), (std::vector<std::uint32_t>{2}));
    }
}

TEST(JavaRuntime, DigestTest) {
    test::TempDir dir;
    test::write_file(dir / "f", "abc");
    const std::string digest = "a9993e364706816aba3e25717850c26c9cd0d89d";  // SHA-1 of "abc"
    EXPECT_TRUE(file_sha1_matches(dir / "f", digest));
    EXPECT_FALSE(file_sha1_matches(dir / "f", "A9993E364706816ABA3E25717850C26C9CD0D89D"));
    EXPECT_FALSE(file_sha1_matches(dir / "f", sha1_hex("abd")));
    EXPECT_FALSE(file_sha1_matches(dir / "missing", digest));
    EXPECT_TRUE(file_sha1_matches(dir / "missing", "")) << "no digest: nothing to read";
}

}  // namespace
}  // namespace quarn
