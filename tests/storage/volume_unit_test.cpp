// Volume paths: kinds and numbers, volume roots and cut paths; the order of
// a list of mounted volumes.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/volume.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

// Three results are told apart: 1 for a volume path that parsed, 0 for a path that is something
// else, -1 for a null argument. The digits must be followed by a slash or the end, so
// "/volume12/share" gives number 12 while "/volume1a" gives 0. A prefix without digits still
// parses, with number 0.
TEST(VolumePathTest, KindAndNumber)
{
    struct Case {
        const char *path;
        int ret;
        int kind;
        int number;
    } cases[] = {
        {"/volume1", 1, VOL_PATH_KIND_VOLUME, 1},
        {"/volume12/share", 1, VOL_PATH_KIND_VOLUME, 12},
        {"/volume", 1, VOL_PATH_KIND_VOLUME, 0},
        {"/volume/share", 1, VOL_PATH_KIND_VOLUME, 0},
        {"/volume1a", 0, 0, 0},
        {"/volume1.snap_2/x", 0, 0, 0},
        {"/volumes", 0, 0, 0},
        {"/volumeX2/share", 1, VOL_PATH_KIND_X, 2},
        {"/volumeX2b", 0, 0, 0},
        {"/volumeUSB1/usbshare", 1, VOL_PATH_KIND_USB, 1},
        {"/volumeUSB3/usbshare1", 1, VOL_PATH_KIND_USB, 3},
        {"/volumeSATA1/x", 1, VOL_PATH_KIND_SATA, 1},
        {"/volumeSATA/satashare", 1, VOL_PATH_KIND_SATA, 0},
        {"/volumeGluster4/brick", 1, VOL_PATH_KIND_GLUSTER, 4},
        {"/tmp", 0, 0, 0},
        {"volume1", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The -7 marks both fields, so that a refused path can be seen to leave kind as the caller
        // had it.
        VOL_PATH_NUM num = {-7, -7};
        EXPECT_EQ(c.ret, VEXAVolumePathParse(c.path, &num));
        if (c.ret == 1) {
            EXPECT_EQ(c.kind, num.kind);
            EXPECT_EQ(c.number, num.number);
        } else {
            EXPECT_EQ(-7, num.kind);
        }
    }

    VOL_PATH_NUM num;
    // Cleared first, so that the code read after the call cannot be one left by earlier work.
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXAVolumePathParse(nullptr, &num));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VEXAVolumePathParse("/volume1", nullptr));
}

// Success is 0 here, not 1 as in VEXAVolumePathParse, and the two differ on some paths:
// "/volume1.snap_2/x" has the root "/volume1" although the number parse refuses it, and a bare
// "/volume" parses with number 0 but has no root. USB and SATA roots take in the second component,
// which must begin with usbshare or satashare; "/volumeSATA/satashareX" is cut back to
// "/volumeSATA/satashare".
TEST(VolumePathTest, VolumeRoots)
{
    struct Case {
        const char *path;
        int ret;
        const char *root;
        int kind;
    } cases[] = {
        {"/volume3", 0, "/volume3", VOL_PATH_KIND_VOLUME},
        {"/volume1/share/dir", 0, "/volume1", VOL_PATH_KIND_VOLUME},
        {"/volume1.snap_2/x", 0, "/volume1", VOL_PATH_KIND_VOLUME},
        {"/volumeGluster2/brick", 0, "/volumeGluster2", VOL_PATH_KIND_GLUSTER},
        {"/volumeX5/share", 0, "/volumeX5", VOL_PATH_KIND_X},
        {"/volumeUSB1/usbshare2-1/dir", 0, "/volumeUSB1/usbshare2-1", VOL_PATH_KIND_USB},
        {"/volumeUSB1/usbshare/dir", 0, "/volumeUSB1/usbshare", VOL_PATH_KIND_USB},
        {"/volumeUSB1/usbshare", 0, "/volumeUSB1/usbshare", VOL_PATH_KIND_USB},
        {"/volumeUSB1/other/dir", -1, "", 0},
        {"/volumeSATA2/satashare1-3/d", 0, "/volumeSATA2/satashare1-3", VOL_PATH_KIND_SATA},
        {"/volumeSATA2/satashare/d", 0, "/volumeSATA2/satashare", VOL_PATH_KIND_SATA},
        {"/volumeSATA1/x", -1, "", 0},
        {"/volumeSATA/satashare4-2/d", 0, "/volumeSATA/satashare4-2", VOL_PATH_KIND_SATA},
        {"/volumeSATA/satashare", 0, "/volumeSATA/satashare", VOL_PATH_KIND_SATA},
        {"/volumeSATA/satashareX", 0, "/volumeSATA/satashare", VOL_PATH_KIND_SATA},
        {"/volume", -1, "", 0},
        {"/tmp/x", -1, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Kind starts at a value that no row expects, so a failed parse that wrote it would show.
        VOL_PATH_INFO info = {"", -7};
        EXPECT_EQ(c.ret, VEXAVolumeRootPathParse(c.path, &info));
        if (c.ret == 0) {
            EXPECT_STREQ(c.root, info.root);
            EXPECT_EQ(c.kind, info.kind);
        } else {
            EXPECT_EQ(-7, info.kind);
        }
    }
    VOL_PATH_INFO info;
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXAVolumeRootPathParse(nullptr, &info));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// Keeps the first n components of an absolute path. The capacity is measured against the whole
// input and not the cut: "/a/b/c" takes 7 bytes with its terminator, so a capacity of 6 is refused
// even for the result "/a", and 7 passes. Asking for 4 components of a path with 3 is refused too.
TEST(VolumePathTest, ComponentsCut)
{
    struct Case {
        const char *path;
        int n;
        int capacity;
        int ret;
        const char *cut;
    } cases[] = {
        {"/a/b/c", 1, 64, 0, "/a"},     {"/a/b/c", 2, 64, 0, "/a/b"},
        {"/a/b/c", 3, 64, 0, "/a/b/c"}, {"/a/b/c", 4, 64, -1, ""},
        {"/a/b/", 2, 64, 0, "/a/b"},    {"/volumeUSB1/usbshare/x/y", 2, 64, 0, "/volumeUSB1/usbshare"},
        {"/a/b/c", 0, 64, -1, ""},      {"a/b", 1, 64, -1, ""},
        {"/a/b/c", 1, 6, -1, ""},       {"/a/b/c", 1, 7, 0, "/a"},
        {"/a/b/c", 1, -1, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.n) + " " + std::to_string(c.capacity));
        char buf[64] = "";
        // Reset for each row, or the code of one refused row could satisfy the next.
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        EXPECT_EQ(c.ret, VEXAPathComponentsCut(c.path, c.n, buf, c.capacity));
        if (c.ret == 0) {
            EXPECT_STREQ(c.cut, buf);
        } else {
            EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        }
    }
}

// The numbers of a sorted list, each with the tag that tells records of
// the same number apart.
std::string Sorted(const std::vector<std::pair<int, char>> &records)
{
    MOUNT_VOL_INFO *head = nullptr;
    // Walking from the back while pushing at the front gives a list in the order of the vector,
    // which the stability check depends on.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        // The zeroed record leaves device terminated after its single tag character.
        auto *r = static_cast<MOUNT_VOL_INFO *>(std::calloc(1, sizeof(MOUNT_VOL_INFO)));
        r->volumeNumber = it->first;
        r->device[0] = it->second;
        r->next = head;
        head = r;
    }
    // The sort may return another record as the head, so ownership is taken of its result and the
    // old head is not used again.
    vlibc::Owned<MOUNT_VOL_INFO, VEXAMountVolInfoFree> sorted(VEXAMountVolInfoSort(head));
    std::string out;
    for (const MOUNT_VOL_INFO *r = sorted.get(); r; r = r->next) {
        out += std::to_string(r->volumeNumber) + r->device[0] + " ";
    }
    return out;
}

// Equal numbers must keep their input order: the tags a, b and c of the three records numbered 2
// come out as "2a 2b 2c" although other numbers stood between them.
TEST(MountVolSortTest, AscendingAndEqualNumbersKeepTheirOrder)
{
    EXPECT_EQ("", Sorted({}));
    EXPECT_EQ("7a ", Sorted({{7, 'a'}}));
    EXPECT_EQ("1a 2a ", Sorted({{2, 'a'}, {1, 'a'}}));
    EXPECT_EQ("1x 2a 2b 2c 3q 10z ", Sorted({{10, 'z'}, {2, 'a'}, {3, 'q'}, {2, 'b'}, {1, 'x'}, {2, 'c'}}));
    std::vector<std::pair<int, char>> many;
    // The input runs from 1000 down to 1, so the whole list has to be reversed.
    for (int n = 1000; n > 0; --n) {
        many.push_back({n, 'v'});
    }
    const std::string all = Sorted(many);
    EXPECT_EQ(0u, all.find("1v 2v 3v "));
    // "1000v " is 6 characters long, so finding it at size minus 6 means that it ends the text.
    EXPECT_EQ(all.size() - 6, all.rfind("1000v "));
}

} // namespace
