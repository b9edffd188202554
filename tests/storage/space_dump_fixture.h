// The disks, arrays, blocks, pool meta stores and lvm2 answers from which
// the space map writer rebuilds the map, for the writer's tests and those
// of the functions that rebuild it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "raid_fixture.h"
#include "vexa/space.h"
#include "vexasim.h"
#include "vlibc/owner.h"

namespace storage_test {

using Block = vlibc::Owned<VEXA_BLOCK, VEXASpaceBlockFree>;

// Overwrites four bytes of img, most significant first, so 1 becomes 00 00 00 01. Four bytes
// replace four, which keeps the image's length and the offsets after it. The caller sizes img
// beforehand, since an offset past its end throws.
inline void PutBe(std::string &img, size_t at, uint32_t v)
{
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
    // The length is passed because small values start with zero bytes, at which a C string would
    // end.
    img.replace(at, 4, b, 4);
}

// A zeroed disk whose partition 1 starts at sector 2048, past the block.
inline void WriteDisk(const std::string &path)
{
    // 2 MiB, twice the 1 MiB that lies before sector 2048 with sectors of 512 bytes.
    std::string img(2 << 20, '\0');
    // 446 is the first entry of the MBR partition table: its byte 4 is the type, its bytes 8 to 11
    // the start sector. 00 08 00 00 reads as 0x0800, which is 2048.
    img[446 + 4] = static_cast<char>(0xFD);
    img[446 + 8] = 0x00;
    img[446 + 9] = 0x08; // 2048, little-endian
    // The boot signature, without which the sector is no valid MBR.
    img[510] = 0x55;
    img[511] = static_cast<char>(0xAA);
    vexasim::Appliance::WriteFile(path, img);
}

// The VG fields have defaults, so a block of a space without a VG names only the first four.
struct BlockSpec {
    int spaceType;
    std::string reference;
    std::string reuse;
    std::string description;
    std::string vgPath = {};
    std::string vgUuid = {};
    int pvCount = 0;
};

// The assertions return only from this helper; the calling test runs on after a fatal failure
// unless it checks for one.
inline void WriteBlock(const std::vector<std::string> &disks, const BlockSpec &spec)
{
    Block block(VEXASpaceBlockAlloc());
    ASSERT_TRUE(block);
    VEXASpaceBlockReset(block.get());
    std::snprintf(block->magic, sizeof(block->magic), "VEXAMARK_SUPER_BLOCK");
    block->spaceType = spec.spaceType;
    std::snprintf(block->reference, sizeof(block->reference), "%s", spec.reference.c_str());
    std::snprintf(block->reuseSpaceId, sizeof(block->reuseSpaceId), "%s", spec.reuse.c_str());
    std::snprintf(block->description, sizeof(block->description), "%s", spec.description.c_str());
    // The flag follows from the path, so an empty vgPath describes a space without LVM.
    block->lvm = spec.vgPath.empty() ? 0 : 1;
    std::snprintf(block->vgPath, sizeof(block->vgPath), "%s", spec.vgPath.c_str());
    std::snprintf(block->vgUuid, sizeof(block->vgUuid), "%s", spec.vgUuid.c_str());
    block->designedPvCount = spec.pvCount;
    vlibc::OwnedList list(VLIBCSzListAlloc(256));
    for (const std::string &disk : disks) {
        VLIBCSzListPush(list.ptr(), disk.c_str());
    }
    ASSERT_EQ(0, VEXASpaceDiskBlockSet(list.get(), block.get()));
}

// A pool meta store of the VG with the slots given.
inline void WritePoolStore(const std::string &vgPath, const std::vector<std::pair<std::string, std::string>> &slots)
{
    // A header of 72 bytes, then 2048 bytes a slot: two slots make 4168 bytes, the second starting
    // at 2120. A slot's second string starts 1024 bytes in, so the first must be shorter than that
    // to keep a terminating zero.
    std::string img(72 + 2048 * slots.size(), '\0');
    img.replace(0, 30, "VEXAMARK_POOL_META_SUPER_BLOCK");
    PutBe(img, 64, 1);
    PutBe(img, 68, static_cast<uint32_t>(slots.size()));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        img.replace(72 + 2048 * i, slots[i].first.size(), slots[i].first);
        img.replace(72 + 2048 * i + 1024, slots[i].second.size(), slots[i].second);
    }
    vexasim::Appliance::MakeDirs(vgPath);
    vexasim::Appliance::WriteFile(vgPath + "/vexa_vg_reserved_area", img);
}

// Members are kernel names such as "sda3", without "/dev/". Their position becomes their slot, and
// the array is at full strength.
inline MdArray Array(int number, const std::vector<std::string> &members, int kernelLevel)
{
    MdArray a;
    a.number = number;
    a.kernelLevel = kernelLevel;
    a.raidDisks = a.activeDisks = static_cast<int>(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        a.members.push_back({.name = members[i], .state = "in_sync", .slot = std::to_string(i)});
    }
    return a;
}

// An array whose members carry an md superblock with this UUID.
inline void WriteArrayWithUuid(const MdArray &a, const std::string &uuid)
{
    // Every member gets the same role text whatever its slot; only the UUID varies between calls.
    WriteArray(a);
    for (const MdMember &m : a.members) {
        SetExamine("/dev/" + m.name, ExamineOutput12(uuid, "nas:2", "Active device 0"));
    }
}

inline vexasim::FakeResponse Out(const std::string &text)
{
    vexasim::FakeResponse r;
    r.out = text;
    return r;
}

// "vgs" as the lvm2 tools answer for one VG over md2 and md3.
inline vexasim::FakeSpec VgsOf(const std::string &lvLines)
{
    // The VG has 4 GiB, of which 1 GiB is free, in extents of 4 MiB. Only the answer about its LVs
    // is the caller's.
    vexasim::FakeSpec spec;
    spec.rules = {
        {.words = {"vg_name,vg_uuid,vg_size,vg_free,vg_extent_size"},
         .response = Out("  vg1|VG-UUID-1|4294967296B|1073741824B|4194304B\n")},
        {.words = {"pv_name", "/dev/vg1"}, .response = Out("  /dev/md2\n  /dev/md3\n")},
        {.words = {"/dev/vg1", "lv_name,lv_uuid,lv_size"}, .response = Out(lvLines)},
    };
    return spec;
}

// Lines for VgsOf, as name, UUID and size in bytes: 1 GiB, 2 GiB and 12 MiB.
inline const std::string kLvs = "  volume_1|LV-1|1073741824\n  iscsi_0|LV-2|2147483648\n"
                                "  vexa_vg_reserved_area|LV-3|12582912\n";

} // namespace storage_test
