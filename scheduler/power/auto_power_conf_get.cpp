// One list of the power schedule file.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "power_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace scheduler::internal {

namespace {

// The leading decimal number of an entry line; false when it does not fit
// the 32 bits of a packed entry.
bool PackedValue(std::string_view line, uint32_t *pValue)
{
    // Summed in 64 bits and checked after each digit, so the limit can be passed without wrapping:
    // 4294967295 is accepted, 4294967296 refused.
    uint64_t value = 0;
    size_t i = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(line[i] - '0');
        if (value > UINT32_MAX) {
            return false;
        }
    }
    *pValue = static_cast<uint32_t>(value);
    return i > 0;
}

} // namespace

// Reads on from the stream's current position: skips to the section's header, then gathers entries
// until a line starting with '[', iMax entries or the end. When pLines is given it can end up
// longer than *pCount, as it also takes lines that yield no entry.
PowerListFound PowerListRead(FILE *in, int iList, int iMax, VEXA_POWER_SCHED *pEntries, int *pCount,
                             std::vector<std::string> *pLines)
{
    const char *section = iList == VEXA_POWER_ON_LIST ? kPowerOnSection : kPowerOffSection;
    *pCount = 0;
    vlibc::UniqueMalloc<char> buf;
    size_t cap = 0;
    ssize_t n;
    bool header = false;
    // getline reuses one buffer and may move it as it grows, so a view of a line holds only until
    // the next call.
    while (!header && (n = getline(buf.ptr(), &cap, in)) > 0) {
        header = VLIBCFileMatchSection(buf.get(), static_cast<int>(n), section) == 1;
    }
    if (!header) {
        return std::ferror(in) ? PowerListFound::Failed : PowerListFound::NoHeader;
    }
    while (*pCount < iMax && (n = getline(buf.ptr(), &cap, in)) > 0) {
        const std::string_view line(buf.get(), static_cast<size_t>(n));
        if (line.front() == '[') {
            break;
        }
        // Blank lines and other text that does not start with a digit end here and are not kept in
        // pLines either.
        if (line.front() < '0' || line.front() > '9') {
            continue;
        }
        // Stored before the number is parsed or range-checked, so a caller that rewrites the file
        // keeps lines the entry list drops.
        if (pLines) {
            pLines->emplace_back(line.substr(0, line.size() - (line.back() == '\n')));
        }
        uint32_t packed = 0;
        if (!PackedValue(line, &packed)) {
            continue;
        }
        VEXA_POWER_SCHED entry{};
        entry.enabled = static_cast<uint8_t>(auto_power_field_get(packed, 0));
        entry.weekdays = static_cast<uint8_t>(auto_power_field_get(packed, 1));
        entry.hour = static_cast<uint8_t>(auto_power_field_get(packed, 2));
        entry.minute = static_cast<uint8_t>(auto_power_field_get(packed, 3));
        if (!PowerEntryInRange(entry)) {
            VLIBC_LOG("Skip power schedule entry out of range [%.*s]",
                      static_cast<int>(line.size() - (line.back() == '\n')), line.data());
            continue;
        }
        pEntries[(*pCount)++] = entry;
    }
    // getline ends the loop alike at the end of the file and on a read error; ferror tells the two
    // apart.
    return std::ferror(in) ? PowerListFound::Failed : PowerListFound::List;
}

} // namespace scheduler::internal

using namespace scheduler::internal;

int VEXAAutoPowerConfGet(int iList, int iMax, VEXA_POWER_SCHED *pEntries)
{
    VLIBC_CHECK_ARG(((void *)0) != pEntries, -1);
    VLIBC_CHECK_ARG(0 <= iMax, -1);

    vlibc::UniqueFile in(std::fopen(kPowerSchedPath, "re"));
    if (!in) {
        // A schedule file that does not exist counts as an empty list, not as a failure.
        if (errno == ENOENT) {
            return 0;
        }
        VLIBC_ERR(VEXA_POWER_ERR_OPEN);
        return -1;
    }
    int count = 0;
    switch (PowerListRead(in.get(), iList, iMax, pEntries, &count)) {
    case PowerListFound::List:
        return count;
    case PowerListFound::NoHeader:
        return -1;
    case PowerListFound::Failed:
        break;
    }
    VLIBC_ERR(VLIBC_ERR_READ);
    return -1;
}
