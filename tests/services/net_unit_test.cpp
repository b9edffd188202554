// Address texts and the parser of the kernel's counter table: what needs no
// interface of the appliance.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/net/net_int.h"
#include "vexa/net.h"
#include "vlibc/error_state.h"

namespace {

// Each row gives a text, the count VLIBNetSepIP must return, whether it must set an error, and the
// numbers it must store. Numbers follow the C prefixes: "0x0a.010.0.1" yields 10, 8, 0, 1, with
// 010 read as octal.
TEST(NetAddressTextTest, PartsOfDottedTexts)
{
    struct Case {
        const char *text = {};
        // On malformed text this is not simply how many numbers were readable. "1.2.3" gives 2, as
        // the last number has no dot after it, and "1.2..3" gives 1, as the part before an empty
        // one is not counted. "1.2.3." gives 3 and no error, so a caller that needs four parts has
        // to compare the count as well as the error code.
        int parts = {};
        bool error = {};
        int expect[4] = {};
    } cases[] = {
        {.text = "192.168.5.7", .parts = 4, .expect = {192, 168, 5, 7}},
        {.text = "0x0a.010.0.1", .parts = 4, .expect = {10, 8, 0, 1}},
        {.text = "1.2.3.", .parts = 3, .expect = {1, 2, 3}},
        {.text = "1.2.3", .parts = 2, .error = true, .expect = {1, 2}},
        {.text = "1..2.3", .parts = 0, .error = true},
        {.text = "1.2..3", .parts = 1, .error = true, .expect = {1}},
        {.text = "1.2.3.4x", .parts = 3, .error = true, .expect = {1, 2, 3}},
        {.text = "1.2.3.4.5", .parts = 3, .error = true, .expect = {1, 2, 3}},
        {.text = "", .parts = 0, .error = true},
        {.text = "a.b.c.d", .parts = 0, .error = true},
        {.text = "1.2.3.4                          ", .parts = 0, .error = true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The code outlives a call. Without this reset the error of one malformed row could still
        // be set for the next and let its check pass.
        VLIBCErrorCodeSet(0);
        // No row expects -7, so a part that is counted but never stored fails the comparison, even
        // where the expected value is 0.
        int part[4] = {-7, -7, -7, -7};
        EXPECT_EQ(c.parts, VLIBNetSepIP(c.text, part));
        EXPECT_EQ(c.error ? VEXA_ERR_NET_BAD_ADDRESS : 0, VLIBCErrorCodeGet());
        // Slots from c.parts on are not compared; the rows promise nothing about what the call
        // leaves there.
        for (int i = 0; i < c.parts; ++i) {
            EXPECT_EQ(c.expect[i], part[i]) << "part " << i;
        }
    }
}

TEST(NetAddressTextTest, HostAddresses)
{
    struct Case {
        const char *text = {};
        int ret = {};
    } cases[] = {
        {.text = "10.0.0.1", .ret = 1},
        {.text = "223.255.255.254", .ret = 1},
        {.text = "192.168.5.0", .ret = 1},
        {.text = "127.0.0.1", .ret = 0},
        {.text = "0.1.2.3", .ret = 0},
        {.text = "224.0.0.1", .ret = 0},
        {.text = "1.2.3.256", .ret = 0},
        {.text = "1.2.-3.4", .ret = 0},
        // A number beyond an int must not wrap into a small one.
        {.text = "1.2.3.4294967297", .ret = 0},
        {.text = "1.2.3", .ret = 0},
        {.text = "1.2.3.", .ret = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.ret, VLIBNetIsIPAddr(c.text));
        // Result and error code must agree. "1.2.3." shows why this needs its own check:
        // VLIBNetSepIP returns 3 for it without an error, yet here it has to end as a bad address.
        EXPECT_EQ(c.ret ? 0 : VEXA_ERR_NET_BAD_ADDRESS, VLIBCErrorCodeGet());
    }
}

TEST(NetAddressTextTest, NetmasksAndTheirPrefixes)
{
    struct Case {
        const char *text = {};
        int prefix = {}; // of VLIBNetCalMask on the parts
        int isMask = {};
        const char *normal = {}; // the text after VLIBNetIsIPMask
        // Applies to VLIBNetIsIPMask alone; the code left by VLIBNetCalMask is not compared inside
        // the loop.
        bool error = {};
    } cases[] = {
        {.text = "255.255.255.0", .prefix = 24, .isMask = 1, .normal = "255.255.255.0"},
        {.text = "255.255.254.0", .prefix = 23, .isMask = 1, .normal = "255.255.254.0"},
        {.text = "255.255.255.255", .prefix = 32, .isMask = 1, .normal = "255.255.255.255"},
        {.text = "128.0.0.0", .prefix = 1, .isMask = 1, .normal = "128.0.0.0"},
        {.text = "0xff.0377.0xfe.0", .prefix = 23, .isMask = 1, .normal = "255.255.254.0"},
        {.text = "0.0.0.0", .prefix = 0, .isMask = 0, .normal = "0.0.0.0", .error = true},
        {.text = "255.0.255.0", .prefix = 0, .isMask = 0, .normal = "255.0.255.0", .error = true},
        {.text = "255.255.255.1", .prefix = 0, .isMask = 0, .normal = "255.255.255.1", .error = true},
        {.text = "256.0.0.0", .prefix = 0, .isMask = 0, .normal = "256.0.0.0", .error = true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int part[4];
        // The array has no initial values, so all four parts must be stored before VLIBNetCalMask
        // reads them. A failure here ends the whole test, not just the row.
        ASSERT_EQ(4, VLIBNetSepIP(c.text, part));
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.prefix, VLIBNetCalMask(part));
        // VLIBNetIsIPMask rewrites its argument in place, so it gets a writable copy instead of
        // the literal. The longest text, "0xff.0377.0xfe.0", needs 17 bytes with its terminator.
        char text[32];
        strcpy(text, c.text);
        // Clears what VLIBNetCalMask may have set, so that the last check sees the result of
        // VLIBNetIsIPMask.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.isMask, VLIBNetIsIPMask(text));
        EXPECT_STREQ(c.normal, text);
        EXPECT_EQ(c.error ? VEXA_ERR_NET_BAD_ADDRESS : 0, VLIBCErrorCodeGet());
    }
    VLIBCErrorCodeSet(0);
    const int zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(0, VLIBNetCalMask(zero));
    EXPECT_EQ(0, VLIBCErrorCodeGet()) << "no mask at all is no malformed one";
}

TEST(NetAddressTextTest, AddressFamilies)
{
    struct Case {
        const char *text = {};
        int family = {};
    } cases[] = {
        {.text = "192.168.5.7", .family = 2},
        {.text = "fe80::1", .family = 10},
        {.text = "::ffff:10.0.0.1", .family = 10},
        {.text = "010.0.0.1", .family = 0},
        {.text = "1.2.3", .family = 0},
        {.text = "nas.local", .family = 0},
        {.text = "", .family = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.family, VLIBNetIPFamilyGet(c.text));
    }
    EXPECT_EQ(0, VLIBNetIPFamilyGet(nullptr));
}

// Eight receive columns come before the transmit ones, so the bytes sent are the ninth number of a
// row and the packets sent the tenth.
constexpr const char *kHeader =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
    "carrier compressed\n";

TEST(NetCounterTableTest, RowsOfTheKernelsTable)
{
    // The order differs from the table's, with both byte counts before both packet counts: "1 2 0
    // 0 0 0 0 0 3 4" becomes 1, 3, 2, 4.
    struct Row {
        const char *name;
        long long rxBytes, txBytes, rxPackets, txPackets;
    };
    struct Case {
        const char *name = {};
        std::string text = {};
        // Handed to the parser as its limit; it must not exceed the 32 elements of the array in
        // the loop below.
        int capacity = {};
        int rows = {};
        std::vector<Row> expect = {};
    } cases[] = {
        {.name = "two interfaces",
         .text = std::string(kHeader) +
                 "    lo:     100       2    0    0    0     0          0         0      100       2    0    0    0"
                 "     0       0          0\n"
                 "  eth0: 5000000   40000    1    2    0     0          0        10  7000000   30000    0    0    0"
                 "     0       0          0\n",
         .capacity = 32,
         .rows = 2,
         .expect = {{"lo", 100, 100, 2, 2}, {"eth0", 5000000, 7000000, 40000, 30000}}},
        {.name = "monitor interface left out",
         .text = std::string(kHeader) + "mon.wlan0: 1 2 0 0 0 0 0 0 3 4 0 0 0 0 0 0\n wlan0: 1 2 0 0 0 0 0 0 3 4\n",
         .capacity = 32,
         .rows = 1,
         .expect = {{"wlan0", 1, 3, 2, 4}}},
        {.name = "name too long for an interface",
         .text = std::string(kHeader) + "averyveryverylongname: 1 2 0 0 0 0 0 0 3 4\n\teth1: 9 8 0 0 0 0 0 0 7 6\n",
         .capacity = 32,
         .rows = 1,
         .expect = {{"eth1", 9, 7, 8, 6}}},
        {.name = "no more rows than room",
         .text = std::string(kHeader) + "a: 1 1 0 0 0 0 0 0 1 1\nb: 2 2 0 0 0 0 0 0 2 2\nc: 3 3 0 0 0 0 0 0 3 3\n",
         .capacity = 2,
         .rows = 2,
         .expect = {{"a", 1, 1, 1, 1}, {"b", 2, 2, 2, 2}}},
        {.name = "headers only", .text = kHeader, .capacity = 32, .rows = 0},
        {.name = "empty", .text = "", .capacity = 32, .rows = 0},
        {.name = "lines without a name and counters cut short",
         .text = std::string(kHeader) + "no colon here\neth2: 5\n",
         .capacity = 32,
         .rows = 1,
         .expect = {{"eth2", 5, 0, 0, 0}}},
        // The tail of an overlong line is never a row of its own.
        {.name = "overlong line",
         .text = std::string(kHeader) + "eth3: 1 1 0 0 0 0 0 0 1 1" + std::string(600, ' ') + "x: 9 9 9 9\neth4: 2 2\n",
         .capacity = 32,
         .rows = 2,
         .expect = {{"eth3", 1, 1, 1, 1}, {"eth4", 2, 0, 2, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The stream reads straight from c.text, which must stay alive and unchanged until fclose.
        // The cast is needed because fmemopen takes a plain void pointer; mode "r" does not write
        // through it.
        FILE *fp = fmemopen(const_cast<char *>(c.text.data()), c.text.size(), "r");
        ASSERT_NE(nullptr, fp);
        VEXA_NET_STAT rows[32];
        // The filling makes a skipped field visible. For "eth2: 5" the three absent counters must
        // be stored as 0, which a zeroed array would show even if the parser never touched them.
        memset(rows, 0x5A, sizeof(rows));
        EXPECT_EQ(c.rows, services::internal::NetStatParse(fp, rows, c.capacity));
        fclose(fp);
        for (size_t i = 0; i < c.expect.size() && i < 32; ++i) {
            SCOPED_TRACE(c.expect[i].name);
            EXPECT_EQ(1, rows[i].valid);
            EXPECT_STREQ(c.expect[i].name, rows[i].name);
            EXPECT_EQ(c.expect[i].rxBytes, rows[i].rx_bytes);
            EXPECT_EQ(c.expect[i].txBytes, rows[i].tx_bytes);
            EXPECT_EQ(c.expect[i].rxPackets, rows[i].rx_packets);
            EXPECT_EQ(c.expect[i].txPackets, rows[i].tx_packets);
        }
    }
}

} // namespace
