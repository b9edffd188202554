// A SMART history log as the disk may hold it, written anew with the disks
// named by their serial numbers: device lines with and without '=', "_NEW"
// lines, lines converted before, empty lines and a last line without its
// break. Two devices have serials, so that both kinds of device line are
// written; what comes out must convert to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/service_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto lookup = [](const std::string &device, std::string *serial) {
        if (device == "/dev/sda" || device == "/dev/sdb") {
            *serial = "SN" + device.substr(5);
            return true;
        }
        return false;
    };
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::string once = migration::internal::ConvertSmartLogText(text, lookup);
    if (!once.empty() && once.back() != '\n') {
        std::abort();
    }
    if (migration::internal::ConvertSmartLogText(once, lookup) != once) {
        std::abort();
    }
    return 0;
}
