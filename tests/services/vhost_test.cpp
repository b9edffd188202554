// User virtual hosts: the "Listen" ports of a virtual-host file and the
// virtual hosts themselves, read with the state machine of the sections.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vexa/vhost.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;

// Writes small configuration texts into the two user virtual-host files and checks what the
// parsers return, store and log. Hosts come back as a linked list through the fixture's list_,
// which Hosts() flattens into strings for comparison and the destructor frees, while ports come
// back in a plain int array. A test writes its file first and then calls the parser, because every
// parser here reads from disk. VLIBVHostInfoGetAll takes no path, so both constants must match the
// places it reads.
constexpr const char *kHttpFile = "/etc/httpd/sites-enabled-user/httpd-vhost.conf-user";
constexpr const char *kHttpsFile = "/etc/httpd/sites-enabled-user/httpd-ssl-vhost.conf-user";

class VHostTest : public vexasim::ApplianceTest {
protected:
    VHostTest() { Appliance::MakeDirs("/etc/httpd/sites-enabled-user"); }
    // Runs after a failed ASSERT as well, so hosts read up to then are still released. In tests
    // that read no hosts list_ is null here, which VHostInfoListFree has to accept.
    ~VHostTest() override { VHostInfoListFree(list_); }

    // "name:port:docroot:https" of each host, in list order.
    std::vector<std::string> Hosts() const
    {
        std::vector<std::string> out;
        for (const VEXA_VHOST_INFO *h = list_; h; h = h->next) {
            // Both strings must be non-null, since std::string cannot be built from or extended
            // with a null pointer. A host made by hand therefore needs its name and folder set
            // before Hosts() runs.
            out.push_back(std::string(h->szServerName) + ":" + std::to_string(h->port) + ":" + h->szDocRoot + ":" +
                          std::to_string(h->https));
        }
        return out;
    }

    // Head of a list chained through next. The tests pass its address, so a parser can set the
    // head itself when the list is empty.
    VEXA_VHOST_INFO *list_ = nullptr;
};

TEST_F(VHostTest, HostsOfAFile)
{
    // The two sections differ in form: one has a quoted folder and a port behind the server name,
    // the other has tabs and a bare path. The port suffix is cut from the name; if it stayed, the
    // first host would read "shop.example.com:8080:8080:site:0". From the path the last component
    // is kept, so "/volume1/web/site" gives "site".
    Appliance::WriteFile(kHttpFile, "# user hosts\n"
                                    "NameVirtualHost *:8080\n"
                                    "Listen 8080\n"
                                    "\n"
                                    "<VirtualHost *:8080>\n"
                                    "    ServerName shop.example.com:8080\n"
                                    "    DocumentRoot \"/volume1/web/site\"\n"
                                    "    ServerAlias www.shop.example.com\n"
                                    "</VirtualHost>\n"
                                    "<VirtualHost *:80>\n"
                                    "\tServerName\tblog.example.com\n"
                                    "\tDocumentRoot /volume1/web/blog\n"
                                    "</VirtualHost>\n");
    // The result is the number of hosts, and the second argument ends up in each host's https
    // field, the final 0 of the expected strings.
    ASSERT_EQ(2, VLIBVHostInfoGet(kHttpFile, 0, &list_));
    EXPECT_EQ((std::vector<std::string>{"shop.example.com:8080:site:0", "blog.example.com:80:blog:0"}), Hosts());
}

TEST_F(VHostTest, HostsWithoutANameOrFolderAreDropped)
{
    // Seven sections, of which the one on port 85 survives. Port 81 has nothing behind the last
    // slash, 82 is named just "*", 83 has no folder, 84 has no name, 87 has an empty ServerName,
    // and 86 is still open when the file ends. The kept section stands after the dropped ones, so
    // it also shows that nothing of theirs leaks into it.
    Appliance::WriteFile(kHttpFile, "<VirtualHost *:81>\n"
                                    "ServerName a.example.com\n"
                                    "DocumentRoot /volume1/web/\n"
                                    "</VirtualHost>\n"
                                    "<VirtualHost *:82>\n"
                                    "ServerName *\n"
                                    "DocumentRoot /volume1/web/star\n"
                                    "</VirtualHost>\n"
                                    "<VirtualHost *:83>\n"
                                    "ServerName *.example.com\n"
                                    "</VirtualHost>\n"
                                    "<VirtualHost *:84>\n"
                                    "DocumentRoot /volume1/web/noname\n"
                                    "</VirtualHost>\n"
                                    "<VirtualHost *:87>\n"
                                    "ServerName\n"
                                    "DocumentRoot /volume1/web/empty\n"
                                    "</VirtualHost>\n"
                                    "<VirtualHost *:85>\n"
                                    "ServerName kept.example.com\n"
                                    "DocumentRoot /volume1/web/kept\n"
                                    "</VirtualHost>\n"
                                    "<VirtualHost *:86>\n"
                                    "ServerName unclosed.example.com\n"
                                    "DocumentRoot /volume1/web/unclosed\n");
    // Dropped sections are neither counted nor treated as an error, unlike the malformed files of
    // the next test.
    ASSERT_EQ(1, VLIBVHostInfoGet(kHttpFile, 1, &list_));
    EXPECT_EQ((std::vector<std::string>{"kept.example.com:85:kept:1"}), Hosts());
}

TEST_F(VHostTest, MalformedFilesAreRefusedWhole)
{
    struct Case {
        const char *name = {};
        const char *text = {};
        const char *logged = {};
    } cases[] = {
        {.name = "server name outside a section",
         .text = "ServerName a.example.com\n",
         .logged = "A section must start with \"<VirtualHost\""},
        {.name = "document root outside a section",
         .text = "DocumentRoot /volume1/web/a\n",
         .logged = "A section must start with \"<VirtualHost\""},
        {.name = "closed twice",
         .text = "<VirtualHost *:80>\nServerName a\nDocumentRoot /v/a\n</VirtualHost>\n</VirtualHost>\n",
         .logged = "VHost wrong format!"},
        {.name = "opened twice", .text = "<VirtualHost *:80>\n<VirtualHost *:81>\n", .logged = "VHost wrong format!"},
        {.name = "a document root without a slash",
         .text = "<VirtualHost *:80>\nDocumentRoot site\n",
         .logged = "is wrong!! szBuf=DocumentRoot site"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases expect the same message, so without clearing, a message from an earlier
        // case could satisfy a later one.
        app.ClearLog();
        // A complete host precedes each bad text. The parser has thus already read something valid
        // when it meets the error, and the null list checked below shows that this host is given
        // up too.
        Appliance::WriteFile(
            kHttpFile, std::string("<VirtualHost *:1>\nServerName ok\nDocumentRoot /v/ok\n</VirtualHost>\n") + c.text);
        // Reset so that the code checked below must have been set by this call.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBVHostInfoGet(kHttpFile, 0, &list_));
        // As the list stays null in every round, nothing has to be freed between cases.
        EXPECT_EQ(nullptr, list_);
        EXPECT_EQ(VLIBC_ERR_BAD_FORMAT, VLIBCErrorCodeGet());
        EXPECT_TRUE(app.Logged(c.logged));
    }
    // For hosts a missing file is an error, whereas VEXAVHostPortGet below returns 0 for the same
    // path.
    EXPECT_EQ(-1, VLIBVHostInfoGet("/etc/httpd/none", 0, &list_));
    EXPECT_TRUE(app.Logged("Fail to open [/etc/httpd/none] file."));
    EXPECT_EQ(-1, VLIBVHostInfoGet(kHttpFile, 2, &list_));
}

TEST_F(VHostTest, ListenPorts)
{
    struct Case {
        const char *name = {};
        const char *text = {};
        // Cases that don't name a capacity get 30; the two that test the limit set 2.
        int capacity = 30;
        int ret = {};
        std::vector<int> ports = {};
    } cases[] = {
        {.name = "ports in order",
         .text = "Listen 8080\n# Listen 1\n  Listen\t8443  \nListen 9000\n",
         .ret = 3,
         .ports = {8080, 8443, 9000}},
        {.name = "an address before the port",
         .text = "Listen 192.168.1.5:8080\nListen [::]:8081\n",
         .ret = 2,
         .ports = {8080, 8081}},
        {.name = "other directives", .text = "ListenBacklog 100\nNameVirtualHost *:80\n<VirtualHost *:80>\n", .ret = 0},
        {.name = "a line without a port is skipped", .text = "Listen\nListen 80\n", .ret = 1, .ports = {80}},
        {.name = "exactly the capacity", .text = "Listen 1\nListen 2\n", .capacity = 2, .ret = 2, .ports = {1, 2}},
        {.name = "more than the capacity", .text = "Listen 1\nListen 2\nListen 3\n", .capacity = 2, .ret = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kHttpFile, c.text);
        // The array has exactly the capacity given to the parser, and -1 marks slots that were not
        // written.
        std::vector<int> ports(static_cast<size_t>(c.capacity), -1);
        ASSERT_EQ(c.ret, VEXAVHostPortGet(kHttpFile, ports.data(), c.capacity));
        if (c.ret >= 0) {
            // Cuts the unused slots before comparing: in the first case 30 slots shrink to the 3
            // ports found. After -1 the contents are not looked at.
            ports.resize(static_cast<size_t>(c.ret));
            EXPECT_EQ(c.ports, ports);
        }
    }
    // The log is not cleared inside the loop, so messages of all cases are still there. The 2 in
    // the second message is the capacity of the last case, not the number of ports in its file.
    EXPECT_TRUE(app.Logged("Failed to parse value in the virtual host file"));
    EXPECT_TRUE(app.Logged("The number of virtual host port is greater than 2!!"));

    std::string many;
    // Ports 8000 to 8030 make 31 lines, one more than the array of 30 declared below can take.
    for (int i = 0; i < 31; ++i) {
        many += "Listen " + std::to_string(8000 + i) + "\n";
    }
    Appliance::WriteFile(kHttpFile, many);
    std::vector<int> ports(30);
    EXPECT_EQ(-1, VEXAVHostPortGet(kHttpFile, ports.data(), 30));

    // A missing file has no ports, which is no error.
    EXPECT_EQ(0, VEXAVHostPortGet("/etc/httpd/none", ports.data(), 30));
    // A capacity of 0 gives -1; it is no way to ask how many ports the file holds.
    EXPECT_EQ(-1, VEXAVHostPortGet(kHttpFile, ports.data(), 0));
}

TEST_F(VHostTest, BothFilesHttpFirst)
{
    Appliance::WriteFile(kHttpFile, "<VirtualHost *:80>\nServerName a\nDocumentRoot /v/a\n</VirtualHost>\n");
    Appliance::WriteFile(kHttpsFile, "<VirtualHost *:443>\nServerName b\nDocumentRoot /v/b\n</VirtualHost>\n"
                                     "<VirtualHost *:444>\nServerName c\nDocumentRoot /v/c\n</VirtualHost>\n");
    // The test leaves port, https and next alone. The expected "kept:0:kept:0" at the head of the
    // list relies on VHostInfoAlloc to have zeroed them.
    VEXA_VHOST_INFO *first = VHostInfoAlloc();
    ASSERT_NE(nullptr, first);
    first->szServerName = strdup("kept");
    first->szDocRoot = strdup("kept");
    // From here the fixture's destructor frees this host along with those added behind it.
    list_ = first;
    // Counts the hosts added, 3, and not the length of the list, which is now 4.
    ASSERT_EQ(3, VLIBVHostInfoGetAll(&list_));
    EXPECT_EQ((std::vector<std::string>{"kept:0:kept:0", "a:80:a:0", "b:443:b:1", "c:444:c:1"}), Hosts());

    // Without the HTTPS file the caller's list stays as it was.
    unlink(kHttpsFile);
    // The HTTP file still holds a valid host, so a pointer that stays null shows that the first
    // file's hosts are not handed over when the second cannot be read.
    VEXA_VHOST_INFO *other = nullptr;
    EXPECT_EQ(-1, VLIBVHostInfoGetAll(&other));
    EXPECT_EQ(nullptr, other);

    EXPECT_EQ(-1, VLIBVHostInfoAppend(&list_, nullptr));
    EXPECT_TRUE(app.Logged("Bad Parameters."));
}

} // namespace
