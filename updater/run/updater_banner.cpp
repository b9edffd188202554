// The -h banner and usage text.
//
// The banner is kept in the binary only in scrambled form, so that it is not
// found (or patched) as plain text in the program file; it is unscrambled
// just before it is printed.
#include <array>
#include <cstdio>
#include <cstring>

#include "run_int.h"

namespace updater::internal {
namespace {

constexpr unsigned char BannerKey(std::size_t i)
{
    return static_cast<unsigned char>(0xA7u ^ ((i * 29u + 11u) & 0xFFu));
}

// Evaluated by the compiler: only the scrambled bytes reach the program.
template <std::size_t N> consteval auto Scramble(const char (&plain)[N])
{
    std::array<unsigned char, N - 1> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<unsigned char>(plain[i]) ^ BannerKey(i);
    }
    return out;
}

constexpr auto kBannerScrambled = Scramble("KRM updater: upgrades the KRM operating system of this storage appliance\n"
                                           "from an unpacked upgrade patch, with backup, verification and rollback.");

constexpr const char *kUsage[] = {
    "updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version file]] [-d vol]",
    " -g: for group update",
    " -c: Do configuration upgrade",
    " -p: version file path for '-c' option ",
    " -v: specify an avaible volume for upgrade task.",
    " -x: decompress hda1.tgz to VexaUpgrade.tar, default to mv hda1.tgz to VexaUpgrade.tar.gz",
    " -d: specify an upd@ter path and check version of system on disk.",
};

} // namespace

int BannerGet(char *buf, std::size_t cbBuf)
{
    if (!buf || cbBuf < kBannerScrambled.size() + 1) {
        return -1;
    }
    for (std::size_t i = 0; i < kBannerScrambled.size(); ++i) {
        buf[i] = static_cast<char>(kBannerScrambled[i] ^ BannerKey(i));
    }
    buf[kBannerScrambled.size()] = '\0';
    return static_cast<int>(kBannerScrambled.size());
}

void PrintUsage()
{
    char banner[kBannerScrambled.size() + 1];
    if (BannerGet(banner, sizeof(banner)) >= 0) {
        std::puts(banner);
    }
    for (const char *line : kUsage) {
        std::puts(line);
    }
}

} // namespace updater::internal
