// Filling the group caches from the group files.
#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "group_int.h"
#include "vexa/group.h"
#include "vexa/user.h"
#include "vlibc/log.h"

using namespace shares::internal;

namespace {

// A complete user cache of this build's own, under this process's private
// names: members are checked against the users as the sources hold them
// now, not against a live cache that may be stale. Its files go with it.
class PrivateUserCache {
public:
    PrivateUserCache() : suffix_(ProcessSuffix(kPrivateSuffix)) {}
    ~PrivateUserCache()
    {
        VEXAUserDbClose(users_);
        RemoveCacheFiles(kUserCacheSet, suffix_.c_str());
    }
    PrivateUserCache(const PrivateUserCache &) = delete;
    PrivateUserCache &operator=(const PrivateUserCache &) = delete;

    int Build()
    {
        RemoveCacheFiles(kUserCacheSet, suffix_.c_str());
        if (VEXAUserDbOpenFromFiles(&users_, O_RDWR | O_CREAT | O_EXCL, suffix_.c_str()) != 0 ||
            VEXAUserDbBuild(users_) != 0) {
            VLIBC_LOG("Failed to build tmp DB files " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
        return 0;
    }
    VEXA_USER_DB *Get() const { return users_; }

private:
    std::string suffix_;
    VEXA_USER_DB *users_ = nullptr;
};

} // namespace

int VEXAGroupDbBuild(VEXA_GROUP_DB *pdbGroup)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbGroup, -1);
    // The times are those of the sources as they are about to be read: a
    // source changed while the build runs is then newer than its cache.
    time_t times[kMaxCacheFiles];
    if (ReadSourceTimes(kGroupCacheSet, times) != 0) {
        return -1;
    }
    PrivateUserCache users;
    if (users.Build() != 0) {
        return -1;
    }
    GroupLineData data{users.Get(), pdbGroup->id};
    if (LoadSource(pdbGroup->name, kGroupFile, 4, GroupLineInsert, &data) != 0) {
        return -1;
    }
    if (LdapBound() && access(kLdapGroupFile, F_OK) == 0 &&
        LoadSource(pdbGroup->name, kLdapGroupFile, 2, LdapGroupLineInsert, nullptr) != 0) {
        return -1;
    }
    if (LoadSource(pdbGroup->desc, kGroupDescFile, 2, nullptr, nullptr) != 0) {
        return -1;
    }
    if (StoreCurrentId(pdbGroup->id, kGroupFile, "_@GID__INDEX@_", 65536, 95536, "#CURRENT_GID") != 0) {
        return -1;
    }
    return StoreSourceTimes(kGroupCacheSet, pdbGroup, times);
}
