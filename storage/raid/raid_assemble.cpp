// Assembling an array from its members with mdadm.
#include <string>
#include <vector>

#include "raid_int.h"

// Builds an "mdadm -A" command from a spec and runs it. The second function turns the recorded
// description of an array into such a spec, so both ways lead through the same checks and the same
// command. The spec only borrows its strings and device list, which must stay alive until the call
// returns.
int VEXARaidAssemble(const RAID_ASSEMBLE_SPEC *pSpec)
{
    if (!pSpec || !pSpec->szPath || !pSpec->pDevices || pSpec->pDevices->count < 1) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::vector<std::string> argv = {storage::internal::kMdadm, pSpec->szPath, "-A"};
    // Force lets mdadm accept members whose metadata looks out of date, so it is left to the
    // caller to ask for it.
    if (pSpec->force) {
        argv.push_back("-f");
    }
    // With a UUID given, listed devices that belong to another array are not taken in.
    if (pSpec->szUuid) {
        argv.push_back("-u");
        argv.push_back(pSpec->szUuid);
    }
    // Starts the array even when fewer members are present than when it was last active.
    argv.push_back("--run");
    for (int i = 0; i < pSpec->pDevices->count; ++i) {
        argv.push_back(VLIBCSzListGet(pSpec->pDevices, i));
    }
    const std::string command = storage::internal::RaidCommandText(argv);
    VLIBC_LOG_DEBUG("Do cmd: '%s'", command.c_str());
    // An array that did not come up must not be taken for one that did.
    if (!storage::internal::RaidToolRun(argv).Ok()) {
        VLIBC_LOG("Failed to do '%s'", command.c_str());
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}

int VEXARaidAssembleByInfo(const RAID_INFO *pInfo)
{
    if (!pInfo) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::OwnedList devices(VLIBCSzListAlloc(1024));
    if (!devices) {
        VLIBC_LOG("Failed to allocate, errno=0x%X", VLIBCErrorCodeGet());
        return -1;
    }
    for (const RAID_DISK *p = pInfo->pDisks; p; p = p->pNext) {
        if (VLIBCSzListPush(devices.ptr(), p->path) < 0) {
            VLIBC_LOG("Failed to allocate, errno=0x%X", VLIBCErrorCodeGet());
            return -1;
        }
    }
    RAID_ASSEMBLE_SPEC spec{};
    spec.szPath = pInfo->path;
    // An empty UUID becomes null, which leaves "-u" out instead of passing it an empty value.
    spec.szUuid = pInfo->uuid[0] ? pInfo->uuid : nullptr;
    spec.force = 0;
    spec.pDevices = devices.get();
    if (VEXARaidAssemble(&spec) != 0) {
        VLIBC_LOG("Failed to assemble %s", pInfo->path);
        return -1;
    }
    return 0;
}
