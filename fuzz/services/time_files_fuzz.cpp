// The time settings' files as other programs and older releases left them:
// the NTP configuration (read and rewritten line by line), the clock file
// and the zone list.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_scratch.h"
#include "time/time_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size);
    int dst = 0;
    services::internal::TimeClockDstGet(path.c_str(), &dst);
    char shortZone[80];
    for (const char *zone : {"Taipei", "Amsterdam", ""}) {
        services::internal::TimeZoneShortGet(path.c_str(), zone, shortZone, sizeof(shortZone));
    }
    services::internal::TimeConfLineUpdate(path.c_str(), "server", "server pool.ntp.org iburst");
    services::internal::TimeConfLineUpdate(path.c_str(), "driftfile", nullptr);
    services::internal::TimeConfLineUpdate(path.c_str(), "restrict", "restrict default nomodify");
    return 0;
}
