// What the power family shares: the power schedule file's layout (the two
// list headers and the packed entry of each line), the range of an entry,
// the reader of one list, and the opening of the hardware driver device.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vexa/autopower.h"

namespace scheduler::internal {

inline constexpr const char *kPowerSchedPath = "/etc/power_sched.conf";
inline constexpr const char *kPowerOnSection = "Power On schedule";
inline constexpr const char *kPowerOffSection = "Power Off schedule";

// Byte n of a packed entry line: 0 enabled, 1 weekday mask, 2 hour, 3
// minute (bits 24, 16, 8, 0); 0 for n above 3.
uint32_t auto_power_field_get(uint32_t packed, int n);
// Sets byte n, masked to its field (1, 127, 31, 63); n above 3 leaves the
// value as it is.
void auto_power_field_set(uint32_t *pPacked, int n, uint32_t value);
// The header "[name]" of the list and one "%d" line per entry.
void auto_power_section_write(FILE *out, int iList, int iCount, const VEXA_POWER_SCHED *pEntries);
// The header of the list and the lines as they are, each ended by a line
// break.
void PowerSectionLinesWrite(FILE *out, int iList, const std::vector<std::string> &lines);

// An entry the hardware and the power-task ids can hold: enabled 0 or 1,
// days among Sunday..Saturday, a real hour and minute. An entry beyond
// these would make an id whose digits run into each other.
inline bool PowerEntryInRange(const VEXA_POWER_SCHED &entry)
{
    return entry.enabled <= 1 && entry.weekdays <= 127 && entry.hour <= 23 && entry.minute <= 59;
}

// What reading one list from an open file found.
enum class PowerListFound { List, NoHeader, Failed };

// Reads at most iMax entries of the list from the stream, passing over
// lines that are no entry or out of range; *pCount gets their number. With
// pLines, every entry line read (one that begins with a digit, whether
// taken or passed over) is added to it as it stands, without its break.
PowerListFound PowerListRead(FILE *in, int iList, int iMax, VEXA_POWER_SCHED *pEntries, int *pCount,
                             std::vector<std::string> *pLines = nullptr);

} // namespace scheduler::internal
