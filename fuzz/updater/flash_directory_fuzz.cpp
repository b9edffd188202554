// The RedBoot flash directory as the flash holds it: read from the
// directory's partition, then the plan of an update made from it (which
// partitions change, how many erase blocks each keeps, the resize).
//
// Input: the erase-block size code, the installed build code, the sizes of
// the six images (0: not in the patch), then the directory's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/updater/fuzz_patch.h"
#include "install/install_int.h"
#include "install/redboot/redboot_int.h"
#include "mtd_fixtures.h"
#include "run/run_int.h"
#include "updt/mtd.h"
#include "updt/redboot.h"
#include "updt/updater.h"

namespace {

constexpr const char *kPatchDir = "/fuzz/patch";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    vexasim::Appliance::MakeDirs(kPatchDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const uint32_t eraseBlock = 512u << (in.Byte() % 8);
    vexasim::Appliance::WriteFile("/etc.defaults/VERSION",
                                  "buildnumber=\"" + std::to_string(3797 + in.Byte() % 3) + "\"\n");
    fuzz::SetUpRedBootRun(kPatchDir);
    fuzz::WriteImages(in, kPatchDir, 97);
    const std::string dir(in.Rest().substr(0, 16 * 256));
    const uint32_t partition = static_cast<uint32_t>((dir.size() / eraseBlock + 1) * eraseBlock);
    vexasim::AddMtdPartition(5, "FIS Directory", partition, eraseBlock, dir);

    int needed = 0;
    const int count = VEXAMTDGetPartitionInfo(gszDevMtdPartition, nullptr, 0, &needed);
    if (count > 0 && needed > 0) {
        std::vector<UPDT_FIS_ENTRY> entries(static_cast<size_t>(needed) / sizeof(UPDT_FIS_ENTRY) + 1);
        const int got = VEXAMTDGetPartitionInfo(gszDevMtdPartition, entries.data(), needed, &needed);
        if (got > 0) {
            for (const char *name : {"RedBoot", "zImage", "FIS Directory"}) {
                GetIdxByName(name, entries.data(), got);
            }
            if (UPDTInitPatchInfo(entries.data(), got) == 0) {
                for (int row = 0; row < updater::internal::gPartCount; ++row) {
                    if (updater::internal::gPartTable[row].balance < 0) {
                        ErrUPDTAdjustPartitionSize(updater::internal::gPartTable, updater::internal::gPartCount);
                        break;
                    }
                }
            }
        }
    }
    updater::internal::gRedBootPlatform.Release();
    fuzz::ForgetLog();
    return 0;
}
