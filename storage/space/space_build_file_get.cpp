// The building files "/tmp/space/space_building_<pid>_<n>" of the spaces
// under construction; those of builders that are gone are deleted.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "space_int.h"
#include "vlibc/file.h"
#include "vlibc/hash.h"
#include "vlibc/proc.h"
#include "vlibc/str.h"

namespace {

// Turns the building files of live builders into a list of records. VEXASpaceBuildFileGet walks
// the directory, lets ParseName pick out the file names and their two numbers, and deletes files
// whose pid is no longer alive. Each other file is read into one shared hash by the keys listed
// here, and RecordOf copies the pairs into a new record. The records gather in an owner, so an
// error partway frees them all and leaves the caller's pointer NULL.
constexpr const char *kKeys[] = {"pid",        "path",           "space_type",       "device_type",      "step",
                                 "build_task", "is_add_spare",   "pool_path",        "building_devices", "disks",
                                 "raid_level", "reuse_space_id", "target_space_path"};

// pid and n of a name "space_building_<pid>_<n>", nothing else in it.
bool ParseName(const char *szName, int *pPid, int *pNumber)
{
    constexpr std::string_view kPrefix = "space_building_";
    const std::string_view name(szName);
    if (name.rfind(kPrefix, 0) != 0) {
        return false;
    }
    const std::string_view rest = name.substr(kPrefix.size());
    const std::size_t sep = rest.find('_');
    if (sep == std::string_view::npos) {
        return false;
    }
    // Both parts must be plain digits before they are parsed, which rules out signs, blanks and
    // empty parts. "space_building_812_3" gives pid 812 and n 3, while "space_building_812_3_1"
    // fails because its second part is "3_1".
    auto digits = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return digits(rest.substr(0, sep)) && digits(rest.substr(sep + 1)) &&
           storage::internal::SpaceParseInt(rest.substr(0, sep), pPid) &&
           storage::internal::SpaceParseInt(rest.substr(sep + 1), pNumber);
}

// A missing key counts as success and leaves the field as it was, which is zeroed in a new record;
// only a value that is there and does not fit returns false.
bool TextField(const VLIBC_SZ_HASH *pHash, const char *szKey, char *szField, int cbField)
{
    const char *value = VLIBCSzHashGetValue(pHash, szKey);
    return !value || vlibc::FormatInto(szField, cbField, "%s", value);
}

bool IntField(const VLIBC_SZ_HASH *pHash, const char *szKey, int *pField)
{
    const char *value = VLIBCSzHashGetValue(pHash, szKey);
    return !value || storage::internal::SpaceParseInt(value, pField);
}

// A list that can't be split is only logged, unlike a bad number or text, so it does not cost the
// caller the whole record.
void ListField(const VLIBC_SZ_HASH *pHash, const char *szKey, VLIBC_SZ_LIST **ppList)
{
    const char *value = VLIBCSzHashGetValue(pHash, szKey);
    if (value && VLIBCStrTok(value, ",", ppList) < 0) {
        VLIBC_LOG_DEBUG("Failed to VLIBCStrTok, val='%s'", value);
    }
}

// The record of one file's pairs; NULL when a value does not fit its field.
SPACE_BUILDING *RecordOf(const VLIBC_SZ_HASH *pHash, const char *szPath)
{
    SPACE_BUILDING *pBuilding = VEXASpaceBuildFileObjectAlloc();
    if (!pBuilding) {
        VLIBC_LOG_DEBUG("Failed to alloc space building object, errno=%m");
        return nullptr;
    }
    // The chain stops at the first bad value, and the half-filled record is then freed, so callers
    // see either a record with every scalar field accepted or NULL.
    const bool ok =
        IntField(pHash, "pid", &pBuilding->pid) && TextField(pHash, "path", pBuilding->path, sizeof(pBuilding->path)) &&
        IntField(pHash, "space_type", &pBuilding->spaceType) &&
        IntField(pHash, "device_type", &pBuilding->deviceType) && IntField(pHash, "step", &pBuilding->step) &&
        IntField(pHash, "build_task", &pBuilding->buildTask) &&
        IntField(pHash, "is_add_spare", &pBuilding->isAddSpare) &&
        TextField(pHash, "pool_path", pBuilding->poolPath, sizeof(pBuilding->poolPath)) &&
        IntField(pHash, "raid_level", &pBuilding->raidLevel) &&
        TextField(pHash, "reuse_space_id", pBuilding->reuseSpaceId, sizeof(pBuilding->reuseSpaceId)) &&
        TextField(pHash, "target_space_path", pBuilding->targetSpacePath, sizeof(pBuilding->targetSpacePath));
    if (!ok) {
        VLIBC_LOG_DEBUG("Bad value in %s", szPath);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        VEXASpaceBuildFileObjectFree(pBuilding);
        return nullptr;
    }
    ListField(pHash, "building_devices", &pBuilding->pBuildingDevices);
    ListField(pHash, "disks", &pBuilding->pDisks);
    return pBuilding;
}

} // namespace

int VEXASpaceBuildFileGet(SPACE_BUILDING **ppList)
{
    // The caller's pointer must be NULL on entry: it is overwritten at the end, and a list already
    // hanging there would be lost.
    if (!ppList || *ppList) {
        VLIBC_LOG_DEBUG("Parameter error");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    struct stat st;
    if (stat(kSpaceDir, &st) != 0) {
        // Without the directory there is nothing under construction, which is success with an
        // empty list and not an error.
        if (errno == ENOENT) {
            return 0;
        }
        VLIBC_LOG_DEBUG("Failed to access /tmp/space, errno=%m");
        VLIBC_ERR(VLIBC_ERR_STAT);
        return -1;
    }
    const vlibc::UniqueDir dir(opendir(kSpaceDir));
    if (!dir) {
        VLIBC_LOG_DEBUG("Failed to alloc open dir %s, errno=%m", kSpaceDir);
        VLIBC_ERR(errno == ENOENT ? VLIBC_ERR_NOT_REGULAR : VLIBC_ERR_OPEN);
        return -1;
    }
    vlibc::OwnedList keys(VLIBCSzListAlloc(512));
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (!keys || !hash) {
        VLIBC_LOG_DEBUG("Failed to alloc hash, vexa_err = 0x%X", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    for (const char *key : kKeys) {
        if (VLIBCSzListPush(keys.ptr(), key) < 0) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    SPACE_BUILDING *pList = nullptr;
    vlibc::Owned<SPACE_BUILDING, VEXASpaceBuildFileObjectFree> owner;
    while (const dirent *entry = readdir(dir.get())) {
        int pid = 0;
        int number = 0;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
            !ParseName(entry->d_name, &pid, &number)) {
            continue;
        }
        char path[64];
        if (!vlibc::FormatInto(path, sizeof(path), "%s/%s", kSpaceDir, entry->d_name)) {
            continue;
        }
        // The pid tested is the one in the file name, so a file left by a dead builder is dropped
        // without being read.
        if (!VLIBCProcIsPidAlive(pid)) {
            // Its builder is gone: the space will never be finished.
            unlink(path);
            continue;
        }
        // The hash is reused for each file. Without the reset, a key missing from this file would
        // keep the value of the file before it.
        VLIBCSzHashReset(hash.get());
        // A file that yields no pair at all ends the whole call with -1. The error code is saved
        // before the logging, and a failed open is reported as VLIBC_ERR_NOT_REGULAR.
        if (VLIBCFileGetKeys(path, keys.get(), hash.ptr(), "=") < 1) {
            const int code = VLIBCErrorCodeGet();
            VLIBC_LOG_DEBUG("Failed to alloc open %s, errno=%m", path);
            if (code == VLIBC_ERR_OPEN) {
                VLIBC_ERR(VLIBC_ERR_NOT_REGULAR);
            }
            return -1;
        }
        SPACE_BUILDING *pBuilding = RecordOf(hash.get(), path);
        if (!pBuilding) {
            return -1;
        }
        // This number exists only in the file name, so RecordOf can't fill it from the pairs.
        pBuilding->fileNumber = number;
        VEXASpaceBuildFileObjectPush(owner.ptr(), pBuilding);
    }
    // From here the caller owns the records and frees them with VEXASpaceBuildFileObjectFree.
    pList = owner.release();
    *ppList = pList;
    return 0;
}
