// The built-in account of an older release's content manager makes way:
// it keeps its files under a name of its own.
#include <cstdio>
#include <ctime>

#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/rewrite.h"
#include "vlibc/tool.h"

int UpdateRenameCmsAccount(void)
{
    constexpr const char *kUserTool = "/usr/vexa/sbin/vexauser";
    constexpr const char *kCmsAccount = "VexamarkCMS";
    if (vlibc::RunTool({kUserTool, "--get", kCmsAccount}) != 0) {
        return 0;
    }
    char newName[128];
    std::snprintf(newName, sizeof(newName), "%s.%ld", kCmsAccount, static_cast<long>(time(nullptr)));
    if (vlibc::RunTool({kUserTool, "--rename", kCmsAccount, newName}) != 0) {
        MIGRATION_LOG("failed to rename VexamarkCMS account." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
    }
    // What the user tool changed in the account files is on the disk before
    // a later step takes the accounts for what they now are.
    vlibc::SyncFileSystemOf("/etc/passwd");
    return 0;
}
