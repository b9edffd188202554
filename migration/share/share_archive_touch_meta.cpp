// The marker that asks the backup service to refresh the metadata of a
// folder that an older share-archive backup recorded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "share_int.h"
#include "vexa/migration_share.h"
#include "vexa/share.h"
#include "vlibc/owner.h"

using namespace migration::internal;

namespace {

constexpr const char *kMarker = ".MetaUpdate";
// Only root writes the marker; the backup service reads and removes it.
constexpr mode_t kMarkerMode = 0644;

// The components of the folder and the archived path below its volume, or
// false when one of them would leave the share: the archived path comes
// from a database on the volume, which anyone who can write the share can
// change.
bool Components(const char *szFolder, std::string_view rest, std::vector<std::string> &out)
{
    auto take = [&out](std::string_view part) {
        if (part.empty()) {
            return true;
        }
        if (part == "." || part == "..") {
            return false;
        }
        out.emplace_back(part);
        return true;
    };
    const std::string_view folder(szFolder);
    if (folder.empty() || folder.find('/') != std::string_view::npos || !take(folder)) {
        return false;
    }
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        if (!take(rest.substr(0, slash))) {
            return false;
        }
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    }
    return true;
}

// The marker made in the folder below the share, no link followed on the
// way: 0; -1 with errno set and the step that failed in *pszWhat.
int Touch(const char *szShare, const std::vector<std::string> &parts, const char **pszWhat)
{
    *pszWhat = "VLIBCFileTouch()";
    vlibc::UniqueFd dir(open(szShare, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (size_t i = 0; dir && i < parts.size(); ++i) {
        dir.reset(openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!dir) {
        return -1;
    }
    struct stat st;
    if (fstatat(dir.get(), kMarker, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        return 0;
    }
    const vlibc::UniqueFd marker(
        openat(dir.get(), kMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kMarkerMode));
    if (!marker) {
        return -1;
    }
    // The mode is the marker's own, whatever the process's mask.
    *pszWhat = "chmod()";
    return fchmod(marker.get(), kMarkerMode);
}

} // namespace

int ShareArchiveTouchMeta(const char *szDstSharePath, const char *szFolder, const char *szArchivedPath)
{
    if (!szDstSharePath || !szFolder || !szArchivedPath) {
        MIGRATION_LOG("Invalid parameter");
        return -1;
    }
    char volume[1024];
    if (VEXAShareNamePathGet(szArchivedPath, volume, sizeof(volume)) != 0) {
        MIGRATION_LOG("Fail to invoke VEXAShareNamePathGet()");
        return -1;
    }
    const std::string_view archived(szArchivedPath);
    const size_t volumeLen = std::strlen(volume);
    if (!archived.starts_with(volume)) {
        MIGRATION_LOG("Fail to invoke VEXAShareNamePathGet()");
        return -1;
    }
    std::string_view rest = archived.substr(volumeLen);
    if (rest.starts_with('/')) {
        rest.remove_prefix(1);
    }
    // A whole share has no folder of its own to refresh.
    if (rest.find('/') == std::string_view::npos) {
        return 0;
    }
    std::vector<std::string> parts;
    const std::string marker = std::string(szDstSharePath) + "/" + szFolder + "/" + std::string(rest) + "/" + kMarker;
    if (!Components(szFolder, rest, parts)) {
        MIGRATION_LOG("Archived folder [%s] is not inside the share (%s)", szArchivedPath, marker.c_str());
        return -1;
    }
    const char *what = nullptr;
    if (Touch(szDstSharePath, parts, &what) != 0) {
        const int err = errno;
        MIGRATION_LOG("Fail to invoke %s (%s) (%d)(%s)", what, marker.c_str(), err, std::strerror(err));
        return -1;
    }
    return 0;
}
