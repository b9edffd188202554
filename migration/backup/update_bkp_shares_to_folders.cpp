// Older backup tasks name the shares they save; newer ones name folders,
// a share being the folder at its root.
#include <span>
#include <string>
#include <utility>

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
    // One hash for every section, emptied before each: the order in which
    // it holds a section's pairs, and so writes them, is the one it always
    // had.
    vlibc::OwnedHash section(VLIBCSzHashAlloc(1024));
    if (!section) {
        MIGRATION_LOG("Out of memory");
        return -1;
    }
    bool walked = false;
    bool failed = false;
    const int ret = vlibc::EditSections(szFile, [&](const char *szSection,
                                                    std::span<const std::pair<std::string, std::string>> pairs,
                                                    vlibc::SectionWrite *pWrite) {
        (void)szSection;
        walked = true;
        VLIBCSzHashReset(section.get());
        bool ok = true;
        for (const auto &[key, value] : pairs) {
            ok = ok && VLIBCSzHashSetValue(section.ptr(), key.c_str(), value.c_str()) >= 0;
        }
        const char *shares = ok ? VLIBCSzHashGetValue(section.get(), "bkp_shares") : nullptr;
        if (ok && !VLIBCSzHashGetValue(section.get(), "bkp_folders")) {
            std::string folders;
            ok = shares && FoldersOfShares(shares, folders) && HashSet(section.ptr(), "bkp_folders", folders);
        }
        if (!ok) {
            // The sections before this one are written converted.
            failed = true;
            return -1;
        }
        // A section converted before is left as it is.
        if (!shares) {
            return 0;
        }
        VLIBCSzHashRemoveKey(section.get(), "bkp_shares");
        pWrite->pHash = section.get();
        pWrite->szFormat = "\t%s=\"%s\"\n";
        return 1;
    });
    // A file that could not be rewritten keeps every section unconverted:
    // that is a failed conversion too, which the next run does again.
    if (failed || (walked && ret != 0)) {
        MIGRATION_LOG("Fail to convert bkp_share to bkp_folder in %s", szFile);
        return -1;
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
