#include <cstdio>

#include "memory_int.h"

void storage::internal::MemInfoParse(FILE *fp, MEM_INFO *pMemInfo)
{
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
    while (std::fgets(line, sizeof(line), fp)) {
        for (size_t i = 0; i < 4; ++i) {
            unsigned long value = 0;
            if (!taken[i] && std::sscanf(line, fields[i].format, &value) == 1) {
                *fields[i].value = value;
                taken[i] = true;
                break;
            }
        }
    }
}
