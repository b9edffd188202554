// Activating and deactivating a volume group (every group without a name).
#include "lvm_int.h"

namespace {

// Switches volume groups on or off through vgchange, the two public functions differing only in
// the switch they pass.
int VgChange(const char *szVg, const char *szSwitch)
{
    std::vector<std::string> argv = {storage::internal::kVgchange, szSwitch};
    // An empty name is dropped like a null one; otherwise vgchange would receive "" as an argument
    // of its own.
    if (szVg && *szVg) {
        argv.emplace_back(szVg);
    }
    if (storage::internal::LvmToolRun(argv) != 0) {
        VLIBC_LOG("Failed to do '%s'", storage::internal::LvmCommandText(argv).c_str());
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}

} // namespace

int VEXALvmVgActivate(const char *szVg)
{
    return VgChange(szVg, "-ay");
}

int VEXALvmVgDeactivate(const char *szVg)
{
    return VgChange(szVg, "-an");
}
