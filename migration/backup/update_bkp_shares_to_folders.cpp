// Older backup tasks name the shares they save; newer ones name folders,
// a share being the folder at its root.
#include <string>

#include "backup_int.h"
#include "step/step_int.h"
#include "vexa/migration_backup.h"
#include "vlibc/file.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace migration::internal;

namespace {

// The folder list of a share list: "a,b" gives "/a:/b".
bool FoldersOfShares(const char *szShares, std::string &folders)
{
    folders.clear();
    if (*szShares) {
        folders = "/";
        for (const char *p = szShares; *p; ++p) {
            if (*p == ',') {
                folders += ":/";
            } else {
                folders += *p;
            }
        }
    }
    // The readers of the task file take at most this much.
    return folders.size() <= 4094;
}

} // namespace

int UpdateBkpSharesToFolders(const char *szFile)
{
    if (!szFile || VLIBCFileIsRegFile(szFile) != 1) {
        return 0;
    }
    vlibc::OwnedHash section(VLIBCSzHashAlloc(1024));
    vlibc::OwnedList sections(VLIBCSzListAlloc(1024));
    if (!section || !sections) {
        MIGRATION_LOG("Out of memory");
        return -1;
    }
    if (VLIBCFileEnumSection(szFile, sections.ptr()) <= 0) {
        return 0;
    }
    for (int i = 0; i < sections->count; ++i) {
        const std::string name = VLIBCSzListGet(sections.get(), i);
        VLIBCSzHashReset(section.get());
        bool ok = VLIBCFileGetSection(szFile, name.c_str(), section.ptr()) >= 0;
        const char *shares = ok ? VLIBCSzHashGetValue(section.get(), "bkp_shares") : nullptr;
        if (ok && !VLIBCSzHashGetValue(section.get(), "bkp_folders")) {
            std::string folders;
            ok = shares && FoldersOfShares(shares, folders) && HashSet(section.ptr(), "bkp_folders", folders);
        }
        if (!ok) {
            MIGRATION_LOG("Fail to convert bkp_share to bkp_folder in %s", szFile);
            return -1;
        }
        // A section converted before is left as it is.
        if (!shares) {
            continue;
        }
        VLIBCSzHashRemoveKey(section.get(), "bkp_shares");
        VLIBCFileSetSection(szFile, name.c_str(), nullptr, section.get(), "\t%s=\"%s\"\n");
    }
    return 0;
}

int UpdateLocalBkpConf(void)
{
    return UpdateBkpSharesToFolders(kLocalBkpConf);
}

int UpdateNetBkpConf(void)
{
    return UpdateBkpSharesToFolders(kNetBkpConf);
}

int UpdateS3BkpConf(void)
{
    return UpdateBkpSharesToFolders(kS3BkpConf);
}
