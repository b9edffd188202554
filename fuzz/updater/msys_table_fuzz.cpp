// The msys flash's partition table as its driver reports it (sizes and
// data lengths of eight partitions), and the plan of an update made from
// it.
//
// Input: sixteen 32-bit words (size and data length of each partition),
// then the sizes of the six images (0: not in the patch).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/updater/fuzz_patch.h"
#include "install/install_int.h"
#include "install/redboot/redboot_int.h"
#include "mtd_fixtures.h"
#include "run/run_int.h"
#include "updt/redboot.h"
#include "updt/updater.h"

namespace {

constexpr const char *kPatchDir = "/fuzz/patch";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    vexasim::Appliance::MakeDirs(kPatchDir);
    vexasim::Appliance::WriteFile("/etc.defaults/VERSION", "buildnumber=\"3700\"\n");
    for (int i = 0; i < UPDT_MSYS_PARTS; ++i) {
        vexasim::AddMtdPartition(i, updater::internal::gMSysPartNames[i], 8 * UPDT_MSYS_ERASE_BLOCK,
                                 UPDT_MSYS_ERASE_BLOCK);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    std::string table;
    for (int i = 0; i < 2 * UPDT_MSYS_PARTS; ++i) {
        uint32_t word = 0;
        const std::string_view bytes = in.Take(4);
        std::memcpy(&word, bytes.data(), bytes.size());
        table += std::to_string(word) + (i % 2 ? "\n" : " ");
    }
    vexasim::Appliance::WriteFile("/sys/class/mtd/mtd0/msys_table", table);

    fuzz::SetUpRedBootRun(kPatchDir);
    fuzz::WriteImages(in, kPatchDir, 997);
    std::vector<UPDT_FIS_ENTRY> entries(UPDT_MSYS_PARTS);
    if (UPDTMSysGetPartitionInfo(entries.data(), UPDT_MSYS_PARTS) == UPDT_MSYS_PARTS) {
        UPDTMSysInitPatchInfo(entries.data(), UPDT_MSYS_PARTS);
    }
    updater::internal::gRedBootPlatform.Release();
    fuzz::ForgetLog();
    return 0;
}
