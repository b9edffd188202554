// What the lvm2 tools ("vgs", "pvs", "lvs") may print, also from broken
// metadata: every reader of their output, with the input as each tool's
// answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/lvm.h"

namespace {

constexpr const char *kAnswer = "/.vexasim/lvm.out";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    // Groups are listed only where the platform says RAID is supported.
    vexasim::Appliance::WriteFile("/etc.defaults/vexainfo.conf", "supportraid=\"yes\"\n");
    for (const char *tool : {"/sbin/vgs", "/sbin/pvs", "/sbin/lvs"}) {
        vexasim::Appliance::InstallScript(tool, std::string("exec /bin/cat ") + kAnswer + "\n");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteBytes(kAnswer, data, size);
    LVM_PV_SB_LIST *pPvs = nullptr;
    if (VEXALvmPvSbEnum(&pPvs) >= 0) {
        VEXALvmPvSbListFree(pPvs);
    }
    LVM_VG_SB_LIST *pVgs = nullptr;
    VEXALvmVgSbEnum(&pVgs);
    VEXALvmVgSbListFree(pVgs);
    char buf[256] = "";
    VEXALvmGetLvpath("/dev/md2", buf, sizeof(buf));
    VEXALvmLvUuidGet("/dev/vg1/volume_1", buf, sizeof(buf));
    LVM_LV_INFO *pLvs = nullptr;
    VEXALvmVgSbEnumLv("/dev/vg1", &pLvs);
    VEXALvmLvInfoListFree(pLvs);
    // One "vgs" line, with the same answer for its PV and LV listings.
    fuzz::Input input(data, size);
    const std::string line = input.Line(512);
    LVM_VG_SB *pVg = VEXALvmVgSbAlloc();
    if (pVg) {
        VEXALvmVgSbLineParse(line.c_str(), static_cast<int>(line.size() + 1), pVg);
        VEXALvmVgSbFree(pVg);
    }
    LVM_PV_SB pv{};
    VEXALvmPvParseLine(line.c_str(), &pv);
    fuzz::ForgetLog();
    return 0;
}
