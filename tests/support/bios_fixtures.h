// The appliance's hardware driver device "/dev/vexabios" as the simulated
// appliance has it: a regular file answered by the scripted driver of the
// platform layer (include/platform/bios.h). Call these inside an appliance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexasim {

// One answer of the scripted driver: the call's result, or the errno of a
// failed call, and the bytes the driver stores at the start of the record.
struct BiosAnswer {
    int result = 0;
    int err = 0;
    std::string bytes{};
};

// One request the driver received: its number and the record's bytes as the
// caller passed them (hasArg false: no record).
struct BiosCall {
    unsigned long request = 0;
    bool hasArg = false;
    std::string bytes{};
};

// Makes "/dev/vexabios" and the driver's folder; without answers every
// request answers 0.
void InstallBiosDriver();
// The answers to `request`, used in turn (the last one repeats).
void ScriptBiosRequest(unsigned long request, const std::vector<BiosAnswer> &answers);
// The little-endian bytes of an int32, as the driver fills one.
std::string Int32Bytes(int32_t value);
// The requests received so far, oldest first.
std::vector<BiosCall> BiosCalls();

} // namespace vexasim
