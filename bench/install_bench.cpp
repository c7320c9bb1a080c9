// Installs from a loopback mirror of a real game version and fetches the same files with
// `curl --parallel --parallel-max 10`, printing both times and their ratio (ours / curl's) from one run:
//   1. a cold install: the Java runtime, the game's and Forge's libraries and the asset objects, at the sizes
//      of the real 1.20.1 documents, the real 1.12 asset index and a real runtime file manifest;
//   2. the asset stage alone on N small objects;
//   3. a cached second launch over those N objects and the libraries (only the asset index is fetched).
// Rounds 1 and 2 run with no delay and with D ms each way through a delaying relay; each figure is the median of
// R interleaved runs.
//
//   quarn_install_bench [--objects 3000] [--size 1024] [--delay-ms 20] [--runs 3]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "delay_relay.hpp"
#include "game_mirror.hpp"
#include "launcher/install/assets.hpp"
#include "launcher/install/libraries.hpp"
#include "launcher/launch/java_runtime.hpp"
#include "lib/http_client.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;
using namespace quarn;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::size_t count_files(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) ++n;
    return n;
}

// Events are built and serialized as in a launch, then dropped.
class DroppingShell : public Shell {
public:
    void emit(std::string_view, std::string) noexcept override {}
    void exit(int) override {}
    fs::path resource_dir() const override { return {}; }
    Opener* opener() override { return nullptr; }
};

// A fresh data folder with the launcher pointed at the mirror (directly or through the relay), its connections
// kept from step to step as a launch keeps them.
struct LauncherSide {
    test::TempDir data;
    std::vector<std::unique_ptr<test::ScopedEnv>> env;
    ConnectionPool connections;
    UseConnectionPool reuse{&connections};
    ProgressTrackerPtr tracker =
        std::make_shared<ProgressTracker>(std::make_shared<DroppingShell>(), launch_step_names());

    explicit LauncherSide(const test::GameMirror& mirror) {
        env.push_back(std::make_unique<test::ScopedEnv>("APPDATA", data.path().c_str()));
        for (const auto& [name, value] : mirror.host_env())
            env.push_back(std::make_unique<test::ScopedEnv>(name.c_str(), value.c_str()));
    }
    fs::path cache() const { return data.path() / ".quarn_launcher/cache"; }
    fs::path java() const { return data.path() / ".quarn_launcher/java"; }

    void libraries(const test::GameMirror& mirror) {
        auto game = download_libraries(document_libraries(mirror.version_document()), kStepGameLibraries, *tracker);
        auto forge = download_libraries(document_libraries(mirror.forge_document()), kStepForgeLibraries, *tracker);
        if (!game || !forge) std::fprintf(stderr, "a library download failed\n");
    }
    void assets(const test::GameMirror& mirror) { install_assets(mirror.version_document(), "1.20.1", *tracker); }
};

// One curl run fetching the paths from the base, ten at a time; answers the seconds and the files that arrived.
std::pair<double, std::size_t> curl_fetch(const std::string& base, const std::vector<std::string>& paths) {
    test::TempDir out;
    std::string config;
    for (std::size_t i = 0; i < paths.size(); ++i)
        config += fmt::format("url = \"{}{}\"\noutput = \"{}/f{}\"\n", base, paths[i], out.path().string(), i);
    test::write_file(out / "curl.cfg", config);
    const std::string command = fmt::format("curl --parallel --parallel-max 10 --no-progress-meter --fail --config '{}'",
                                            (out / "curl.cfg").string());
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "curl failed\n");
    const double seconds = seconds_since(start);
    return {seconds, count_files(out.path()) - 1};  // less the config file
}

struct Figures {
    double ours = 0, curl = 0;
    std::size_t our_files = 0, curl_files = 0;
    std::string our_split;  // where our time went, of the median run
};

struct OurRun {
    double seconds = 0;
    std::size_t files = 0;
    std::string split;
};

// Runs ours and curl's one after the other, `runs` times, and keeps the medians.
Figures compare(int runs, const std::function<OurRun()>& ours,
                const std::function<std::pair<double, std::size_t>()>& curl) {
    std::vector<OurRun> our_runs;
    std::vector<double> curl_times;
    Figures f;
    for (int i = 0; i < runs; ++i) {
        our_runs.push_back(ours());
        auto [b, b_files] = curl();
        curl_times.push_back(b);
        f.curl_files = b_files;
    }
    std::sort(our_runs.begin(), our_runs.end(), [](const OurRun& a, const OurRun& b) { return a.seconds < b.seconds; });
    const OurRun& middle = our_runs[our_runs.size() / 2];
    f.ours = middle.seconds;
    f.our_files = middle.files;
    f.our_split = middle.split;
    f.curl = median(curl_times);
    return f;
}

void print_row(const char* link, const Figures& f) {
    std::printf("  %-15s quarn %7.3f s   curl %7.3f s   ratio %.2f   (files: quarn %zu, curl %zu)%s\n", link, f.ours,
                f.curl, f.ours / f.curl, f.our_files, f.curl_files, f.our_split.c_str());
}

// Compares our run (from a fresh data folder, timing itself) with curl fetching the paths, first with the mirror
// served directly, then through a relay with the delay.
void compare_on_each_link(test::GameMirror& mirror, int delay_ms, int runs, const std::vector<std::string>& paths,
                          const std::function<OurRun(LauncherSide&)>& ours) {
    for (int delay : {0, delay_ms}) {
        std::unique_ptr<bench::DelayRelay> relay;
        if (delay > 0) {
            relay = std::make_unique<bench::DelayRelay>(mirror.port(), std::chrono::milliseconds(delay));
            mirror.advertise_base(relay->base_url());
        }
        const std::string base = relay ? relay->base_url() : mirror.base_url();
        auto f = compare(
            runs,
            [&] {
                LauncherSide side(mirror);
                return ours(side);
            },
            [&] { return curl_fetch(base, paths); });
        print_row(delay == 0 ? "no delay" : fmt::format("{} ms each way", delay).c_str(), f);
        mirror.advertise_base("");
        if (delay_ms <= 0) break;
    }
}

void cold_install(int delay_ms, int runs) {
    test::GameMirror::Options options;
    options.real_library_sizes = true;
    options.asset_index_fixture = "mojang-asset-index-1.12.json";
    options.java_runtime_fixture = "mojang-java-runtime-file-manifest-jre-legacy-linux-x64-8u202.json";
    test::GameMirror mirror(options);
    std::vector<std::string> paths = mirror.runtime_file_paths();
    const std::size_t runtime = paths.size(), libraries = mirror.library_file_paths().size();
    for (const auto& path : mirror.library_file_paths()) paths.push_back(path);
    const auto objects = mirror.asset_object_paths();
    paths.insert(paths.end(), objects.begin(), objects.end());
    double bytes = 0;
    for (const auto& path : paths) bytes += static_cast<double>(mirror.bytes(path).size());
    std::printf("cold install: %zu files, %.1f MB (%zu Java runtime files, %zu libraries, %zu asset objects), median of %d:\n",
                paths.size(), bytes / 1e6, runtime, libraries, objects.size(), runs);

    compare_on_each_link(mirror, delay_ms, runs, paths, [&](LauncherSide& side) {
        const auto start = Clock::now();
        provision_java_runtime(*side.tracker, kStepJava);
        const double java = seconds_since(start);
        side.libraries(mirror);
        const double libraries = seconds_since(start) - java;
        side.assets(mirror);
        const double seconds = seconds_since(start);
        const std::size_t files = count_files(side.java()) - 1 /* the completion marker */ +
                                  count_files(side.cache() / "libraries") + count_files(side.cache() / "assets/objects");
        return OurRun{seconds, files,
                      fmt::format("\n  {:15} quarn: Java {:.3f} s, libraries {:.3f} s, assets {:.3f} s", "", java,
                                  libraries, seconds - java - libraries)};
    });
}

void asset_stage(std::size_t objects, std::size_t size, int delay_ms, int runs) {
    test::GameMirror::Options options;
    options.asset_objects = objects;
    options.asset_object_size = size;
    test::GameMirror mirror(options);
    const auto paths = mirror.asset_object_paths();
    std::printf("asset stage alone: %zu objects of %zu bytes, median of %d:\n", objects, size, runs);
    compare_on_each_link(mirror, delay_ms, runs, paths, [&](LauncherSide& side) {
        const auto start = Clock::now();
        side.assets(mirror);
        return OurRun{seconds_since(start), count_files(side.cache() / "assets/objects"), ""};
    });

    // A second launch over the same cache: every library and object is there, the runtime is checked.
    LauncherSide side(mirror);
    side.libraries(mirror);
    side.assets(mirror);
    std::vector<double> times;
    std::size_t requests = 0;
    for (int i = 0; i < runs; ++i) {
        const std::size_t before = mirror.total_requests();
        const auto start = Clock::now();
        (void)java_runtime_ready();
        side.libraries(mirror);
        side.assets(mirror);
        times.push_back(seconds_since(start));
        requests = mirror.total_requests() - before;
    }
    std::printf("cached second launch: %zu objects and %zu libraries checked in %.3f s (target < 0.5 s), "
                "%zu request(s) made (the asset index)\n",
                objects, mirror.library_file_paths().size(), median(times), requests);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t objects = 3000, size = 1024;
    int delay_ms = 20, runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--objects") objects = std::stoul(argv[i + 1]);
        else if (flag == "--size") size = std::stoul(argv[i + 1]);
        else if (flag == "--delay-ms") delay_ms = std::stoi(argv[i + 1]);
        else if (flag == "--runs") runs = std::max(1, std::stoi(argv[i + 1]));
    }
    cold_install(delay_ms, runs);
    asset_stage(objects, size, delay_ms, runs);
    return 0;
}
