// Keeps a copy of one setting in "/tmp/<key>" for programs that read it
// there.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "conf_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

constexpr std::size_t kTmpPathSize = 64;
// The longest key whose "/tmp/<key>.tmp" fits the path field: the bound
// callers have always had.
constexpr std::size_t kMaxTmpKeyLen = kTmpPathSize - sizeof("/tmp/.tmp");
// Programs that are not root read the copy.
constexpr mode_t kCopyMode = 0644;

} // namespace

int VLIBCConfInfoCopyKeyvalToTmp(const char *szKey)
{
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    // The key names a file in the world-writable /tmp: it may not lead out
    // of it, and a name cut to fit would be another file.
    VLIBC_CHECK_ARG(((void *)0) == strchr(szKey, '/'), -1);
    VLIBC_CHECK_ARG(kMaxTmpKeyLen >= strlen(szKey), -1);

    char value[64];
    if (VLIBCFileGetKeyValue(vlibc::kSystemSettings, szKey, value, sizeof(value), 0) <= 0) {
        return -1;
    }

    char path[kTmpPathSize];
    std::snprintf(path, sizeof(path), "/tmp/%s", szKey);
    // A new file of our own (mkstemp), never a fixed scratch name that
    // someone may have made a link in advance.
    char tmpPath[kTmpPathSize + sizeof(".XXXXXX")];
    std::snprintf(tmpPath, sizeof(tmpPath), "%s.XXXXXX", path);
    vlibc::UniqueFile out(VLIBCFileTempfileOpen(tmpPath));
    if (!out) {
        VLIBC_LOG("failed to create/truncate file %s", tmpPath);
        return -1;
    }
    const bool written = fchmod(fileno(out.get()), kCopyMode) == 0 && std::fprintf(out.get(), "%s", value) >= 0 &&
                         std::fflush(out.get()) == 0;
    const bool closed = out.CloseChecked() == 0;
    if (!written || !closed) {
        VLIBC_LOG("failed to write %s to file %s", value, tmpPath);
        unlink(tmpPath);
        return -1;
    }
    if (rename(tmpPath, path) != 0) {
        VLIBC_LOG("failed to rename %s to %s", tmpPath, path);
        unlink(tmpPath);
        return -1;
    }
    return 0;
}
