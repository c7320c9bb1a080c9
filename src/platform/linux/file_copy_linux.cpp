/*
 * Copies one file over another on Linux. The source is opened and checked, the destination is
 * unlinked and created anew with the source's permission bits, and the bytes are moved by
 * sendfile, falling back to a read/write loop. Fd closes its descriptor on every early return; the
 * output is closed explicitly so that a failing close is reported.
 */
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_copy.hpp"
#include "platform/file_faults.hpp"

namespace quarn {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::error_code copy_by_hand(int in, int out) {
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        // An interrupted read is retried, not reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_error();
        if (n == 0) return {};
        // A write may take fewer bytes than asked; the loop resumes at `at` until all n bytes are
        // written.
        for (ssize_t at = 0; at < n;) {
            ssize_t w = ::write(out, buffer + at, static_cast<std::size_t>(n - at));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return last_error();
            at += w;
        }
    }
}

std::error_code copy_bytes(int in, int out) {
    for (;;) {
        // A null offset makes sendfile advance the input's own file position, which the fallback
        // then reads on from; each call moves at most 1 GiB, and 0 means the input is exhausted.
        ssize_t n = ::sendfile(out, in, nullptr, 1 << 30);
        if (n < 0 && errno == EINTR) continue;
        // Not for this pair of files: by hand, from where sendfile stopped.
        if (n < 0 && (errno == EINVAL || errno == ENOSYS)) return copy_by_hand(in, out);
        if (n < 0) return last_error();
        if (n == 0) return {};
    }
}

}  // namespace

std::error_code copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    Fd in;
    in.fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) return last_error();
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) return last_error();
    if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    // A test's fault for this destination strikes before anything there is touched.
    if (auto err = file_fault(FileCall::copy, to)) return err;
    // Removed first, so a read-only file or one that is a link is replaced, never written through.
    if (::unlink(to.c_str()) != 0 && errno != ENOENT) return last_error();
    Fd out;
    // O_EXCL refuses anything created at the path since the unlink; the mask 07777 keeps only the
    // permission, setuid, setgid and sticky bits, and the umask still applies.
    out.fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out.fd < 0) return last_error();
    if (auto err = copy_bytes(in.fd, out.fd)) return err;
    int rc = ::close(out.fd);
    // Cleared before rc is checked, so Fd's destructor does not close the descriptor a second
    // time.
    out.fd = -1;
    if (rc != 0) return last_error();
    return {};
}

}  // namespace quarn
