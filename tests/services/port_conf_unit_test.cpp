// Port lists of the port definition files: ports values read into entries
// and rendered back, the protocol and port number checks, the protocol
// table, and the lists that callers compose.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vexa/port.h"
#include "vlibc/error_state.h"

namespace {

struct Rendered {
    int ret = -1;
    std::string ports;
    std::string protocols;
};

// Renders into buffers of 1024 bytes while telling the library the sizes given, so a test can
// pretend to have a shorter buffer; sizes above 1024 must not be passed.
Rendered Render(const VEXA_SERVICE_CONF_PORT *list, int cbPorts = 1024, int cbProtocols = 16)
{
    char ports[1024];
    char protocols[1024];
    // A marker in both buffers: whatever a refused rendering wrote would show, since the texts are
    // copied out even when ret is -1.
    strcpy(ports, "untouched");
    strcpy(protocols, "untouched");
    Rendered r;
    r.ret = VLIBServiceConfPortsToStr(list, ports, cbPorts, protocols, cbProtocols);
    r.ports = ports;
    r.protocols = protocols;
    return r;
}

// "b" for a port, "b:e" for a range, each with its direction and protocols.
std::string Entries(const VEXA_SERVICE_CONF_PORT *list)
{
    std::string out;
    for (const VEXA_SERVICE_CONF_PORT *p = list; p; p = p->next) {
        out += out.empty() ? "" : " ";
        out += std::to_string(p->begin);
        if (p->is_range) {
            out += ":" + std::to_string(p->end);
        }
        // The numbers are the stored fields: d1 is a destination port and d0 a source port, p1 is
        // tcp, p2 udp and p3 both. "80,443/tcp" read as destination gives "443/d1p1 80/d1p1".
        out += "/d" + std::to_string(p->direction) + "p" + std::to_string(p->protocol);
    }
    return out;
}

// Checks nothing, so tests can build entries that the library has to refuse; the zeroed struct
// leaves next null, which makes a list of one.
VEXA_SERVICE_CONF_PORT Port(int direction, int isRange, int protocol, int begin, int end = 0)
{
    VEXA_SERVICE_CONF_PORT port = {};
    port.direction = direction;
    port.is_range = isRange;
    port.protocol = protocol;
    port.begin = begin;
    port.end = end;
    return port;
}

TEST(PortConfListTest, ValuesReadAndRenderedBack)
{
    struct Case {
        const char *value = {};
        int direction = VEXA_SERVICE_PORT_DST;
        const char *entries = {}; // in list order: the last entry read first
        const char *ports = {};
        const char *protocols = {};
    } cases[] = {
        {.value = "80,443/tcp", .entries = "443/d1p1 80/d1p1", .ports = "443,80", .protocols = "tcp"},
        {.value = "5000", .entries = "5000/d1p3", .ports = "5000", .protocols = "tcp,udp"},
        {.value = "5000/TCP , UDP", .entries = "5000/d1p3", .ports = "5000", .protocols = "tcp,udp"},
        {.value = "5000/udp,tcp", .entries = "5000/d1p3", .ports = "5000", .protocols = "tcp,udp"},
        {.value = "5000/", .entries = "5000/d1p3", .ports = "5000", .protocols = "tcp,udp"},
        {.value = "137,138/udp",
         .direction = VEXA_SERVICE_PORT_SRC,
         .entries = "138/d0p2 137/d0p2",
         .ports = "138,137",
         .protocols = "udp"},
        {.value = "55536:55899/tcp", .entries = "55536:55899/d1p1", .ports = "55536:55899", .protocols = "tcp"},
        {.value = " 21 , 20:20 / tcp ", .entries = "20:20/d1p1 21/d1p1", .ports = "20:20,21", .protocols = "tcp"},
        {.value = "0/tcp", .entries = "0/d1p1", .ports = "0", .protocols = "tcp"},
        {.value = "65535/udp", .entries = "65535/d1p2", .ports = "65535", .protocols = "udp"},
        {.value = "8000:8010,9000/tcp,udp",
         .entries = "9000/d1p3 8000:8010/d1p3",
         .ports = "9000,8000:8010",
         .protocols = "tcp,udp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        VEXA_SERVICE_CONF_PORT *list = nullptr;
        ASSERT_EQ(0, VLIBServiceConfPortsGet(c.value, c.direction, &list));
        // Whether an entry is a range is stored, not derived from its ends: "20:20" stays a range
        // and renders as "20:20". Blanks around the ports and protocols are dropped on reading.
        EXPECT_EQ(c.entries, Entries(list));
        const Rendered r = Render(list);
        EXPECT_EQ(0, r.ret);
        EXPECT_EQ(c.ports, r.ports);
        // Protocols come out in the order of the table, so both "udp,tcp" and a missing protocol
        // part render as "tcp,udp".
        EXPECT_EQ(c.protocols, r.protocols);

        // Reading reverses the entries: reading the rendered text twice over
        // gives the same text again.
        VEXA_SERVICE_CONF_PORT *again = nullptr;
        // For "80,443/tcp" the texts run "443,80", then "80,443", then "443,80" again, so the
        // third list must equal the first entry by entry.
        ASSERT_EQ(0, VLIBServiceConfPortsGet((r.ports + "/" + r.protocols).c_str(), c.direction, &again));
        const Rendered reversed = Render(again);
        VEXA_SERVICE_CONF_PORT *third = nullptr;
        ASSERT_EQ(0, VLIBServiceConfPortsGet((reversed.ports + "/" + reversed.protocols).c_str(), c.direction, &third));
        EXPECT_EQ(c.ports, Render(third).ports);
        EXPECT_EQ(c.entries, Entries(third));
        VLIBServiceConfPortFree(third);
        VLIBServiceConfPortFree(again);
        VLIBServiceConfPortFree(list);
    }
}

TEST(PortConfListTest, BadValuesAreRefusedWhole)
{
    // "80,,443/tcp" starts with a good port and "5000/tcp," ends with an empty protocol; both must
    // fail as a whole. A blank does not separate ports here, so "80 443/tcp" is refused, though
    // the conflict check accepts blanks as separators.
    const char *values[] = {
        "5000/sctp",      "5000/tcp,",   "5000/tcp;udp", "70000/tcp", "65536/tcp", "-1/tcp",
        "9000:70000/tcp", "80,,443/tcp", "80,/tcp",      ",80/tcp",   "/tcp",      "",
        "80:/tcp",        ":80/tcp",     "1:2:3/tcp",    "abc/tcp",   "8o/tcp",    "99999999999999999999/tcp",
        "80 443/tcp",
    };
    for (const char *value : values) {
        SCOPED_TRACE(value);
        VLIBCErrorCodeSet(0);
        VEXA_SERVICE_CONF_PORT *list = nullptr;
        EXPECT_EQ(-1, VLIBServiceConfPortsGet(value, VEXA_SERVICE_PORT_DST, &list));
        // Entries read before the fault was met must not reach the caller: 80 from "80,,443/tcp"
        // leaves no trace.
        EXPECT_EQ(nullptr, list);
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    }
}

// A range written the wrong way round keeps its ends as written in the
// entry; rendered, it reads in order, and a caller composing such an entry
// is refused.
TEST(PortConfListTest, ARangeTheWrongWayRound)
{
    VEXA_SERVICE_CONF_PORT *list = nullptr;
    ASSERT_EQ(0, VLIBServiceConfPortsGet("80,9000:8000/tcp", VEXA_SERVICE_PORT_DST, &list));
    // begin stays 9000 and end 8000, so code that walks the entries must expect a begin above the
    // end.
    EXPECT_EQ("9000:8000/d1p1 80/d1p1", Entries(list));
    const Rendered r = Render(list);
    EXPECT_EQ(0, r.ret);
    EXPECT_EQ("8000:9000,80", r.ports);
    VEXA_SERVICE_CONF_PORT *composed = nullptr;
    VLIBCErrorCodeSet(0);
    // The entry passed is the head of the list, 9000:8000. Composing is stricter than reading: the
    // same range that the reader took is refused here and composed stays null.
    EXPECT_EQ(-1, VLIBServiceComposePortInfo(&composed, list));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(nullptr, composed);
    VLIBServiceConfPortFree(list);
}

TEST(PortConfListTest, ReaderArguments)
{
    VEXA_SERVICE_CONF_PORT *list = nullptr;
    EXPECT_EQ(-1, VLIBServiceConfPortsGet("80/tcp", 2, &list));
    EXPECT_EQ(-1, VLIBServiceConfPortsGet(nullptr, VEXA_SERVICE_PORT_DST, &list));
    EXPECT_EQ(-1, VLIBServiceConfPortsGet("80/tcp", VEXA_SERVICE_PORT_DST, nullptr));
    // A list that holds entries already would be lost.
    ASSERT_EQ(0, VLIBServiceConfPortsGet("80/tcp", VEXA_SERVICE_PORT_DST, &list));
    VEXA_SERVICE_CONF_PORT *kept = list;
    EXPECT_EQ(-1, VLIBServiceConfPortsGet("81/tcp", VEXA_SERVICE_PORT_DST, &list));
    // The refusal has to come before anything is freed or linked: the pointer and its one entry
    // are the same afterwards.
    EXPECT_EQ(kept, list);
    EXPECT_EQ("80/d1p1", Entries(list));
    VLIBServiceConfPortFree(list);
}

TEST(PortConfListTest, RenderingRefusals)
{
    VEXA_SERVICE_CONF_PORT second = Port(1, 0, 2, 53, 0);
    VEXA_SERVICE_CONF_PORT first = Port(1, 1, 1, 90, 80);

    // A range stored the wrong way round renders lower first.
    Rendered r = Render(&first);
    EXPECT_EQ(0, r.ret);
    EXPECT_EQ("80:90", r.ports);

    // The list now joins a TCP range to a UDP port. One protocols text covers the whole list, so
    // entries that differ cannot be rendered truthfully and are refused.
    first.next = &second;
    VLIBCErrorCodeSet(0);
    r = Render(&first);
    EXPECT_EQ(-1, r.ret);
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ("untouched", r.ports);

    second.protocol = 1;
    // 4 is a bit outside tcp and udp. Both entries get it so that they agree and the refusal can
    // come from the unknown bit alone.
    first.protocol = 4;
    second.protocol = 4;
    EXPECT_EQ(-1, Render(&first).ret);
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());

    // Neither text is cut: a buffer one byte short fails and keeps its bytes.
    first.protocol = 3;
    second.protocol = 3;
    VLIBCErrorCodeSet(0);
    r = Render(&first, 9, 16); // "80:90,53" needs 9 bytes with its NUL
    EXPECT_EQ(0, r.ret);
    r = Render(&first, 8, 16);
    EXPECT_EQ(-1, r.ret);
    EXPECT_EQ(VEXA_ERR_PORT_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());
    EXPECT_EQ("untouched", r.ports);
    EXPECT_EQ("untouched", r.protocols);
    // Here the ports text would fit and still is not written, so both lengths have to be checked
    // before either buffer is touched.
    r = Render(&first, 9, 7); // "tcp,udp" needs 8
    EXPECT_EQ(-1, r.ret);
    EXPECT_EQ("untouched", r.ports);

    EXPECT_EQ(-1, Render(nullptr).ret);
    EXPECT_EQ(-1, Render(&first, 0, 16).ret);
}

TEST(PortConfListTest, ProtocolTexts)
{
    struct Case {
        const char *text = {};
        int bits = {};
        const char *after = {}; // the text as the parse leaves it
    } cases[] = {
        {.text = "tcp", .bits = 1, .after = "tcp"},
        {.text = " UDP ", .bits = 2, .after = "udp"},
        {.text = "udp,tcp", .bits = 3, .after = "udp,tcp"},
        {.text = "tcp , tcp", .bits = 1, .after = "tcp , tcp"},
        {.text = "", .bits = 3, .after = ""},
        {.text = "   ", .bits = 3, .after = ""},
        {.text = "tcp,", .bits = -1},
        {.text = "sctp", .bits = -1},
        {.text = "tcpudp", .bits = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The parse trims and lower-cases the text where it stands, so it needs a writable copy
        // and not the literal. Blanks inside stay: "tcp , tcp" is unchanged and gives 1, since a
        // repeated protocol sets the same bit.
        char text[32];
        strcpy(text, c.text);
        EXPECT_EQ(c.bits, VLIBServiceConfProtocolParse(text));
        if (c.after) {
            EXPECT_STREQ(c.after, text);
        }
    }
    EXPECT_EQ(3, VLIBServiceConfProtocolParse(nullptr));
}

// The check takes digits and nothing else, so " 80" fails here although the value reader accepts
// blanks around a port. 4294967376 is 2^32 + 80: it would pass as port 80 if the number wrapped in
// 32 bits.
TEST(PortConfListTest, PortNumbers)
{
    struct Case {
        const char *text = {};
        int ok = {};
    } cases[] = {
        {.text = "0", .ok = 1},          {.text = "65535", .ok = 1}, {.text = "00080", .ok = 1},
        {.text = "65536", .ok = 0},      {.text = "", .ok = 0},      {.text = "12a", .ok = 0},
        {.text = "-1", .ok = 0},         {.text = " 80", .ok = 0},   {.text = "+80", .ok = 0},
        {.text = "4294967376", .ok = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.ok, VLIBServiceConfPortCheck(c.text));
        EXPECT_EQ(c.ok ? 0 : VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    }
    EXPECT_EQ(0, VLIBServiceConfPortCheck(nullptr));
}

TEST(PortConfListTest, ProtocolTable)
{
    ASSERT_EQ(2, VLIBServiceConfProtocolCount());
    int bit = 0;
    char name[8];
    ASSERT_EQ(0, VLIBServiceConfProtocolBitGet(0, &bit));
    EXPECT_EQ(1, bit);
    ASSERT_EQ(0, VLIBServiceConfProtocolNameGet(0, name, sizeof(name)));
    EXPECT_STREQ("tcp", name);
    ASSERT_EQ(0, VLIBServiceConfProtocolBitGet(1, &bit));
    EXPECT_EQ(2, bit);
    ASSERT_EQ(0, VLIBServiceConfProtocolNameGet(1, name, sizeof(name)));
    EXPECT_STREQ("udp", name);

    // Rows run from 0 to the count less one, so with two protocols -1 and 2 are the nearest values
    // outside.
    for (int row : {-1, 2}) {
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBServiceConfProtocolBitGet(row, &bit));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_EQ(-1, VLIBServiceConfProtocolNameGet(row, name, sizeof(name)));
    }
    VLIBCErrorCodeSet(0);
    // "tcp" needs 4 bytes with its NUL, so 3 is one short; the code tells a small buffer from a
    // bad row.
    EXPECT_EQ(-1, VLIBServiceConfProtocolNameGet(0, name, 3));
    EXPECT_EQ(VEXA_ERR_PORT_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());
}

TEST(PortConfComposeTest, EntriesAreCheckedBeforeTheyJoin)
{
    const VEXA_SERVICE_CONF_PORT good = Port(1, 0, 2, 69, 0);
    struct Case {
        const char *name = {};
        VEXA_SERVICE_CONF_PORT port = {};
    } refused[] = {
        {.name = "direction", .port = Port(2, 0, 1, 1)},
        {.name = "range flag", .port = Port(1, 2, 1, 1, 2)},
        {.name = "no protocol", .port = Port(1, 0, 4, 1)},
        {.name = "range ends below its start", .port = Port(1, 1, 1, 9000, 8000)},
        {.name = "port above 65535", .port = Port(1, 0, 1, 70000)},
        {.name = "range end above 65535", .port = Port(1, 1, 1, 1, 65536)},
        {.name = "negative port", .port = Port(1, 0, 1, -1)},
    };
    VEXA_SERVICE_CONF_PORT *list = nullptr;
    // The list starts with one good entry, so the loop also shows that a refusal leaves an
    // existing list as it is; the text compared after the loop would show a stray entry.
    ASSERT_EQ(0, VLIBServiceComposePortInfo(&list, &good));
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBServiceComposePortInfo(&list, &c.port));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    }
    const VEXA_SERVICE_CONF_PORT range = Port(1, 1, 2, 100, 200);
    ASSERT_EQ(0, VLIBServiceComposePortInfo(&list, &range));
    EXPECT_EQ("100:200/d1p2 69/d1p2", Entries(list));
    // Composing stores a copy: the caller's entry may live on the stack, and freeing the list does
    // not touch it.
    EXPECT_NE(&range, list);
    EXPECT_EQ(-1, VLIBServiceComposePortInfo(nullptr, &good));
    EXPECT_EQ(-1, VLIBServiceComposePortInfo(&list, nullptr));
    VLIBServiceConfPortFree(list);
}

TEST(PortConfComposeTest, SectionsAreDeepCopies)
{
    VEXA_SERVICE_CONF_SECTION section = {};
    strcpy(section.szName, "TFTP");
    strcpy(section.szTitleKeySection, "firewall");
    strcpy(section.szTitleKey, "firewall_service_opt_tftp");
    strcpy(section.szTitle, "TFTP");
    strcpy(section.szDescKeySection, "firewall");
    strcpy(section.szDescKey, "firewall_service_desc_tftp");
    strcpy(section.szDesc, "TFTP server");
    section.port_forward = 1;
    ASSERT_EQ(0, VLIBServiceConfPortsGet("69,70/udp", VEXA_SERVICE_PORT_DST, &section.pDstPorts));
    ASSERT_EQ(0, VLIBServiceConfPortsGet("1024:2048/udp", VEXA_SERVICE_PORT_SRC, &section.pSrcPorts));

    VEXA_SERVICE_CONF_SECTION *list = nullptr;
    ASSERT_EQ(0, VLIBServiceComposeSectionInfo(&list, &section));
    ASSERT_EQ(0, VLIBServiceComposeSectionInfo(&list, &section));
    ASSERT_NE(nullptr, list);
    ASSERT_NE(nullptr, list->next);
    EXPECT_EQ(nullptr, list->next->next);

    // What the caller changes or frees afterwards leaves the copies alone.
    const std::string dst = Entries(section.pDstPorts);
    // The text is saved first because the change hits the head entry, port 70, and the lists are
    // then freed; copies that shared them would differ or be read after the free.
    section.pDstPorts->begin = 1;
    strcpy(section.szTitle, "changed");
    VLIBServiceConfPortFree(section.pDstPorts);
    VLIBServiceConfPortFree(section.pSrcPorts);
    EXPECT_STREQ("TFTP", list->szName);
    EXPECT_STREQ("TFTP", list->szTitle);
    EXPECT_STREQ("firewall_service_desc_tftp", list->szDescKey);
    EXPECT_STREQ("TFTP server", list->szDesc);
    EXPECT_EQ(1, list->port_forward);
    EXPECT_EQ(dst, Entries(list->pDstPorts));
    EXPECT_EQ("1024:2048/d0p2", Entries(list->pSrcPorts));
    // If the two copies shared one port list, freeing the section list would free its entries
    // twice.
    EXPECT_NE(list->pDstPorts, list->next->pDstPorts);
    VLIBServiceConfSectionFree(list);

    // An unterminated field is refused, never read past.
    VEXA_SERVICE_CONF_SECTION bad = {};
    // Fills the whole array and leaves no NUL, so a plain string copy would run on into the next
    // field.
    memset(bad.szTitle, 'x', sizeof(bad.szTitle));
    VLIBCErrorCodeSet(0);
    list = nullptr;
    EXPECT_EQ(-1, VLIBServiceComposeSectionInfo(&list, &bad));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(nullptr, list);
}

TEST(PortConfComposeTest, ListCopiesKeepTheirOrder)
{
    VEXA_SERVICE_CONF_PORT *list = nullptr;
    ASSERT_EQ(0, VLIBServiceConfPortsGet("1,2:3,4/tcp", VEXA_SERVICE_PORT_DST, &list));
    VEXA_SERVICE_CONF_PORT *copy = nullptr;
    ASSERT_EQ(0, PortInfoListDup(list, &copy));
    // Adding the entries at the head one by one would give 1, 2:3, 4 instead. The copy has to be
    // built in the order of its source.
    EXPECT_EQ("4/d1p1 2:3/d1p1 1/d1p1", Entries(copy));
    for (const VEXA_SERVICE_CONF_PORT *a = list, *b = copy; a && b; a = a->next, b = b->next) {
        EXPECT_NE(a, b);
    }
    VLIBServiceConfPortFree(copy);
    copy = nullptr;
    // An empty source is a success with an empty copy, so a section without source ports can be
    // duplicated like one that has them.
    ASSERT_EQ(0, PortInfoListDup(nullptr, &copy));
    EXPECT_EQ(nullptr, copy);
    VLIBServiceConfPortFree(list);
}

} // namespace
