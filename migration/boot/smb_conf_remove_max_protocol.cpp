// The "max protocol" option taken out of a Samba configuration, so that the
// new release's Samba offers the protocols it supports.
#include <cstring>

#include "step/step_int.h"
#include "vexa/migration_boot.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

constexpr const char *kGlobal = "global";
constexpr const char *kMaxProtocol = "max protocol";

// The file has a "[global]" header, whatever the section holds.
bool HasGlobalSection(const char *szFile)
{
    vlibc::OwnedList sections(VLIBCSzListAlloc(1024));
    if (!sections || VLIBCFileEnumSection(szFile, sections.ptr()) < 0) {
        return false;
    }
    return VLIBCSzListFind(sections.get(), kGlobal) >= 0;
}

} // namespace

int SmbConfRemoveMaxProtocol(const char *szFile)
{
    vlibc::OwnedHash global(VLIBCSzHashAlloc(1024));
    if (!global) {
        MIGRATION_LOG("Failed to alloc hash, (%m)" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const int pairs = VLIBCFileGetSection(szFile, kGlobal, global.ptr());
    if (pairs <= 0) {
        // A section the removal itself left empty is done: a second run
        // must not take it for a missing one.
        if (pairs == 0 && HasGlobalSection(szFile)) {
            return 0;
        }
        MIGRATION_LOG("VLIBCFileGetSection(%s, %s) fail (%m)" VLIBC_ERR_SUFFIX, szFile, kGlobal, VLIBC_ERR_ARGS);
        return -1;
    }
    if (!VLIBCSzHashGetValue(global.get(), kMaxProtocol)) {
        return 0;
    }
    VLIBCSzHashRemoveKey(global.get(), kMaxProtocol);
    // What is left is the section as it was read: each value goes back as
    // it stands, one with a carriage return inside included, which Samba
    // reads as part of its line.
    if (migration::internal::SetReadSection(szFile, kGlobal, global.get(), "\t%s=%s\n") != 1) {
        MIGRATION_LOG("VLIBCFileSetSection(%s, %s) fail" VLIBC_ERR_SUFFIX, szFile, kGlobal, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
