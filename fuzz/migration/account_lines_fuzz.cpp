// The passwd, shadow and group files of an older release, as the system
// account step finds them (the input holds the three, parted by a 0x1e
// byte), brought to hold the account in the program: whatever the files
// hold, a case left to the script changes none of them, and once the
// account is in place a second run finds it there and changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

#include "account/account_int.h"
#include "fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using migration::internal::AccountLines;
    using migration::internal::EnsureAccountLines;
    const std::string dir = fuzz::ScratchDir();
    const std::string paths[3] = {dir + "/passwd", dir + "/shadow", dir + "/group"};
    std::string_view input(reinterpret_cast<const char *>(data), size);
    for (const std::string &path : paths) {
        const size_t cut = input.find('\x1e');
        const std::string_view part = input.substr(0, cut);
        fuzz::WriteBytes(path, part.data(), part.size());
        unlink((path + ".bak").c_str());
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    }
    const auto snapshot = [&paths] {
        return fuzz::FileBytes(paths[0]) + '\x1e' + fuzz::FileBytes(paths[1]) + '\x1e' + fuzz::FileBytes(paths[2]);
    };
    const std::string before = snapshot();
    const AccountLines first = EnsureAccountLines(paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), "postgres", 55,
                                                  55, "/var/services/pgsql", "/bin/sh");
    if (first == AccountLines::Script && snapshot() != before) {
        std::abort();
    }
    if (first == AccountLines::InPlace) {
        const std::string placed = snapshot();
        if (EnsureAccountLines(paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), "postgres", 55, 55,
                               "/var/services/pgsql", "/bin/sh") != AccountLines::InPlace ||
            snapshot() != placed) {
            std::abort();
        }
    }
    return 0;
}
