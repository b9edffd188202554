// The dated copies of the space map in "/etc/space", each with the member
// disks of every array, of which the newest 20 are kept.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "space_int.h"
#include "vlibc/rewrite.h"

namespace {

// Copies hold the member disks' serial numbers: root's alone.
constexpr mode_t kHistoryMode = 0600;

// The history copies, in byte order: the time stamp in their names makes
// that the order in which they were written.
bool HistoryNames(std::vector<std::string> *pNames)
{
    const vlibc::UniqueDir dir(opendir(kSpaceHistoryDir));
    if (!dir) {
        VLIBC_LOG("Failed to opendir '%s', errno=%m", kSpaceHistoryDir);
        return false;
    }
    const std::size_t prefix = std::strlen(kSpaceHistoryPrefix);
    while (const dirent *pEntry = readdir(dir.get())) {
        const std::string name = pEntry->d_name;
        if (name.size() < 14 || name.compare(0, prefix, kSpaceHistoryPrefix) != 0) {
            continue;
        }
        struct stat st {};
        if (fstatat(dirfd(dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            pNames->push_back(name);
        }
    }
    std::sort(pNames->begin(), pNames->end());
    return true;
}

} // namespace

int VEXASpaceHistoryDump(const SPACE_INFO *pList)
{
    if (storage::internal::SpaceFolderMake(kSpaceHistoryDir, 0700) != 0) {
        VLIBC_LOG("Failed to mkdir : /etc/space , errno=%m");
        return -1;
    }
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    if (!localtime_r(&now, &local) || std::strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &local) == 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    const std::string path = std::string(kSpaceHistoryDir) + "/" + kSpaceHistoryPrefix + "_" + stamp + ".xml";
    vlibc::Rewrite rewrite;
    if (rewrite.BeginNew(path.c_str(), kHistoryMode, geteuid(), getegid(), VLIBC_HERE) != 0) {
        VLIBC_LOG("Failed to fopen %s, errno=%m", path.c_str());
        return -1;
    }
    const SPACE_XML_CONTEXT context = {rewrite.Out(), SPACE_XML_MODE_HISTORY};
    if (VEXASpaceXmlWrite(&context, pList) != 0) {
        VLIBC_LOG("Failed to write %s", path.c_str());
        return -1;
    }
    if (rewrite.Commit(VLIBC_HERE) != 0) {
        VLIBC_LOG("Failed to rename '%s.XXXXXX' to '%s', errno=%m", path.c_str(), path.c_str());
        return -1;
    }
    std::vector<std::string> names;
    if (!HistoryNames(&names)) {
        return -1;
    }
    for (std::size_t i = 0; i + SPACE_HISTORY_KEEP < names.size(); ++i) {
        const std::string old = std::string(kSpaceHistoryDir) + "/" + names[i];
        if (unlink(old.c_str()) != 0 && errno != ENOENT) {
            VLIBC_LOG("Failed to remove %s, errno=%m", old.c_str());
        }
    }
    return 0;
}
