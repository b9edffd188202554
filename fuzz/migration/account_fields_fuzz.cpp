// An account file ("/etc/passwd", "/etc/shadow", "/etc/group") as an older
// release or an administrator may have left it, cut into colon-separated
// fields and joined again by the account steps' rewrite: an edit that
// changes nothing leaves the file byte for byte, and an edit that gives
// the fields back unchanged writes the same bytes. The same bytes read as
// the marks of scrambled secrets must not crash the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_int.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/migration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using migration::internal::EditAccountFields;
    const std::string path = fuzz::ScratchDir() + "/passwd";
    const std::string input(reinterpret_cast<const char *>(data), size);
    fuzz::WriteBytes(path, data, size);

    size_t lines = 0;
    if (EditAccountFields(path.c_str(),
                          [&lines](std::vector<std::string> &fields) {
                              if (fields.empty()) {
                                  std::abort();
                              }
                              ++lines;
                              return false;
                          }) != 0 ||
        fuzz::FileBytes(path) != input) {
        std::abort();
    }
    // Only the lines that hold a text reach an edit for them: those that a
    // search of each line (without its break) finds.
    for (const std::string holding : {":", "0", ":10", "x:"}) {
        size_t expected = 0;
        for (size_t at = 0; at < input.size();) {
            const size_t nl = input.find('\n', at);
            const size_t end = nl == std::string::npos ? input.size() : nl;
            const std::string_view line = std::string_view(input).substr(at, end - at);
            if (!line.empty() && line[0] != '#' && line.find(holding) != std::string_view::npos) {
                ++expected;
            }
            at = end + 1;
        }
        size_t seen = 0;
        if (EditAccountFields(
                path.c_str(),
                [&seen](std::vector<std::string> &) {
                    ++seen;
                    return false;
                },
                nullptr, holding.c_str()) != 0 ||
            seen != expected) {
            std::abort();
        }
    }
    // Said changed but left as they were: the fields join back to the line.
    if (EditAccountFields(path.c_str(), [](std::vector<std::string> &) { return true; }) < 0 ||
        fuzz::FileBytes(path) != input) {
        std::abort();
    }

    fuzz::WriteBytes(path + ".crypted", data, size);
    const migration::internal::CryptedMarks marks(path.c_str());
    marks.Scrambled("section", input);
    return 0;
}
