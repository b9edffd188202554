// What the scripted hardware driver of the simulated appliance shares
// (described in include/platform/bios.h).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::internal {

// One scripted answer: the call's result, or the errno of a failed call,
// and the bytes the driver stores at the start of the record.
struct BiosAnswer {
    int result = 0;
    int err = 0;
    std::vector<uint8_t> bytes;
};

// Reads one answer line "RESULT [HEX]"; false when it does not parse.
bool ParseBiosAnswer(std::string_view line, BiosAnswer &answer);

} // namespace platform::internal
