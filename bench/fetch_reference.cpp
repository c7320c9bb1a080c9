// The reference for the install benchmark's CPU: the same work as the launcher's downloads in the least code, one
// thread driving one curl multi handle with at most ten transfers at once (as `curl --parallel-max 10`). Each file
// is written to a part file beside its target while its SHA-1 (OpenSSL EVP) is taken over the bytes as they arrive,
// then checked and renamed into place; a file that fails is removed.
//
//   quarn_fetch_reference LIST
//     LIST holds one file a line: URL, a tab, the target path, a tab, the SHA-1 in hex ("-" for none).
//     Prints the files placed and the files failed; exits with 1 when any failed.
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kInFlight = 10;

struct Job {
    std::string url, target, sha1;
};

struct Transfer {
    CURL* easy = nullptr;
    Job job;
    std::string part;
    int fd = -1;
    EVP_MD_CTX* digest = nullptr;
    bool write_failed = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    EVP_DigestUpdate(t->digest, data, n);
    for (size_t done = 0; done < n;) {
        ssize_t w = ::write(t->fd, data + done, n - done);
        if (w <= 0) {
            t->write_failed = true;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    return n;
}

std::string hex_digest(EVP_MD_CTX* digest) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(digest, md, &length);
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 15];
    }
    return out;
}

bool begin(CURLM* multi, Transfer& t, Job job) {
    t.job = std::move(job);
    t.part = t.job.target + ".part";
    t.write_failed = false;
    t.fd = ::open(t.part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (t.fd < 0) return false;
    EVP_DigestInit_ex(t.digest, EVP_sha1(), nullptr);
    curl_easy_setopt(t.easy, CURLOPT_URL, t.job.url.c_str());
    curl_multi_add_handle(multi, t.easy);
    return true;
}

// Closes the part file and puts it in place when the transfer and its SHA-1 are good; answers whether it did.
bool finish(Transfer& t, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    const std::string sha1 = hex_digest(t.digest);
    bool good = ::close(t.fd) == 0 && code == CURLE_OK && !t.write_failed && status >= 200 && status < 300 &&
                (t.job.sha1 == "-" || t.job.sha1 == sha1);
    t.fd = -1;
    good = good && std::rename(t.part.c_str(), t.job.target.c_str()) == 0;
    if (!good) ::unlink(t.part.c_str());
    return good;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quarn_fetch_reference LIST\n");
        return 2;
    }
    std::deque<Job> jobs;
    std::ifstream list(argv[1]);
    for (std::string line; std::getline(list, line);) {
        auto tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
        if (tab == std::string::npos || tab2 == std::string::npos) continue;
        jobs.push_back({line.substr(0, tab), line.substr(tab + 1, tab2 - tab - 1), line.substr(tab2 + 1)});
    }

    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(kInFlight));
    std::vector<Transfer> transfers(kInFlight);
    std::vector<Transfer*> idle;
    for (auto& t : transfers) {
        t.easy = curl_easy_init();
        t.digest = EVP_MD_CTX_new();
        curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(t.easy, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(t.easy, CURLOPT_FOLLOWLOCATION, 1L);
        idle.push_back(&t);
    }

    std::size_t placed = 0, failed = 0;
    int running = 0;
    do {
        while (!idle.empty() && !jobs.empty()) {
            Transfer* t = idle.back();
            if (begin(multi, *t, std::move(jobs.front()))) idle.pop_back();
            else ++failed;
            jobs.pop_front();
        }
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(multi, t->easy);
            if (finish(*t, code)) ++placed;
            else ++failed;
            idle.push_back(t);
        }
        if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    } while (running > 0 || !jobs.empty());

    for (auto& t : transfers) {
        curl_easy_cleanup(t.easy);
        EVP_MD_CTX_free(t.digest);
    }
    curl_multi_cleanup(multi);
    curl_global_cleanup();
    std::printf("placed %zu, failed %zu\n", placed, failed);
    return failed == 0 ? 0 : 1;
}
