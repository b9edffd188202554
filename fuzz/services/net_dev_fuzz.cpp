// The kernel's interface counter table as "/proc/net/dev" gives it, and
// whatever a damaged or foreign table may hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_scratch.h"
#include "net/net_int.h"
#include "vexa/net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size);
    for (const int rows : {1, 2, static_cast<int>(VEXA_NET_MAX_IF)}) {
        FILE *fp = fopen(path.c_str(), "re");
        if (!fp) {
            return 0;
        }
        VEXA_NET_STAT table[VEXA_NET_MAX_IF];
        const int got = services::internal::NetStatParse(fp, table, rows);
        fclose(fp);
        if (got > rows) {
            __builtin_trap();
        }
        for (int i = 0; i < got; ++i) {
            if (table[i].name[sizeof(table[i].name) - 1] != '\0') {
                __builtin_trap();
            }
        }
    }
    return 0;
}
