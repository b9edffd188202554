// The space map writer with any bytes in the values it writes (LUN names
// from a pool meta store, references from a block, UUIDs and paths from the
// tools): it refuses a document only when a value is one XML 1.0 cannot
// carry, leaving nothing written, and every map it writes is read back by
// the map reader with each value as it was.
//
// Input: a mode byte (even: the map, odd: a history copy), then for each
// value in the order of kValues a length byte and that many bytes (NUL
// ends a value as it ends the C string).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "vexa/lvm.h"
#include "vexa/raid.h"
#include "vexa/space.h"
#include "vlibc/owner.h"
#include "vlibc/unicode.h"

namespace {

using SpaceList = vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree>;

// Each value is kept short enough that the reader's fields (an LV path is
// the VG path, "/" and the LV name) hold it whole.
constexpr size_t kValueMax = 48;

// The values the writer writes, each after a fixed start that keeps the
// space of the same kind for the reader: a pool on /dev/md2 with a volume
// LV and a LUN LV, and a volume directly on /dev/md4.
enum Value {
    kPoolVgPath,
    kPoolVgUuid,
    kPoolRaidPath,
    kPoolRaidUuid,
    kVolumeLvReference,
    kVolumeLvPath,
    kLunName,
    kLunLvPath,
    kVolumePath,
    kVolumeReference,
    kVolumeRaidPath,
    kVolumeRaidUuid,
    kValueCount,
};
const char *const kStarts[kValueCount] = {
    "/dev/vg1",         "",         "/dev/md2", "",         "/volume1", "/dev/vg1/volume_1", "",
    "/dev/vg1/iscsi_0", "/dev/md4", "/volume3", "/dev/md4", "",
};

RAID_INFO *Array(const std::string &path, const std::string &uuid)
{
    RAID_INFO *pRaid = VEXARaidInfoAlloc();
    if (!pRaid) {
        std::abort();
    }
    std::snprintf(pRaid->path, sizeof(pRaid->path), "%s", path.c_str());
    std::snprintf(pRaid->uuid, sizeof(pRaid->uuid), "%s", uuid.c_str());
    pRaid->level = RAID_LEVEL_RAID1;
    return pRaid;
}

void LvAppend(LVM_VG_INFO *pVg, int kind, const std::string &reference, const std::string &path)
{
    LVM_LV_INFO *pLv = VEXALvmLvInfoAlloc();
    if (!pLv) {
        std::abort();
    }
    pLv->kind = kind;
    std::snprintf(pLv->reference, sizeof(pLv->reference), "%s", reference.c_str());
    std::snprintf(pLv->path, sizeof(pLv->path), "%s", path.c_str());
    VEXALvmLvInfoListAppend(&pVg->pLvList, pLv);
}

SpaceList Spaces(const std::vector<std::string> &v)
{
    SpaceList list;
    SPACE_INFO *pPool = VEXASpaceInfoAlloc();
    SPACE_INFO *pVolume = VEXASpaceInfoAlloc();
    if (!pPool || VEXASpaceInfoPush(list.ptr(), pPool) != 0 || !pVolume ||
        VEXASpaceInfoPush(list.ptr(), pVolume) != 0) {
        std::abort();
    }
    pPool->spaceType = SPACE_TYPE_POOL;
    std::snprintf(pPool->path, sizeof(pPool->path), "%s", v[kPoolVgPath].c_str());
    std::snprintf(pPool->reference, sizeof(pPool->reference), "@storage_pool");
    pPool->pVgInfo = VEXALvmVgInfoAlloc();
    if (!pPool->pVgInfo || VEXARaidListPush(&pPool->pRaidList, Array(v[kPoolRaidPath], v[kPoolRaidUuid])) != 0) {
        std::abort();
    }
    std::snprintf(pPool->pVgInfo->path, sizeof(pPool->pVgInfo->path), "%s", v[kPoolVgPath].c_str());
    std::snprintf(pPool->pVgInfo->uuid, sizeof(pPool->pVgInfo->uuid), "%s", v[kPoolVgUuid].c_str());
    LvAppend(pPool->pVgInfo, LVM_LV_KIND_VOLUME, v[kVolumeLvReference], v[kVolumeLvPath]);
    LvAppend(pPool->pVgInfo, LVM_LV_KIND_LUN, v[kLunName], v[kLunLvPath]);
    pVolume->spaceType = SPACE_TYPE_VOLUME;
    std::snprintf(pVolume->path, sizeof(pVolume->path), "%s", v[kVolumePath].c_str());
    std::snprintf(pVolume->reference, sizeof(pVolume->reference), "%s", v[kVolumeReference].c_str());
    if (VEXARaidListPush(&pVolume->pRaidList, Array(v[kVolumeRaidPath], v[kVolumeRaidUuid])) != 0) {
        std::abort();
    }
    return list;
}

const LVM_LV_INFO *LvOf(const LVM_VG_INFO *pVg, int kind)
{
    for (const LVM_LV_INFO *pLv = pVg ? pVg->pLvList : nullptr; pLv; pLv = pLv->pNext) {
        if (pLv->kind == kind) {
            return pLv;
        }
    }
    std::abort();
}

// The reader makes an LV's path from the VG path and the last component of
// the written one.
std::string LvPathRead(const std::string &vgPath, const std::string &written)
{
    return vgPath + "/" + written.substr(written.rfind('/') + 1);
}

void Same(const std::string &expected, const char *szRead)
{
    if (expected != szRead) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const int mode = (in.Byte() & 1) ? SPACE_XML_MODE_HISTORY : SPACE_XML_MODE_MAP;
    std::vector<std::string> v;
    bool carried = true;
    for (const char *start : kStarts) {
        const std::string_view bytes = in.Take(in.Byte() % (kValueMax + 1));
        v.push_back(start + std::string(bytes.substr(0, bytes.find('\0'))));
        carried = carried && vlibc::Utf8XmlText(v.back().c_str());
    }
    const SpaceList list = Spaces(v);

    const std::string path = fuzz::ScratchDir() + "/space_mapping.xml";
    vlibc::UniqueFile out(std::fopen(path.c_str(), "w"));
    if (!out) {
        std::abort();
    }
    const SPACE_XML_CONTEXT context = {out.get(), mode};
    const int rc = VEXASpaceXmlWrite(&context, list.get());
    if (out.CloseChecked() != 0) {
        std::abort();
    }
    if (rc != 0) {
        // Refused only for a value XML cannot carry, and then with nothing
        // written.
        if (carried || !fuzz::FileBytes(path).empty()) {
            std::abort();
        }
        return 0;
    }
    if (!carried) {
        std::abort();
    }
    SpaceList read;
    if (VEXASpaceMapFileParse(path.c_str(), read.ptr()) != 2 || !read->pNext) {
        std::abort();
    }
    const SPACE_INFO *pPool = read.get();
    const SPACE_INFO *pVolume = read->pNext;
    if (!pPool->pVgInfo || !pPool->pRaidList || !pVolume->pRaidList) {
        std::abort();
    }
    Same(v[kPoolVgPath], pPool->path);
    Same(v[kPoolVgPath], pPool->pVgInfo->path);
    Same(v[kPoolVgUuid], pPool->pVgInfo->uuid);
    Same(v[kPoolRaidPath], pPool->pRaidList->pInfo->path);
    Same(v[kPoolRaidUuid], pPool->pRaidList->pInfo->uuid);
    const LVM_LV_INFO *pVolumeLv = LvOf(pPool->pVgInfo, LVM_LV_KIND_VOLUME);
    Same(v[kVolumeLvReference], pVolumeLv->reference);
    Same(LvPathRead(v[kPoolVgPath], v[kVolumeLvPath]), pVolumeLv->path);
    const LVM_LV_INFO *pLunLv = LvOf(pPool->pVgInfo, LVM_LV_KIND_LUN);
    Same(v[kLunName], pLunLv->reference);
    Same(LvPathRead(v[kPoolVgPath], v[kLunLvPath]), pLunLv->path);
    Same(v[kVolumePath], pVolume->path);
    Same(v[kVolumeReference], pVolume->reference);
    Same(v[kVolumeRaidPath], pVolume->pRaidList->pInfo->path);
    Same(v[kVolumeRaidUuid], pVolume->pRaidList->pInfo->uuid);
    return 0;
}
