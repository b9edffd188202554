// Port definition files of "services.d": one file read into its record and
// service sections (bad sections left out, bad files refused), and the
// enumeration of both folders.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vexa/port.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;

// The enumeration takes a mask and no path, so these must be the folders that the library opens
// for its SYSTEM and LOCAL bits; files written elsewhere would not be found.
constexpr const char *kSystemDir = "/usr/vexa/etc/services.d";
constexpr const char *kLocalDir = "/usr/local/etc/services.d";

// Holds the list a test reads into and frees it when the test ends, even after a failed ASSERT. A
// test that frees list_ itself must set it back to null, or the destructor would free the same
// records again.
class PortConfTest : public vexasim::ApplianceTest {
protected:
    // "/usr/local/etc" is this machine's, linked in: the appliance gets a
    // folder of its own there.
    PortConfTest() { unlink("/usr/local/etc"); }
    ~PortConfTest() override { VLIBServiceConfFree(list_); }

    // Reads the file text written at a scratch path: the reader's result.
    int Read(const std::string &text, const std::string &path = "/tmp/pkg.sc")
    {
        // The default path is fixed because several expected log lines quote it, such as "(file:
        // /tmp/pkg.sc, section name: svc)". Loops reuse it, so the new text has to replace the old
        // file.
        Appliance::WriteFile(path, text);
        return VLIBServiceConfGet(path.c_str(), &list_);
    }

    // Renders a port list through the library as "ports/protocols", so entries 5006 and 5005 for
    // TCP give "5006,5005/tcp". A null list gives "", because the renderer refuses null.
    static std::string Ports(const VEXA_SERVICE_CONF_PORT *list)
    {
        char ports[1024] = "";
        char protocols[16] = "";
        if (!list) {
            return "";
        }
        EXPECT_EQ(0, VLIBServiceConfPortsToStr(list, ports, sizeof(ports), protocols, sizeof(protocols)));
        return std::string(ports) + "/" + protocols;
    }

    // Collects the names in list order, the reverse of the file's order. It follows conf without a
    // null check, so a caller has to assert first that the read succeeded.
    static std::vector<std::string> Names(const VEXA_SERVICE_CONF *conf)
    {
        std::vector<std::string> names;
        for (const VEXA_SERVICE_CONF_SECTION *s = conf->pSections; s; s = s->next) {
            names.push_back(s->szName);
        }
        return names;
    }

    VEXA_SERVICE_CONF *list_ = nullptr;
};

TEST_F(PortConfTest, FileIsReadWithItsGlobalSection)
{
    ASSERT_EQ(0, Read("[global]\n"
                      "version=\"2\"\n"
                      "support_key=\"supportwebdav\"\n"
                      "run_key=\"runwebdav\"\n"
                      "\n"
                      "[webdav]\n"
                      "title=\"WebDAV\"\n"
                      "desc=\"WebDAV server\"\n"
                      "title_key=\" firewall : webdav_title \"\n"
                      "desc_key=\"firewall : webdav_desc\"\n"
                      "port_forward=\" YES \"\n"
                      "dst.ports=\"5005,5006/tcp\"\n"
                      "src.ports=\"1024:65535/tcp\"\n"
                      "[webdav-legacy.v1]\n"
                      "title=Old\n"
                      "desc=Old WebDAV\n"
                      "port_forward=no\n"
                      "dst.ports=8080\n"));
    ASSERT_NE(nullptr, list_);
    EXPECT_EQ(nullptr, list_->next);
    EXPECT_EQ(2, list_->version);
    EXPECT_STREQ("supportwebdav", list_->szSupportKey);
    EXPECT_STREQ("runwebdav", list_->szRunKey);
    // A section read goes to the head, so the one written last comes first; the pointer walk
    // below, from pSections to next, relies on this order.
    EXPECT_EQ((std::vector<std::string>{"webdav-legacy.v1", "webdav"}), Names(list_));

    const VEXA_SERVICE_CONF_SECTION *legacy = list_->pSections;
    EXPECT_STREQ("Old", legacy->szTitle);
    EXPECT_STREQ("Old WebDAV", legacy->szDesc);
    EXPECT_EQ(0, legacy->port_forward);
    EXPECT_STREQ("", legacy->szTitleKeySection);
    EXPECT_EQ(nullptr, legacy->pSrcPorts);
    EXPECT_EQ("8080/tcp,udp", Ports(legacy->pDstPorts));

    const VEXA_SERVICE_CONF_SECTION *webdav = legacy->next;
    EXPECT_STREQ("WebDAV", webdav->szTitle);
    EXPECT_STREQ("WebDAV server", webdav->szDesc);
    // The title key's parts are trimmed, the description key's kept as written.
    EXPECT_STREQ("firewall", webdav->szTitleKeySection);
    EXPECT_STREQ("webdav_title", webdav->szTitleKey);
    EXPECT_STREQ("firewall ", webdav->szDescKeySection);
    EXPECT_STREQ(" webdav_desc", webdav->szDescKey);
    // " YES " counts as yes, so blanks inside the quotes and letter case make no difference.
    EXPECT_EQ(1, webdav->port_forward);
    EXPECT_EQ("5006,5005/tcp", Ports(webdav->pDstPorts));
    EXPECT_EQ("1024:65535/tcp", Ports(webdav->pSrcPorts));
    EXPECT_EQ(VEXA_SERVICE_PORT_SRC, webdav->pSrcPorts->direction);
    EXPECT_EQ(VEXA_SERVICE_PORT_DST, webdav->pDstPorts->direction);
}

// title_key=nocolon lacks the separator and desc_key=:key has an empty section part, two ways for
// a key to be incomplete. The section itself is still kept, as these keys are optional.
TEST_F(PortConfTest, WithoutGlobalTheDefaultsHold)
{
    ASSERT_EQ(0, Read("[svc]\ntitle=t\ndesc=d\ndst.ports=1/udp\ntitle_key=nocolon\ndesc_key=:key\n"));
    EXPECT_EQ(1, list_->version);
    EXPECT_STREQ("", list_->szSupportKey);
    // A key without both parts is not stored at all.
    EXPECT_STREQ("", list_->pSections->szTitleKeySection);
    EXPECT_STREQ("", list_->pSections->szDescKeySection);
    EXPECT_STREQ("", list_->pSections->szDescKey);
}

// A range written higher end first is read, and its text is in order.
TEST_F(PortConfTest, ARangeTheWrongWayRoundIsRead)
{
    ASSERT_EQ(0, Read("[svc]\ntitle=t\ndesc=d\nsrc.ports=2000:1024/udp\ndst.ports=9000:8000/tcp\n"));
    // The service must still be listed. A ports value that counts as malformed, such as 70000/tcp,
    // would drop the whole section instead.
    EXPECT_EQ((std::vector<std::string>{"svc"}), Names(list_));
    EXPECT_EQ("8000:9000/tcp", Ports(list_->pSections->pDstPorts));
    EXPECT_EQ("1024:2000/udp", Ports(list_->pSections->pSrcPorts));
}

// A bad section costs the file that section alone: the read still returns 0 and the reason goes to
// the log. An optional key must be valid once present, as the src.ports=9: row shows, where
// dst.ports is good.
TEST_F(PortConfTest, BadSectionsAreLeftOut)
{
    struct Case {
        const char *name = {};
        const char *section = {};
        const char *logged = {};
    } cases[] = {
        {.name = "a blank in the name",
         .section = "[my svc]\ntitle=t\ndesc=d\ndst.ports=1\n",
         .logged = "Section name format error (File: /tmp/pkg.sc, Section Name: [my svc])!"},
        {.name = "a slash in the name",
         .section = "[a/b]\ntitle=t\ndesc=d\ndst.ports=1\n",
         .logged = "Section name format error"},
        {.name = "no title",
         .section = "[svc]\ndesc=d\ndst.ports=1\n",
         .logged = "Get key \"title\" fail! (file: /tmp/pkg.sc, section name: svc)"},
        {.name = "no desc", .section = "[svc]\ntitle=t\ndst.ports=1\n", .logged = "Get key \"desc\" fail!"},
        {.name = "no dst.ports",
         .section = "[svc]\ntitle=t\ndesc=d\n",
         .logged = "Service get port error, filepath: /tmp/pkg.sc, section name: svc, target: dstPort"},
        {.name = "bad dst.ports",
         .section = "[svc]\ntitle=t\ndesc=d\ndst.ports=70000/tcp\n",
         .logged = "illegal ports number, port=70000"},
        {.name = "bad protocol",
         .section = "[svc]\ntitle=t\ndesc=d\ndst.ports=80/sctp\n",
         .logged = "protocol format error (sctp)!"},
        {.name = "bad src.ports",
         .section = "[svc]\ntitle=t\ndesc=d\nsrc.ports=9:\ndst.ports=80\n",
         .logged = "target: srcPort"},
        {.name = "title too long",
         .section = "[svc]\ndesc=d\ndst.ports=1\ntitle="
                    "0123456789012345678901234567890123456789"
                    "0123456789012345678901234567890123456789012345678901234567890123456789"
                    "0123456789012345678901234567890123456789\n",
         .logged = "Value of key \"title\" too long"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.ClearLog();
        // The record of the previous row must go before the next read, and the pointer must not
        // outlive it: an ASSERT failing below would otherwise leave the destructor a list that is
        // already freed.
        VLIBServiceConfFree(list_);
        list_ = nullptr;
        // The bad section sits between [global] and [good], so the reader has to keep what it
        // already has and carry on past the failure.
        ASSERT_EQ(
            0, Read(std::string("[global]\nversion=3\n") + c.section + "[good]\ntitle=g\ndesc=g\ndst.ports=22/tcp\n"));
        EXPECT_EQ((std::vector<std::string>{"good"}), Names(list_));
        EXPECT_EQ(3, list_->version);
        EXPECT_TRUE(app.Logged(c.logged));
    }
}

// With no service left the read fails, unlike the files above where one good section was enough.
// The log tells a file with only [global] from one whose services were bad.
TEST_F(PortConfTest, FilesWithoutAServiceAddNothing)
{
    struct Case {
        const char *name = {};
        const char *text = {};
        const char *logged = {};
    } cases[] = {
        {.name = "global only", .text = "[global]\nversion=1\n", .logged = "Only [global] section"},
        {.name = "every service bad",
         .text = "[global]\n[a]\ntitle=t\n[b b]\ntitle=t\ndesc=d\ndst.ports=1\n",
         .logged = "Get service section fail. (file: /tmp/pkg.sc)"},
        {.name = "no section", .text = "title=t\n", .logged = "Failed to VLIBCFileEnumSection /tmp/pkg.sc(ret: 0)"},
        {.name = "empty", .text = "", .logged = "or 0 section"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.ClearLog();
        EXPECT_EQ(-1, Read(c.text));
        EXPECT_EQ(nullptr, list_);
        EXPECT_TRUE(app.Logged(c.logged));
    }
    EXPECT_EQ(-1, VLIBServiceConfGet("/tmp/missing.sc", &list_));
    EXPECT_EQ(nullptr, list_);
}

TEST_F(PortConfTest, OneSectionOfAFile)
{
    Appliance::WriteFile("/tmp/pkg.sc", "[a]\ntitle=A\ndesc=a\ndst.ports=1:3/udp\n[b]\ntitle=B\ndesc=b\ndst.ports=4\n");
    // These sections hang on a list of their own with no record around them, so the fixture's
    // destructor does not reach them and the test frees them itself.
    VEXA_SERVICE_CONF_SECTION *sections = nullptr;
    ASSERT_EQ(0, VLIBServiceConfSectionGet("/tmp/pkg.sc", "b", &sections));
    ASSERT_EQ(0, VLIBServiceConfSectionGet("/tmp/pkg.sc", "a", &sections));
    EXPECT_STREQ("a", sections->szName);
    EXPECT_EQ("1:3/udp", Ports(sections->pDstPorts));
    EXPECT_STREQ("b", sections->next->szName);
    // A section the file lacks has no title.
    EXPECT_EQ(-1, VLIBServiceConfSectionGet("/tmp/pkg.sc", "c", &sections));
    EXPECT_EQ(VLIBC_ERR_NOT_FOUND, VLIBCErrorCodeGet());
    EXPECT_STREQ("a", sections->szName);
    VLIBServiceConfSectionFree(sections);
}

TEST_F(PortConfTest, BothFoldersInNameOrder)
{
    Appliance::MakeDirs(kSystemDir);
    Appliance::MakeDirs(kLocalDir);
    Appliance::WriteFile(std::string(kSystemDir) + "/b.sc", "[sys_b]\ntitle=t\ndesc=d\ndst.ports=2\n");
    Appliance::WriteFile(std::string(kSystemDir) + "/a.sc", "[sys_a]\ntitle=t\ndesc=d\ndst.ports=1\n");
    // Holds no service, so it is logged and passed over: four files exist but three are counted.
    Appliance::WriteFile(std::string(kSystemDir) + "/broken", "[global]\n");
    Appliance::WriteFile(std::string(kLocalDir) + "/pkg", "[local]\ntitle=t\ndesc=d\ndst.ports=3\n");

    // Returns the number of files that gave a record. The system folder is read first, a.sc then
    // b.sc, and the local one after it.
    ASSERT_EQ(3, VLIBServiceConfEnum(&list_, VEXA_SERVICE_CONF_DIR_SYSTEM | VEXA_SERVICE_CONF_DIR_LOCAL));
    std::vector<std::string> order;
    for (const VEXA_SERVICE_CONF *conf = list_; conf; conf = conf->next) {
        order.push_back(conf->pSections->szName);
    }
    // Each file read goes to the head: the last one read comes first.
    EXPECT_EQ((std::vector<std::string>{"local", "sys_b", "sys_a"}), order);
    EXPECT_TRUE(app.Logged("Only [global] section"));

    VLIBServiceConfFree(list_);
    list_ = nullptr;
    ASSERT_EQ(1, VLIBServiceConfEnum(&list_, VEXA_SERVICE_CONF_DIR_LOCAL));
    EXPECT_STREQ("local", list_->pSections->szName);
}

TEST_F(PortConfTest, MissingFoldersListNothing)
{
    EXPECT_EQ(0, VLIBServiceConfEnum(&list_, VEXA_SERVICE_CONF_DIR_SYSTEM | VEXA_SERVICE_CONF_DIR_LOCAL));
    EXPECT_EQ(nullptr, list_);
    VLIBCErrorCodeSet(0);
    // 4 is neither of the two folder bits. An unknown bit is refused, so a wrong mask cannot pass
    // for an empty folder.
    EXPECT_EQ(-1, VLIBServiceConfEnum(&list_, 4));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VLIBServiceConfEnum(nullptr, VEXA_SERVICE_CONF_DIR_SYSTEM));
}

} // namespace
