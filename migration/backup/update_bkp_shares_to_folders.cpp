// Older backup tasks name the shares they save; newer ones name folders,
// a share being the folder at its root.
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "backup_int.h"
#include "step/step_int.h"
#include "vexa/migration_backup.h"
#include "vlibc/file.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace migration::internal;

namespace {

constexpr const char *kPairFormat = "\t%s=\"%s\"\n";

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

// A hash of the same pairs; null when it could not be made.
vlibc::OwnedHash CopyOf(const VLIBC_SZ_HASH *pHash)
{
    vlibc::OwnedHash copy(VLIBCSzHashAlloc(1024));
    vlibc::OwnedList keys(VLIBCSzListAlloc(512));
    if (!copy || !keys || VLIBCSzHashEnumKey(pHash, keys.ptr()) < 0) {
        return vlibc::OwnedHash();
    }
    for (int i = 0; i < keys.get()->count; ++i) {
        const char *key = VLIBCSzListGet(keys.get(), i);
        if (VLIBCSzHashSetValue(copy.ptr(), key, VLIBCSzHashGetValue(pHash, key)) < 0) {
            return vlibc::OwnedHash();
        }
    }
    return copy;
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
    // The sections that the walk's writer would refuse, for a carriage
    // return inside an old value, which the readers take as part of its
    // line: written after the walk, their pairs as they stand.
    std::vector<std::pair<std::string, vlibc::OwnedHash>> later;
    const int ret = vlibc::EditSections(szFile, [&](const char *szSection,
                                                    std::span<const std::pair<std::string, std::string>> pairs,
                                                    vlibc::SectionWrite *pWrite) {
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
        if (!vlibc::SectionFile::CanStore(szSection, section.get())) {
            // A later section of the name is handed the same pairs.
            for (const auto &held : later) {
                if (held.first == szSection) {
                    return 0;
                }
            }
            vlibc::OwnedHash copy = CopyOf(section.get());
            if (!copy) {
                failed = true;
                return -1;
            }
            later.emplace_back(szSection, std::move(copy));
            return 0;
        }
        pWrite->pHash = section.get();
        pWrite->szFormat = kPairFormat;
        return 1;
    });
    // A file that could not be rewritten keeps every section unconverted:
    // that is a failed conversion too, which the next run does again.
    if (failed || (walked && ret != 0)) {
        MIGRATION_LOG("Fail to convert bkp_share to bkp_folder in %s", szFile);
        return -1;
    }
    // As the walk's writes, their results are not tested: a section still
    // refused, or not written, keeps its share list for the next run.
    for (const auto &held : later) {
        SetReadSection(szFile, held.first.c_str(), held.second.get(), kPairFormat);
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
