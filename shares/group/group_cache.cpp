// The files of the group cache.
#include <cstddef>
#include <iterator>

#include "group_int.h"
#include "vexa/group.h"

namespace shares::internal {

namespace {

int BuildGroupRecord(void *record)
{
    return VEXAGroupDbBuild(static_cast<VEXA_GROUP_DB *>(record));
}

// Opened, replaced and named in this order; the handle keeps name, id, desc.
// The id file takes the time of "/etc/group" but is not compared: it is
// always built with the name file.
constexpr CacheFile kGroupFiles[] = {
    {"/tmp/.db.group.name.4418", 0644, offsetof(VEXA_GROUP_DB, name), kGroupFile, true},
    {"/tmp/.db.group.desc.4418", 0644, offsetof(VEXA_GROUP_DB, desc), kGroupDescFile, true},
    {"/tmp/.db.group.id.4418", 0644, offsetof(VEXA_GROUP_DB, id), kGroupFile, false},
};

} // namespace

const CacheSet kGroupCacheSet = {
    kGroupFiles,    std::size(kGroupFiles),       sizeof(VEXA_GROUP_DB),          BuildGroupRecord,
    kLdapGroupFile, "VEXAGroupDbCheckAndRebuild", "Failed to build tmp DB files",
};

} // namespace shares::internal
