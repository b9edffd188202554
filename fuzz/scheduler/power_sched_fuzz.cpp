// Power schedule files as hand edits and older releases left them: both
// lists read, every entry in range (so that its task id keeps its digits),
// every entry line kept as it stands for a rewrite of the other list, and a
// list written back reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backends/backends_int.h"
#include "fuzz/fuzz_scratch.h"
#include "power/power_int.h"
#include "vlibc/owner.h"

using namespace scheduler::internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size);
    for (int list = VEXA_POWER_ON_LIST; list <= VEXA_POWER_OFF_LIST; ++list) {
        vlibc::UniqueFile in(std::fopen(path.c_str(), "re"));
        if (!in) {
            std::abort();
        }
        VEXA_POWER_SCHED entries[VEXA_POWER_SCHED_MAX] = {};
        int count = -1;
        std::vector<std::string> lines;
        if (PowerListRead(in.get(), list, VEXA_POWER_SCHED_MAX, entries, &count, &lines) != PowerListFound::List) {
            continue;
        }
        if (count < 0 || count > VEXA_POWER_SCHED_MAX || lines.size() < static_cast<size_t>(count)) {
            std::abort();
        }
        // The lines kept for a rewrite of the other list: each an entry line
        // without its break.
        for (const std::string &line : lines) {
            if (line.empty() || line.front() < '0' || line.front() > '9' || line.find('\n') != std::string::npos) {
                std::abort();
            }
        }
        for (int i = 0; i < count; ++i) {
            const int32_t id = vexaautopower_get_from_psched(&entries[i], list);
            VEXA_POWER_SCHED decoded{};
            int off = -1;
            if (id < 0 || !vexaautopower_id_decode(id, &decoded, &off) || off != list ||
                std::memcmp(&decoded, &entries[i], sizeof(decoded)) != 0) {
                std::abort();
            }
        }
        const std::string again = fuzz::ScratchDir() + "/again";
        {
            vlibc::UniqueFile out(std::fopen(again.c_str(), "we"));
            auto_power_section_write(out.get(), list, count, entries);
        }
        vlibc::UniqueFile back(std::fopen(again.c_str(), "re"));
        VEXA_POWER_SCHED reread[VEXA_POWER_SCHED_MAX] = {};
        int recount = -1;
        if (PowerListRead(back.get(), list, VEXA_POWER_SCHED_MAX, reread, &recount) != PowerListFound::List ||
            recount != count || std::memcmp(reread, entries, sizeof(entries[0]) * static_cast<size_t>(count)) != 0) {
            std::abort();
        }
    }
    return 0;
}
