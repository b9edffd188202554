// The checksum tool's answer for one file against the CRC and size listed.
#include <cstdio>
#include <memory>

#include "checksum_int.h"
#include "updt/checksum.h"

int VEXAChecksumLineCompare(const char *szOutPath, const char *szCrc, const char *szSize)
{
    if (szOutPath == nullptr || szCrc == nullptr || szSize == nullptr) {
        return VEXA_CKSUM_ERR_MISMATCH;
    }
    std::unique_ptr<FILE, int (*)(FILE *)> out(std::fopen(szOutPath, "r"), &std::fclose);
    if (!out) {
        return VEXA_CKSUM_ERR_OPEN;
    }
    char line[updt_cksum::kLineSize];
    if (std::fgets(line, sizeof(line), out.get()) == nullptr || line[0] == '\0' || line[0] == '\n') {
        return VEXA_CKSUM_ERR_MISMATCH;
    }
    const std::vector<std::string> fields =
        updt_cksum::Tokens(line, {updt_cksum::kLineSize}, 2);
    if (fields.size() < 2 || fields[0] != szCrc || fields[1] != szSize) {
        return VEXA_CKSUM_ERR_MISMATCH;
    }
    return 0;
}
