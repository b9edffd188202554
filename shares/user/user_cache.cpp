// The cache sets: opening, trusting, checking, rebuilding and the stored
// source times, shared by the user, secret and group caches.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <string>

#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/bdb.h"
#include "vlibc/log.h"

namespace shares::internal {

namespace {

int BuildUserRecord(void *record)
{
    return VEXAUserDbBuild(static_cast<VEXA_USER_DB *>(record));
}

int BuildSecretRecord(void *record)
{
    return VEXAUserSecretDbBuild(static_cast<VEXA_USER_SECRET_DB *>(record));
}

// The shadow cache holds no password but the account's ageing and expiry,
// which are root's business alone, as the source's are.
constexpr CacheFile kUserFiles[] = {
    {"/tmp/.db.user.name.4418", 0644, offsetof(VEXA_USER_DB, name), kPasswdFile, true},
    {"/tmp/.db.user.misc.4418", 0644, offsetof(VEXA_USER_DB, misc), kUserConfFile, true},
    {"/tmp/.db.user.appprivilege.4418", 0644, offsetof(VEXA_USER_DB, appPrivilege), kAppPrivilegeFile, true},
    {"/tmp/.db.user.uid.4418", 0644, offsetof(VEXA_USER_DB, uid), kPasswdFile, false},
    {"/tmp/.db.user.shadow.4418", 0600, offsetof(VEXA_USER_DB, shadow), kShadowFile, true},
};

constexpr CacheFile kSecretFiles[] = {
    {"/tmp/.db.user.smb.4418", 0600, offsetof(VEXA_USER_SECRET_DB, smb), kSmbPasswdFile, true},
};

// A cache file is believed only when root made it and nobody else can have
// changed it: anyone may create files in "/tmp", so a file planted at a
// cache's name before the first build must be replaced, not read. A file
// that grants more than the cache's own mode (an older build's world-readable
// shadow cache) is replaced as well.
bool Trusted(VLIBC_BDB *pDb, const CacheFile &file, const std::string &path)
{
    struct stat st;
    const int fd = pDb->db->fd(pDb->db);
    if (fd < 0 || fstat(fd, &st) != 0) {
        VLIBC_LOG("fstat(%s) failed (errno=%m)", path.c_str());
        VLIBC_ERR(VLIBC_ERR_STAT);
        return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & 07777 & ~file.mode) != 0) {
        VLIBC_LOG("[%s] is not a root-owned file of mode %04o, not trusted.", path.c_str(),
                  static_cast<unsigned>(file.mode));
        VLIBC_ERR(VLIBC_ERR_PERMISSION);
        return false;
    }
    return true;
}

} // namespace

const CacheSet kUserCacheSet = {
    kUserFiles,    std::size(kUserFiles),       sizeof(VEXA_USER_DB),           BuildUserRecord,
    kLdapUserFile, "VEXAUserDbCheckAndRebuild", "Failed to build tmp DB files",
};

const CacheSet kUserSecretCacheSet = {
    kSecretFiles, std::size(kSecretFiles),           sizeof(VEXA_USER_SECRET_DB),           BuildSecretRecord,
    nullptr,      "VEXAUserSecretDbCheckAndRebuild", "Failed to build tmp secret DB files",
};

VLIBC_BDB *&CacheSlot(const CacheSet &set, void *record, std::size_t i)
{
    return *reinterpret_cast<VLIBC_BDB **>(static_cast<char *>(record) + set.files[i].slot);
}

std::string CacheFilePath(const CacheFile &file, const char *suffix)
{
    std::string path = file.base;
    if (suffix) {
        path += suffix;
    }
    return path;
}

std::string ProcessSuffix(const char *kind)
{
    return kind + std::to_string(static_cast<unsigned>(getpid()));
}

int OpenCacheRecord(const CacheSet &set, void *&record, int flags, const char *suffix)
{
    void *opened = std::calloc(1, set.recordSize);
    if (!opened) {
        VLIBC_LOG("calloc failed (errno=%m)");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (std::size_t i = 0; i < set.count; ++i) {
        const CacheFile &file = set.files[i];
        const std::string path = CacheFilePath(file, suffix);
        VLIBC_BDB *pDb = VLIBCBdbOpenMode(path.c_str(), flags, 0, file.mode);
        if (pDb && !Trusted(pDb, file, path)) {
            VLIBCBdbClose(pDb);
            pDb = nullptr;
        }
        if (!pDb) {
            CloseCacheRecord(set, opened);
            return -1;
        }
        CacheSlot(set, opened, i) = pDb;
    }
    CloseCacheRecord(set, record);
    record = opened;
    return 0;
}

int CloseCacheRecord(const CacheSet &set, void *record)
{
    if (!record) {
        return 0;
    }
    int rc = 0;
    for (std::size_t i = 0; i < set.count; ++i) {
        VLIBC_BDB *&slot = CacheSlot(set, record, i);
        if (slot && VLIBCBdbClose(slot) != 0) {
            rc = -1;
        }
        slot = nullptr;
    }
    std::free(record);
    return rc;
}

void RemoveCacheFiles(const CacheSet &set, const char *suffix)
{
    for (std::size_t i = 0; i < set.count; ++i) {
        const std::string path = CacheFilePath(set.files[i], suffix);
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            VLIBC_LOG("unlink(%s) failed (errno=%m)", path.c_str());
        }
    }
}

RootScope::RootScope() : saved_(geteuid()), ok_(seteuid(0) == 0) {}

RootScope::~RootScope()
{
    if (ok_ && saved_ != 0) {
        seteuid(saved_);
    }
}

void *OpenCurrentCacheRecord(const CacheSet &set)
{
    const RootScope root;
    const int flags = root.Ok() ? O_RDWR : O_RDONLY;
    void *record = nullptr;
    if (OpenCacheRecord(set, record, flags, nullptr) != 0) {
        if (RebuildCacheSet(set) != 0) {
            VLIBC_LOG("Failed to rebuild DB " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return nullptr;
        }
        if (OpenCacheRecord(set, record, flags, nullptr) != 0) {
            VLIBC_LOG("Still failed to open DB after rebuild " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return nullptr;
        }
        return record;
    }
    // A stale cache that cannot be rebuilt now is still the best answer
    // there is; the next open tries again.
    if (CheckAndRebuildCacheRecord(set, record) != 0) {
        VLIBC_LOG("%s failed " VLIBC_ERR_SUFFIX, set.checkName, VLIBC_ERR_ARGS);
    }
    return record;
}

int CheckAndRebuildCacheRecord(const CacheSet &set, void *&record)
{
    const char *names[kMaxCacheFiles + 1] = {};
    std::string paths[kMaxCacheFiles];
    for (std::size_t i = 0; i < set.count; ++i) {
        paths[i] = set.files[i].base;
        names[i] = paths[i].c_str();
    }
    bool stale = VEXAUserDbHealthCheck(names) != 1;
    for (std::size_t i = 0; i < set.count && !stale; ++i) {
        if (!set.files[i].compared) {
            continue;
        }
        bool sourceFailed = false;
        const int differs = CompareSyncTime(CacheSlot(set, record, i), set.files[i].source, &sourceFailed);
        if (differs < 0 && sourceFailed) {
            return -1;
        }
        // A cache file without a readable sync time is damaged, and would
        // otherwise never be rebuilt.
        stale = differs != 0;
    }
    if (!stale) {
        return 0;
    }
    if (RebuildCacheSet(set) != 0) {
        VLIBC_LOG("Failed to rebuild DB " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    if (OpenCacheRecord(set, record, O_RDWR, nullptr) != 0) {
        VLIBC_LOG("Failed to open DB after rebuilt " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int RebuildCacheSet(const CacheSet &set)
{
    const RootScope root;
    if (!root.Ok()) {
        VLIBC_LOG("seteuid(0) failed (%m)");
        VLIBC_ERR(VLIBC_ERR_PERMISSION);
        return -1;
    }
    // The temporary names are predictable: whatever lies there (a crashed
    // run's file, or a link planted by someone else) is removed, and the new
    // files are made exclusively, without following links, with their final
    // modes, so that root never writes through another's file and a secret
    // is never readable by others, not even while it is being built.
    const std::string suffix = ProcessSuffix(kRebuildSuffix);
    RemoveCacheFiles(set, suffix.c_str());
    void *record = nullptr;
    int rc = OpenCacheRecord(set, record, O_RDWR | O_CREAT | O_EXCL, suffix.c_str());
    if (rc == 0) {
        rc = set.build(record);
    }
    if (rc != 0) {
        VLIBC_LOG("%s " VLIBC_ERR_SUFFIX, set.buildFailed, VLIBC_ERR_ARGS);
    }
    // The library writes its last pages at the close: a file that could not
    // be written back whole must not replace a good one.
    if (CloseCacheRecord(set, record) != 0 && rc == 0) {
        VLIBC_LOG("%s " VLIBC_ERR_SUFFIX, set.buildFailed, VLIBC_ERR_ARGS);
        rc = -1;
    }
    for (std::size_t i = 0; i < set.count; ++i) {
        const CacheFile &file = set.files[i];
        const std::string temp = CacheFilePath(file, suffix.c_str());
        if (rc == 0 && VEXAFileReplace(temp.c_str(), file.base, file.mode) != 0) {
            VLIBC_LOG("VEXAFileReplace(%s) failed " VLIBC_ERR_SUFFIX, file.base, VLIBC_ERR_ARGS);
            rc = -1;
        }
        if (unlink(temp.c_str()) != 0 && errno != ENOENT) {
            VLIBC_LOG("unlink(%s) failed (errno=%m)", temp.c_str());
        }
    }
    return rc;
}

int ReadSourceTimes(const CacheSet &set, time_t times[kMaxCacheFiles])
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    for (std::size_t i = 0; i < set.count; ++i) {
        struct stat st;
        if (stat(set.files[i].source, &st) != 0) {
            VLIBC_LOG("stat(%s) failed (errno=%m)", set.files[i].source);
            VLIBC_ERR(VLIBC_ERR_STAT);
            return -1;
        }
        times[i] = st.st_mtim.tv_sec;
        // Times are kept in whole seconds: a source changed later in the same
        // second as this reading would look as old as the cache built from
        // it. Such a time is kept one second early, so that the next check
        // rebuilds once more and sees the change.
        if (st.st_mtim.tv_sec == now.tv_sec) {
            times[i] -= 1;
        }
    }
    return 0;
}

int StoreSourceTimes(const CacheSet &set, void *record, const time_t times[kMaxCacheFiles])
{
    for (std::size_t i = 0; i < set.count; ++i) {
        if (VLIBCBdbConfSyncTimeSet(CacheSlot(set, record, i), times[i]) != 0) {
            VLIBC_LOG("VLIBCBdbConfSyncTimeSet failed " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
    }
    // A list the client has not written yet has no time to keep; the build
    // did not read it either.
    if (set.ldapList && VEXALdapIsBoundAndRunning(nullptr) == 1 && access(set.ldapList, F_OK) == 0 &&
        VLIBCBdbFileSyncTimeSet(CacheSlot(set, record, 0), set.ldapList) != 0) {
        VLIBC_LOG("VLIBCBdbFileSyncTimeSet(%s) failed " VLIBC_ERR_SUFFIX, set.ldapList, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int CompareSyncTime(VLIBC_BDB *pDb, const char *szFile, bool *sourceFailed)
{
    *sourceFailed = false;
    struct stat st;
    if (stat(szFile, &st) != 0) {
        *sourceFailed = true;
        switch (errno) {
        case ENOENT:
            VLIBC_ERR(VLIBC_ERR_NO_SOURCE);
            break;
        case ENOMEM:
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            break;
        case EACCES:
            VLIBC_ERR(VLIBC_ERR_PERMISSION);
            break;
        default:
            VLIBC_ERR(VLIBC_ERR_STAT);
            break;
        }
        return -1;
    }
    return VLIBCBdbIsNeedToRebuild(pDb, st.st_mtime);
}

} // namespace shares::internal
