// SMART values without a disk: raw values in their byte orders, the
// temperatures of the values sector, IDENTIFY text fields and sector sums.
#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "vexa/smartctl.h"

namespace {

// Attributes are built in memory and passed to the formatting, parsing and lookup functions, so
// nothing here needs a device node. Attribute gives the bytes around the raw value distinct
// defaults, which shows in the expected numbers when a format mixes them in. Stored prepares text
// in the disk's byte order for the IDENTIFY copy, and the last test checks sums and word swapping
// on a bare sector.
SMART_ATTRIBUTE Attribute(uint8_t id, std::initializer_list<uint8_t> raw, uint8_t current = 0x64, uint8_t worst = 0x5A,
                          uint8_t reserved = 0x77)
{
    SMART_ATTRIBUTE attr{};
    attr.id = id;
    attr.current = current;
    attr.worst = worst;
    attr.reserved = reserved;
    std::size_t i = 0;
    // Lists shorter than six leave the remaining raw bytes zero. More than six would write past
    // the array, as nothing checks the count.
    for (uint8_t b : raw) {
        attr.raw[i++] = b;
    }
    return attr;
}

// The result depends on the format and then on the attribute. With raw64 the bytes 01 02 follow
// worst 5A and current 64, giving 0x02015A64 for attribute 9, which keeps 32 bits. The
// msec24hour32 and hex64 rows use attribute 12 to escape that cut.
TEST(SmartRawValueTest, FormatsByByteOrderAndAttribute)
{
    struct Case {
        const char *name;
        SMART_ATTRIBUTE attr;
        const char *format;
        long long value;
        const char *text;
    } cases[] = {
        {"power-on hours keep the low 32 bits", Attribute(9, {1, 2, 3, 4, 5, 6}), "raw48", 0x04030201, "67305985"},
        {"raw64 puts worst and current below the raw bytes", Attribute(9, {1, 2, 3, 4, 5, 6}), "raw64", 0x02015A64,
         "33643108"},
        {"msec24hour32 puts the reserved byte on top", Attribute(12, {1, 2, 3, 4, 5, 6}), "msec24hour32",
         0x77060504030201LL, "33502140840477185"},
        {"hex64 is raw64", Attribute(12, {1, 0, 0, 0, 0, 0}), "hex64", 0x015A64, "88676"},
        {"reallocated sectors keep 16 bits", Attribute(5, {0x10, 0x01, 0xFF, 0, 0, 0}), "raw48", 0x0110, "272"},
        {"read error rate keeps 16 bits", Attribute(3, {0x34, 0x12, 0x01, 0, 0, 0}), "raw48", 0x1234, "4660"},
        {"reallocation events keep 16 bits", Attribute(196, {0xFF, 0xFF, 0xFF, 0, 0, 0}), "raw48", 0xFFFF, "65535"},
        {"temperature is its first byte", Attribute(194, {38, 0, 20, 0, 45, 0}), "raw64", 38, "38"},
        {"airflow temperature is its first byte", Attribute(190, {41, 0, 25, 0, 40, 0}), "raw48", 41, "41"},
        {"any other attribute keeps all 48 bits", Attribute(241, {1, 2, 3, 4, 5, 6}), "raw48", 0x060504030201LL,
         "6618611909121"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char text[SMART_RAW_TEXT_SIZE] = "";
        // The number and its decimal text are checked separately, since the function delivers
        // both.
        EXPECT_EQ(c.value, SmartAttribRawValueFormat(&c.attr, text, c.format));
        EXPECT_STREQ(c.text, text);
    }
    char text[SMART_RAW_TEXT_SIZE];
    const SMART_ATTRIBUTE attr = Attribute(9, {1});
    // Each call leaves out one pointer while the other two are valid, so each check is tested on
    // its own.
    EXPECT_EQ(-1, SmartAttribRawValueFormat(nullptr, text, "raw48"));
    EXPECT_EQ(-1, SmartAttribRawValueFormat(&attr, nullptr, "raw48"));
    EXPECT_EQ(-1, SmartAttribRawValueFormat(&attr, text, nullptr));
}

// Parsing cuts less than formatting does: attribute 9 keeps all 48 bits here, against the low 32
// in the test above. Temperatures are still the first byte alone, so {255, 1} reads as 255 and not
// 511.
TEST(SmartRawValueTest, ParsesTemperaturesAndCounters)
{
    struct Case {
        SMART_ATTRIBUTE attr;
        long long value;
        const char *text;
    } cases[] = {
        {Attribute(194, {38, 0, 20, 0, 45, 0}), 38, "38"},
        {Attribute(190, {255, 1, 0, 0, 0, 0}), 255, "255"},
        {Attribute(9, {1, 2, 3, 4, 5, 6}), 0x060504030201LL, "6618611909121"},
        {Attribute(5, {0, 0, 0, 0, 0, 0}), 0, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attr.id);
        char text[SMART_RAW_TEXT_SIZE] = "";
        EXPECT_EQ(c.value, SmartAttribRawValueParse(nullptr, text, &c.attr));
        EXPECT_STREQ(c.text, text);
    }
}

TEST(SmartRawValueTest, TemperaturesOfTheValuesSector)
{
    SMART_VALUES values{};
    // In an empty table no entry has the wanted id, which gives -1 and not a temperature of 0.
    EXPECT_EQ(-1, SmartAttrTemperatureGet(&values));
    EXPECT_EQ(-1, SmartAttrAirflowTempGet(&values));
    values.attributes[0] = Attribute(9, {1, 2, 3, 4, 5, 6});
    // The last of the 30 slots, with empty ones before it: the search must cover the whole table
    // and not stop at the first unused entry.
    values.attributes[29] = Attribute(194, {38, 0, 20, 0, 45, 0});
    values.attributes[12] = Attribute(190, {44, 0, 0, 0, 0, 0});
    EXPECT_EQ(38, SmartAttrTemperatureGet(&values));
    EXPECT_EQ(44, SmartAttrAirflowTempGet(&values));
    EXPECT_EQ(-1, SmartAttrTemperatureGet(nullptr));
}

// A text as IDENTIFY stores it: each pair of bytes swapped.
std::string Stored(const std::string &shown)
{
    std::string stored = shown;
    // With an odd length the last byte has no partner and stays where it is, as in "NE10X", which
    // is stored as "EN01X".
    for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
        std::swap(stored[i], stored[i + 1]);
    }
    return stored;
}

// Swapping, the end at a NUL and trimming act together. "BA" followed by two NULs and "DC" yields
// "BA", because the text after the first NUL is ignored. An odd count loses its unpaired byte.
TEST(SmartIdentifyTest, TextFieldsAreSwappedAndTrimmed)
{
    struct Case {
        const char *name;
        std::string shown; // the field as it reads once swapped
        int count;
        const char *text;
    } cases[] = {
        {"padded on both sides", "   DK-SER4E1234567  ", 20, "DK-SER4E1234567"},
        {"a field of odd length drops its last byte", "NE10X", 5, "NE10"},
        {"tabs and line breaks are blank too", "\t\nZA1B \r", 8, "ZA1B"},
        {"a NUL ends the text", std::string("BA\0\0DC", 6), 6, "BA"},
        {"only the bytes asked for", "SERIAL99", 6, "SERIAL"},
        {"nothing", "", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stored = Stored(c.shown);
        // Room for the 64 bytes that are taken at most and the final NUL. The initial "x" makes
        // the empty case prove that a terminator is written.
        char text[65] = "x";
        // Compares pointers, not text: the function returns the buffer it was given.
        EXPECT_EQ(text, SmartIdentifyStrCopy(text, reinterpret_cast<const unsigned char *>(stored.data()), c.count));
        EXPECT_STREQ(c.text, text);
    }
    // At most 64 bytes are taken.
    const std::string longField(100, 'A');
    // Large enough for all 100 bytes, so a missing limit would show up as a longer text and not as
    // an overrun.
    char text[101] = "";
    SmartIdentifyStrCopy(text, reinterpret_cast<const unsigned char *>(longField.data()), 100);
    EXPECT_EQ(std::string(64, 'A'), text);
}

TEST(SmartSectorTest, SumsAndWords)
{
    unsigned char sector[SMART_SECTOR_SIZE] = {};
    EXPECT_EQ(0, SmartSectorChecksum(sector));
    sector[0] = 0xF0;
    sector[100] = 0x20;
    // 0xF0 + 0x20 is 0x110, of which 8 bits remain.
    EXPECT_EQ(0x10, SmartSectorChecksum(sector));
    // The last byte counts too: 0x110 + 0xF0 is 0x200, so the low 8 bits are zero and the sector
    // is sound.
    sector[511] = 0xF0;
    EXPECT_EQ(0, SmartSectorChecksum(sector));

    uint16_t word = 0x1234;
    SmartWordSwap(&word);
    EXPECT_EQ(0x3412, word);
    EXPECT_EQ(0, SmartNeedSwap());
}

} // namespace
