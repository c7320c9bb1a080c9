// Installs a game version's libraries and thousands of small asset objects from a loopback mirror, and fetches
// the same files with `curl --parallel --parallel-max 10`, printing both times from one run.
//
//   quarn_install_bench [--objects N] [--size BYTES] [--delay-ms MS]
//
// --delay-ms adds a second round in which the mirror answers every request after MS milliseconds, standing in
// for a slow link where a netem qdisc cannot be had.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "game_mirror.hpp"
#include "launcher/install/assets.hpp"
#include "launcher/install/install_pipeline.hpp"
#include "launcher/install/libraries.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;
using namespace quarn;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t count_files(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) ++n;
    return n;
}

struct Round {
    double our_libraries = 0, our_assets = 0, curl = 0, curl_assets = 0;
    std::size_t files = 0, our_files = 0, curl_files = 0;
};

// One curl run fetching the paths, ten at a time; answers the seconds and how many files arrived.
std::pair<double, std::size_t> curl_fetch(const test::GameMirror& mirror, const std::vector<std::string>& paths) {
    test::TempDir out;
    std::string config;
    for (std::size_t i = 0; i < paths.size(); ++i)
        config += fmt::format("url = \"{}{}\"\noutput = \"{}/f{}\"\n", mirror.base_url(), paths[i], out.path().string(), i);
    test::write_file(out / "curl.cfg", config);
    const std::string command = fmt::format(
        "curl --parallel --parallel-max 10 --no-progress-meter --fail --config '{}'", (out / "curl.cfg").string());
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "curl failed\n");
    const double seconds = seconds_since(start);
    return {seconds, count_files(out.path()) - 1};  // less the config file
}

Round run_round(std::size_t objects, std::size_t size, int delay_ms) {
    test::GameMirror::Options options;
    options.asset_objects = objects;
    options.asset_object_size = size;
    test::GameMirror mirror(options);
    for (const auto& [name, value] : mirror.host_env()) setenv(name.c_str(), value.c_str(), 1);

    // The files both sides fetch: every library of both documents and every asset object.
    std::vector<std::string> paths;
    for (const auto& path : mirror.all_file_paths())
        if (path.starts_with("/libraries/") || path.starts_with("/resources/") ||
            (path.starts_with("/maven/") && path != mirror.installer_path()))
            paths.push_back(path);

    Round round;
    round.files = paths.size();
    {
        test::TempDir data;
        setenv("APPDATA", data.path().c_str(), 1);
        auto tracker = progress_new(nullptr, launch_step_names());
        const auto start = Clock::now();
        auto game = download_libraries(document_libraries(mirror.version_document()), kStepGameLibraries, 18, 35, *tracker);
        auto forge = download_libraries(document_libraries(mirror.forge_document()), kStepForgeLibraries, 50, 70, *tracker);
        round.our_libraries = seconds_since(start);
        const auto assets_start = Clock::now();
        install_assets(mirror.version_document(), "1.20.1", *tracker);
        round.our_assets = seconds_since(assets_start);
        if (!game || !forge) std::fprintf(stderr, "library download failed\n");
        const fs::path cache = data.path() / ".quarn_launcher/cache";
        round.our_files = count_files(cache / "libraries") + count_files(cache / "assets/objects");
    }
    std::tie(round.curl, round.curl_files) = curl_fetch(mirror, paths);
    std::vector<std::string> object_paths;
    for (const auto& path : paths)
        if (path.starts_with("/resources/")) object_paths.push_back(path);
    round.curl_assets = curl_fetch(mirror, object_paths).first;
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t objects = 3000, size = 1024;
    int delay_ms = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--objects") objects = std::stoul(argv[i + 1]);
        else if (flag == "--size") size = std::stoul(argv[i + 1]);
        else if (flag == "--delay-ms") delay_ms = std::stoi(argv[i + 1]);
    }
    std::vector<int> delays = {0};
    if (delay_ms > 0) delays.push_back(delay_ms);
    for (int delay : delays) {
        const Round r = run_round(objects, size, delay);
        std::printf("answer delay %d ms, %zu files (%zu asset objects of %zu bytes, %zu libraries):\n", delay, r.files,
                    objects, size, r.files - objects);
        std::printf("  quarn  %7.3f s  (libraries one at a time %.3f s, asset batches of ten %.3f s; %zu files)\n",
                    r.our_libraries + r.our_assets, r.our_libraries, r.our_assets, r.our_files);
        std::printf("  curl   %7.3f s  (--parallel --parallel-max 10, every file; %zu files)\n", r.curl, r.curl_files);
        std::printf("  curl   %7.3f s  (the asset objects alone)\n", r.curl_assets);
    }
    return 0;
}
