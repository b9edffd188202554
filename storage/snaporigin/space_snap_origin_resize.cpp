// Giving a space's snapshot origin the new size of the device under it:
// the table reloaded, then the target suspended and resumed to take it.
// Whatever fails, the target is resumed before the call returns.
#include <string>
#include <vector>

#include "snaporigin_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/tool.h"

int VEXASpaceSnapOriginResize(const char *szDevice, SPACE_INFO *pSpace)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != szDevice, -1);
    VLIBC_CHECK_ARG(((void *)0) != pSpace, -1);
    const vlibc::Owned<char, VEXASpaceSnapOriginStrFree> name(VEXASpaceSnapOriginNameGet(pSpace->reference));
    if (pSpace->snapOriginDevice[0] == '\0' || !name) {
        VLIBC_LOG("Can't parse Volume %s\n", pSpace->reference);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    struct Step {
        std::vector<std::string> args;
        std::string table;
    };
    const Step steps[] = {
        {{"reload", name.get()}, SnapOriginTable(VEXASpaceDeviceSectorsGet(szDevice), szDevice)},
        {{"suspend", name.get()}, ""},
        {{"resume", name.get()}, ""},
    };
    const auto failed = [&](const Step &step) {
        std::vector<std::string> argv{kSnapOriginDmsetup};
        argv.insert(argv.end(), step.args.begin(), step.args.end());
        VLIBC_LOG("Update size of snapshot-origin of %s fail\n", pSpace->reference);
        VLIBC_LOG(" in executing: %s\n", vlibc::ToolCommandText(argv).c_str());
        VLIBC_ERR(VLIBC_ERR_CHILD);
    };
    const Step &resume = steps[2];
    for (const Step &step : steps) {
        if (SnapOriginDmsetup(step.args, step.table)) {
            continue;
        }
        failed(step);
        // A failed reload or suspend may leave the target suspended, and
        // every write to the volume would hang on it: it is always resumed.
        if (&step != &resume && !SnapOriginDmsetup(resume.args)) {
            failed(resume);
        }
        return -1;
    }
    return 0;
}
