// The scripted hardware driver of the simulated appliance: its script and
// its record of requests.
#include "bios_fixtures.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "vexasim.h"

namespace vexasim {

namespace {

// Holds one script per request number under "answers", and the file "calls" with the requests
// received.
constexpr const char *kModelDir = "/sys/kernel/vexabios_model";

// The loop variable must be unsigned: a signed 0x80 would print as ffffff80 and be cut to "ff" by
// the three-byte buffer.
std::string Hex(const std::string &bytes)
{
    std::string hex;
    char pair[3];
    for (const unsigned char c : bytes) {
        std::snprintf(pair, sizeof(pair), "%02x", c);
        hex += pair;
    }
    return hex;
}

// Undoes Hex, two digits per byte. An odd length throws, an empty string gives no bytes, and stoi
// throws on a pair that does not start as a number.
std::string Unhex(const std::string &hex)
{
    if (hex.size() % 2 != 0) {
        throw std::runtime_error("odd hex record: " + hex);
    }
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// Pads to at least eight upper-case digits, so 0x12ab becomes "0x000012AB". This is the script's
// file name, so its spelling must stay fixed.
std::string RequestName(unsigned long request)
{
    char name[24];
    std::snprintf(name, sizeof(name), "0x%08lX", request);
    return name;
}

} // namespace

void InstallBiosDriver()
{
    Appliance::MakeDirs(std::string(kModelDir) + "/answers");
    Appliance::WriteFile("/dev/vexabios", "", 0600);
}

void ScriptBiosRequest(unsigned long request, const std::vector<BiosAnswer> &answers)
{
    std::string script;
    for (const BiosAnswer &a : answers) {
        // A nonzero err wins over result and is written negated: err 5 gives "-5", while result 3
        // with the byte 0x01 gives "3 01".
        script += (a.err != 0 ? std::to_string(-a.err) : std::to_string(a.result));
        if (!a.bytes.empty()) {
            script += " " + Hex(a.bytes);
        }
        script += "\n";
    }
    // Made here too, so a script can be written before InstallBiosDriver is called.
    Appliance::MakeDirs(std::string(kModelDir) + "/answers");
    Appliance::WriteFile(std::string(kModelDir) + "/answers/" + RequestName(request), script);
}

std::string Int32Bytes(int32_t value)
{
    // Shifting the unsigned form keeps negative values well defined: 258 gives 02 01 00 00, and -1
    // gives four FF bytes.
    const auto v = static_cast<uint32_t>(value);
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return bytes;
}

std::vector<BiosCall> BiosCalls()
{
    std::vector<BiosCall> calls;
    // If the file cannot be opened, the loop reads nothing and the list is empty.
    std::ifstream in(std::string(kModelDir) + "/calls");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string request;
        std::string record;
        fields >> request >> record;
        BiosCall call;
        call.request = std::stoul(request, nullptr, 16);
        // A lone "-" marks a call without a record and must not reach Unhex, which would throw on
        // its odd length.
        call.hasArg = record != "-";
        if (call.hasArg) {
            call.bytes = Unhex(record);
        }
        calls.push_back(call);
    }
    return calls;
}

} // namespace vexasim
