// The packed entry of a power schedule line.
#include "power_int.h"

namespace scheduler::internal {

namespace {

struct Field {
    int shift;
    uint32_t mask;
};
// One byte for each field, from the top down: enabled, weekdays, hour, minute. PowerListRead and
// auto_power_section_write rely on this order for n.
constexpr Field kFields[] = {{24, 1}, {16, 127}, {8, 31}, {0, 63}};

} // namespace

uint32_t auto_power_field_get(uint32_t packed, int n)
{
    if (n < 0 || n > 3) {
        return 0;
    }
    // Gives the whole byte, not cut to the field's mask, so a stored minute of 70 is read as 70
    // and not as 6.
    return (packed >> kFields[n].shift) & 0xFF;
}

void auto_power_field_set(uint32_t *pPacked, int n, uint32_t value)
{
    if (!pPacked || n < 0 || n > 3) {
        return;
    }
    const Field f = kFields[n];
    *pPacked = (*pPacked & ~(uint32_t{0xFF} << f.shift)) | ((value & f.mask) << f.shift);
}

namespace {

void SectionHeaderWrite(FILE *out, int iList)
{
    std::fprintf(out, "[%s]\n", iList == VEXA_POWER_ON_LIST ? kPowerOnSection : kPowerOffSection);
}

} // namespace

// Adds back the newline that PowerListRead stripped, so kept lines go out with their text
// unchanged.
void PowerSectionLinesWrite(FILE *out, int iList, const std::vector<std::string> &lines)
{
    SectionHeaderWrite(out, iList);
    for (const std::string &line : lines) {
        std::fwrite(line.data(), 1, line.size(), out);
        std::fputc('\n', out);
    }
}

void auto_power_section_write(FILE *out, int iList, int iCount, const VEXA_POWER_SCHED *pEntries)
{
    SectionHeaderWrite(out, iList);
    for (int i = 0; i < iCount; ++i) {
        uint32_t packed = 0;
        auto_power_field_set(&packed, 0, pEntries[i].enabled);
        auto_power_field_set(&packed, 1, pEntries[i].weekdays);
        auto_power_field_set(&packed, 2, pEntries[i].hour);
        auto_power_field_set(&packed, 3, pEntries[i].minute);
        // The enabled mask holds the top byte to 0 or 1, so the cast to int cannot turn negative.
        std::fprintf(out, "%d\n", static_cast<int>(packed));
    }
}

} // namespace scheduler::internal
