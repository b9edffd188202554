// Growing a logical volume by a size or over all free space of its group.
#include <fcntl.h>

#include "lvm_int.h"
#include "vlibc/owner.h"

int VEXALvmLvExpand(const char *szVgPath, const char *szLvName, uint64_t sizeMiB)
{
    if (!szVgPath || !szLvName) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::vector<std::string> argv = {storage::internal::kLvextend, "--alloc", "inherit",
                                     std::string(szVgPath) + "/" + szLvName};
    if (sizeMiB != 0) {
        argv.emplace_back("--size");
        argv.emplace_back(std::to_string(sizeMiB) + "M");
    } else {
        // lvextend counts a bare "100%VG" as the new size (the whole group,
        // which fails while other volumes hold part of it); "+100%FREE"
        // grows the volume by every free extent.
        argv.emplace_back("-l");
        argv.emplace_back("+100%FREE");
    }
    // The tool's messages stay for whoever looks into a failed expansion.
    const vlibc::UniqueFd log(
        open(storage::internal::kLvExpandLog, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    const std::string text = storage::internal::LvmCommandText(argv, " > /var/log/lv_log_expand 2>&1");
    if (storage::internal::LvmToolRun(argv, log ? log.get() : -1) != 0) {
        VLIBC_LOG("Failed to do '%s'", text.c_str());
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}
