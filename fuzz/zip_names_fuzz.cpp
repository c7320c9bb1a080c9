// The hand-written central-directory reader on whole archives: any bytes end in names or in "Zip archive
// inconsistent", never in a crash or a read past the end; every name it answers stands in the archive's bytes
// where its header says, and decodes to valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "lib/zip_extract.hpp"
#include "platform/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream archive(bytes);
    auto names = quarn::read_raw_names(archive);
    if (!names) {
        if (names.error().text != "Zip archive inconsistent") std::abort();
        return 0;
    }
    for (const auto& name : *names) {
        // The flags field, then the name 38 bytes further on (the rest of the 46-byte header between them).
        if (name.flags_at < 8 || name.flags_at + 38 + name.bytes.size() > size) std::abort();
        const std::uint64_t header = name.flags_at - 8;
        if (bytes.compare(header, 4, "PK\x01\x02") != 0) std::abort();
        const auto flags = static_cast<std::uint16_t>(data[name.flags_at] | (data[name.flags_at + 1] << 8));
        if (flags != name.flags || bytes.compare(header + 46, name.bytes.size(), name.bytes) != 0) std::abort();
        for (bool utf8_flag : {false, true})
            if (!quarn::is_valid_utf8(quarn::decode_entry_name(name.bytes, utf8_flag))) std::abort();
    }
    return 0;
}
