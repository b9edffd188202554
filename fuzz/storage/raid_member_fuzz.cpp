// The sysfs entry of one array member: the input's first line is its
// "state" attribute, the rest its "slot" attribute; the member is made from
// the entry as the member list reads it.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_scratch.h"
#include "vexa/raid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string dir = fuzz::ScratchDir() + "/dev-sdq5";
    mkdir(dir.c_str(), 0700);
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const size_t nl = text.find('\n');
    const std::string_view state = text.substr(0, nl == std::string_view::npos ? text.size() : nl + 1);
    const std::string_view slot = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    fuzz::InputFile(reinterpret_cast<const uint8_t *>(state.data()), state.size(), "dev-sdq5/state");
    fuzz::InputFile(reinterpret_cast<const uint8_t *>(slot.data()), slot.size(), "dev-sdq5/slot");
    RAID_DISK *pDisk = nullptr;
    if (VEXARaidDiskCreate(dir.c_str(), &pDisk) == 0) {
        VEXARaidDiskListFree(pDisk);
    }
    return 0;
}
