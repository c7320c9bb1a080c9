// Unpacks one pack-shaped archive with extract_zip_to and with bsdtar, each in a process of its own, and prints
// both times, both CPU times (user + system) and the bytes each read (rchar of /proc/<pid>/io: every byte a read
// call answered, from the disk or the page cache), with the ratios (ours / bsdtar's), from one run. The archive
// is made first: --entries entries of about --mb megabytes of data in all, in folders of a hundred, most of them
// like jars (bytes that do not compress), the rest text, deflated; each run unpacks it into an empty folder, and
// the folder is removed and the disk synced between runs (neither is timed). Each figure is the median of --runs
// interleaved runs.
//
//   quarn_zip_bench [--entries 20000] [--mb 584] [--runs 3]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <zip.h>

#include "bench_files.hpp"
#include "lib/zip_extract.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;
using quarn::bench::count_files;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double seconds = 0, cpu = 0;
    std::uint64_t read = 0;  // rchar
    std::size_t files = 0;
    bool ok = false;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One entry's bytes: pseudo-random (a jar's compressed classes) or text, from a small xorshift generator.
std::string entry_bytes(std::uint64_t& seed, std::size_t size, bool text) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        bytes[i] = text ? static_cast<char>("abcdefgh ij=\n"[seed % 13]) : static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Writes the archive; answers false with libzip's text on stderr.
bool make_archive(const fs::path& file, std::size_t entries, double megabytes) {
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return false;
    const double mean = megabytes * 1e6 / static_cast<double>(entries);
    std::uint64_t seed = 0x9e3779b97f4a7c15ull;
    for (std::size_t i = 0; i < entries; ++i) {
        if (i % 100 == 0) zip_dir_add(zip, fmt::format("minecraft/mods/part{:03}", i / 100).c_str(), ZIP_FL_ENC_UTF_8);
        // Sizes from a quarter to 1.75 times the mean; one entry in five is text.
        const auto size = static_cast<std::size_t>(mean * (0.25 + 1.5 * static_cast<double>(seed % 1000) / 1000.0));
        const bool text = i % 5 == 0;
        std::string bytes = entry_bytes(seed, size, text);
        void* data = std::malloc(bytes.size() + 1);
        std::memcpy(data, bytes.data(), bytes.size());
        zip_source_t* source = zip_source_buffer(zip, data, bytes.size(), 1);
        const std::string name = fmt::format("minecraft/mods/part{:03}/entry{:05}.{}", i / 100, i, text ? "toml" : "jar");
        zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 || zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) != 0) {
            std::fprintf(stderr, "making the archive: %s\n", zip_strerror(zip));
            zip_discard(zip);
            return false;
        }
    }
    if (zip_close(zip) != 0) {
        std::fprintf(stderr, "making the archive: %s\n", zip_strerror(zip));
        zip_discard(zip);
        return false;
    }
    return true;
}

std::uint64_t rchar_of(pid_t pid) {
    std::ifstream io(fmt::format("/proc/{}/io", pid));
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// Runs `child` in a forked process (its answer is the exit code) and measures it: the bytes it read are taken
// while it is a zombie, before it is reaped with its CPU.
Run measured(const std::function<int()>& child) {
    std::fflush(nullptr);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(child());
    Run run;
    if (pid < 0) return run;
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.read = rchar_of(pid);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

Run ours(const fs::path& archive, const fs::path& out) {
    return measured([&] {
        auto done = quarn::extract_zip_to(archive, out);
        if (!done) std::fprintf(stderr, "extract_zip_to: %s\n", done.error().text.c_str());
        return done ? 0 : 1;
    });
}

Run bsdtar(const fs::path& archive, const fs::path& out) {
    return measured([&] {
        ::execlp("bsdtar", "bsdtar", "-xf", archive.c_str(), "-C", out.c_str(), static_cast<char*>(nullptr));
        std::perror("bsdtar");
        return 127;
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t entries = 20000;
    double megabytes = 584;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--entries") entries = std::max<std::size_t>(1, std::stoul(argv[i + 1]));
        else if (flag == "--mb") megabytes = std::stod(argv[i + 1]);
        else if (flag == "--runs") runs = std::max(1, std::stoi(argv[i + 1]));
    }
    quarn::test::TempDir scratch;
    const fs::path archive = scratch / "pack.zip";
    if (!make_archive(archive, entries, megabytes)) return 1;
    const double archive_bytes = static_cast<double>(fs::file_size(archive));

    std::vector<Run> our_runs, tar_runs;
    for (int i = 0; i < runs; ++i) {
        for (auto [side, runs_of] : {std::pair{&ours, &our_runs}, std::pair{&bsdtar, &tar_runs}}) {
            const fs::path out = scratch / "out";
            fs::create_directories(out);
            Run run = (*side)(archive, out);
            run.files = count_files(out);
            fs::remove_all(out);
            ::sync();
            if (!run.ok) std::fprintf(stderr, "a run failed\n");
            runs_of->push_back(run);
        }
    }
    auto of = [](const std::vector<Run>& runs, double Run::*field) {
        std::vector<double> v;
        for (const auto& r : runs) v.push_back(r.*field);
        return median(v);
    };
    auto read_of = [](const std::vector<Run>& runs) {
        std::vector<double> v;
        for (const auto& r : runs) v.push_back(static_cast<double>(r.read));
        return median(v);
    };
    const double t_ours = of(our_runs, &Run::seconds), t_tar = of(tar_runs, &Run::seconds);
    const double c_ours = of(our_runs, &Run::cpu), c_tar = of(tar_runs, &Run::cpu);
    const double r_ours = read_of(our_runs), r_tar = read_of(tar_runs);
    std::printf("zip extraction: %zu entries, archive %.1f MB, median of %d:\n", entries, archive_bytes / 1e6, runs);
    std::printf("  time   quarn %7.3f s   bsdtar %7.3f s   ratio %.2f\n", t_ours, t_tar, t_ours / t_tar);
    std::printf("  CPU    quarn %7.3f s   bsdtar %7.3f s   ratio %.2f\n", c_ours, c_tar, c_ours / c_tar);
    std::printf("  read   quarn %7.1f MB (%.2fx the archive)   bsdtar %7.1f MB (%.2fx the archive)\n", r_ours / 1e6,
                r_ours / archive_bytes, r_tar / 1e6, r_tar / archive_bytes);
    std::printf("  files  quarn %zu   bsdtar %zu\n", our_runs.back().files, tar_runs.back().files);
    return 0;
}
