// The system's memory figures from the kernel's memory table.
#include <cstdio>

#include "vexa/memory_size.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VEXASystemMemInfoGet(MEM_INFO *pMemInfo)
{
    if (!pMemInfo) {
        VLIBC_LOG("Bad parameters");
        return -1;
    }
    const vlibc::UniquePipe fp(popen("cat /proc/meminfo", "r"));
    if (!fp) {
        VLIBC_LOG("Fail to read meminfo");
        return -1;
    }
    // Each figure is found by its label: kernels differ in the lines
    // between them ("MemAvailable:" stands third on current ones).
    struct Field {
        const char *format;
        unsigned long *value;
    } const fields[] = {
        {"MemTotal: %lu", &pMemInfo->total},
        {"MemFree: %lu", &pMemInfo->free},
        {"Buffers: %lu", &pMemInfo->buffers},
        {"Cached: %lu", &pMemInfo->cached},
    };
    bool taken[4] = {};
    char line[256];
    while (std::fgets(line, sizeof(line), fp.get())) {
        for (size_t i = 0; i < 4; ++i) {
            unsigned long value = 0;
            if (!taken[i] && std::sscanf(line, fields[i].format, &value) == 1) {
                *fields[i].value = value;
                taken[i] = true;
                break;
            }
        }
    }
    return 0;
}
