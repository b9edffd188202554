// The checksum tool's answer for one file against the CRC and size listed.
#include <cstdio>

#include "checksum_int.h"
#include "updt/checksum.h"
#include "vlibc/owner.h"

// Accepts one file only when the first line of the tool's output starts with exactly the listed
// CRC and size; null arguments, an empty output or a differing field count as a mismatch, while an
// output that cannot be opened has its own error.
int VEXAChecksumLineCompare(const char *szOutPath, const char *szCrc, const char *szSize)
{
    if (szOutPath == nullptr || szCrc == nullptr || szSize == nullptr) {
        return VEXA_CKSUM_ERR_MISMATCH;
    }
    const vlibc::UniqueFile out(std::fopen(szOutPath, "re"));
    if (!out) {
        return VEXA_CKSUM_ERR_OPEN;
    }
    char line[updater::internal::kChecksumLineSize];
    if (std::fgets(line, sizeof(line), out.get()) == nullptr || line[0] == '\0' || line[0] == '\n') {
        return VEXA_CKSUM_ERR_MISMATCH;
    }
    const std::vector<std::string> fields =
        updater::internal::ChecksumTokens(line, {updater::internal::kChecksumLineSize}, 2);
    // The fields are compared as text, not as numbers, so a listed "007" does not match "7".
    if (fields.size() < 2 || fields[0] != szCrc || fields[1] != szSize) {
        return VEXA_CKSUM_ERR_MISMATCH;
    }
    return 0;
}
