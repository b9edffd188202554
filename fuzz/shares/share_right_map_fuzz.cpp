// A share rights map and an smb.conf as earlier releases or another program
// left them: the map brought up to date for one share. The input holds the
// smb.conf text, a NUL byte, and the map text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "rights/rights_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const void *nul = std::memchr(data, 0, size);
    const size_t cut = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - data) : size;
    const std::string smbConf = fuzz::InputFile(data, cut, "smb.conf");
    const size_t rest = cut < size ? cut + 1 : size;
    const std::string map = fuzz::InputFile(data + rest, size - rest, "share_right.map");
    shares::internal::ShareMapSetIn(map.c_str(), smbConf.c_str(), "usbshare1", nullptr, nullptr);
    shares::internal::ShareMapSetIn(map.c_str(), smbConf.c_str(), "usbshare1", nullptr, "GUID-1");
    return 0;
}
