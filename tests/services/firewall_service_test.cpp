// The firewall's service list: the built-in services with their ports from
// the system settings, the services of the port definition files, and the
// reload of the firewall rules.
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vexa/firewall.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;

constexpr const char *kSettings = "/etc/vexainfo.conf";
// The support keys are read from this file, while the ports come from the settings file above.
constexpr const char *kDefaults = "/etc.defaults/vexainfo.conf";
constexpr const char *kScript = "/usr/vexa/etc/rc.d/S01iptables.sh";

// The port keys of dms, dms_https, the two WebDAV services and ftp. The extra web ports are left
// out, so a test with only these keys gets no http_extra or https_extra.
constexpr const char *kAllPorts = "admin_port=\"5000\"\n"
                                  "secure_admin_port=\"5001\"\n"
                                  "WebDavPort=\"5005\"\n"
                                  "secure_WebDavPort=\"5006\"\n"
                                  "ftpport=\"21\"\n";

std::string Join(const VLIBC_SZ_LIST *list)
{
    std::string out;
    // The list is tested in the loop condition, so a null list gives an empty text. Entries 137
    // and 138 become "137,138", with the comma before every entry but the first.
    for (int i = 0; list && i < list->count; ++i) {
        out += (i ? "," : "") + std::string(VLIBCSzListGet(list, i));
    }
    return out;
}

class FirewallServiceTest : public vexasim::ApplianceTest {
protected:
    FirewallServiceTest()
    {
        // unlink removes a link or file of this name but fails on a folder, which then stays as it
        // is. One test later makes a folder of its own below this path.
        unlink("/usr/local/etc");
        Appliance::MakeDirs("/etc.defaults");
    }
    // Frees whatever the last List() left, also after an ASSERT ended the test early.
    ~FirewallServiceTest() override { VLIBFirewallServiceFree(list_); }

    // The services in list order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const VEXA_FW_SERVICE *s = list_; s; s = s->next) {
            names.push_back(s->szName);
        }
        return names;
    }
    // Each service's destination "<protocol>:<ports>", and its source ports
    // after a '|' when it has any.
    std::map<std::string, std::string> Ports() const
    {
        // The map sorts by name, so comparing it says nothing about list order; that is what
        // Names() is for. The protocol is 1 for TCP, 2 for UDP and 3 for both: cifs becomes
        // "1:137,138,139,445|2:137".
        std::map<std::string, std::string> ports = {};
        for (const VEXA_FW_SERVICE *s = list_; s; s = s->next) {
            std::string text = std::to_string(s->dstProtocol) + ":" + Join(s->pDstPorts);
            if (s->pSrcPorts) {
                text += "|" + std::to_string(s->srcProtocol) + ":" + Join(s->pSrcPorts);
            }
            ports[s->szName] = text;
        }
        return ports;
    }
    // Can be called repeatedly: the old list is freed and the pointer cleared before the new one
    // is read. Service pointers taken from the old list are invalid afterwards.
    int List()
    {
        VLIBFirewallServiceFree(list_);
        list_ = nullptr;
        return VLIBFirewallServiceEnum(&list_);
    }

    VEXA_FW_SERVICE *list_ = nullptr;
};

TEST_F(FirewallServiceTest, BuiltInServicesWithTheirPorts)
{
    // Both extra web ports are on, so every built-in service appears. The zeros for the passive
    // range stand for "not set", and ftp gets 55536-55543.
    Appliance::WriteFile(kSettings, std::string(kAllPorts) + "addport=\"yes\"\nhttpport=\"8080\"\nhttpsport=\"8443\"\n"
                                                             "ftplowport=\"0\"\nftphighport=\"0\"\n");
    ASSERT_EQ(26, List());
    // Each service went to the head: the list ends with the first row.
    const std::vector<std::string> expect = {
        "ipp",         "lpr",        "qg82",  "bonjour", "iscsitrg",  "mfp",           "surveillance_ipcam",
        "snmp",        "ftp",        "afp",   "cifs",    "nfs",       "webdavs_https", "webdav_http",
        "https_extra", "http_extra", "https", "http",    "findhostd", "ups_server",    "netbkp",
        "mysql",       "dms_https",  "dms",   "ssh",     "telnet",
    };
    EXPECT_EQ(expect, Names());
    const std::map<std::string, std::string> want = {
        {"telnet", "1:23"},        {"ssh", "1:22"},
        {"dms", "1:5000"},         {"dms_https", "1:5001"},
        {"mysql", "1:3306"},       {"netbkp", "1:873"},
        {"ups_server", "1:3493"},  {"findhostd", "2:1234,9997,9998,9999"},
        {"http", "1:80"},          {"https", "1:443"},
        {"http_extra", "1:8080"},  {"https_extra", "1:8443"},
        {"webdav_http", "1:5005"}, {"webdavs_https", "1:5006"},
        {"nfs", "3:111,2049,892"}, {"cifs", "1:137,138,139,445|2:137"},
        {"afp", "1:548"},          {"ftp", "1:21,55536-55543"},
        {"snmp", "2:161"},         {"surveillance_ipcam", "2:55900-55910"},
        {"mfp", "1:3240-3259"},    {"iscsitrg", "1:3260,3261,3262"},
        {"bonjour", "2:5353"},     {"qg82", "2:19999"},
        {"lpr", "1:515"},          {"ipp", "1:631"},
    };
    EXPECT_EQ(want, Ports());

    const VEXA_FW_SERVICE *bonjour = VLIBFirewallServiceFind(list_, "bonjour");
    ASSERT_NE(nullptr, bonjour);
    EXPECT_STREQ("firewall", bonjour->szTitleKeySection);
    EXPECT_STREQ("firewall_service_desc_bonjour", bonjour->szTitleKey);
    EXPECT_STREQ("firewall_service_opt_bonjour", bonjour->szDescKey);
    // Built-in services carry keys for their texts and leave the title itself empty; services from
    // definition files can bring the text along, as pkg_web does further down.
    EXPECT_STREQ("", bonjour->szTitle);
    EXPECT_EQ(0, bonjour->port_forward);
    EXPECT_EQ(1, VLIBFirewallServiceFind(list_, "ftp")->port_forward);
    // Names are compared with their case.
    EXPECT_EQ(nullptr, VLIBFirewallServiceFind(list_, "FTP"));
}

TEST_F(FirewallServiceTest, PortSettingsDecideWhichServicesAreListed)
{
    // The field absent lists services that must be missing and ports those that must be there with
    // exactly this text; other services are not looked at.
    struct Case {
        const char *name = {};
        const char *settings = {};
        std::vector<std::string> absent = {};
        std::map<std::string, std::string> ports = {};
    } cases[] = {
        {.name = "extra web ports off",
         .settings = "addport=\"no\"\nhttpport=\"8080\"\nhttpsport=\"0\"\n",
         .absent = {"http_extra", "https_extra"}},
        {.name = "extra web port without its port",
         .settings = "addport=\"YES\"\n",
         .absent = {"http_extra", "https_extra"}},
        {.name = "extra web port on by default",
         .settings = "httpport=\"8080\"\n",
         .ports = {{"http_extra", "1:8080"}}},
        {.name = "defaults of absent keys",
         .settings = "ftpport=\"\"\n",
         .absent = {"dms_https"},
         .ports = {{"dms", "1:5000"}, {"webdav_http", "1:5005"}, {"webdavs_https", "1:5006"}, {"ftp", "1:21"}}},
        {.name = "passive range of its own",
         .settings = "ftplowport=\"50000\"\nftphighport=\"50100\"\n",
         .ports = {{"ftp", "1:21,50000-50100"}}},
        {.name = "passive range of the defaults",
         .settings = "ftplowport=\"50000\"\nftphighport=\"0\"\n",
         .ports = {{"ftp", "1:21,55536-55543"}}},
        {.name = "passive range the wrong way round",
         .settings = "ftplowport=\"50100\"\nftphighport=\"50000\"\n",
         .absent = {"ftp"}},
        {.name = "a port that is no number", .settings = "admin_port=\"http\"\n", .absent = {"dms"}},
        {.name = "a value too long for a port",
         .settings = "WebDavPort=\"5005500550055005\"\n",
         .absent = {"webdav_http"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole file, so no setting of an earlier case is left.
        Appliance::WriteFile(kSettings, c.settings);
        const int count = List();
        // The returned count must match the real length of the list, also when services were
        // skipped on the way.
        EXPECT_EQ(static_cast<int>(Names().size()), count);
        const std::map<std::string, std::string> ports = Ports();
        for (const std::string &name : c.absent) {
            EXPECT_EQ(0u, ports.count(name)) << name;
        }
        for (const auto &[name, text] : c.ports) {
            // Must stop the test when the name is missing, because at() below would throw.
            ASSERT_EQ(1u, ports.count(name)) << name;
            EXPECT_EQ(text, ports.at(name)) << name;
        }
    }
}

TEST_F(FirewallServiceTest, WithoutSettingsOnlyFixedPortsAreListed)
{
    // 26 built-in services less the seven named below. The port defaults apply only when the
    // settings file can be read: there an absent admin_port still gave dms port 5000, here dms is
    // missing.
    ASSERT_EQ(19, List());
    const std::map<std::string, std::string> ports = Ports();
    for (const char *name : {"dms", "dms_https", "http_extra", "https_extra", "webdav_http", "webdavs_https", "ftp"}) {
        EXPECT_EQ(0u, ports.count(name)) << name;
    }
    EXPECT_TRUE(app.Logged("Failed to get val of 'admin_port', errno=0x900"));
    EXPECT_TRUE(app.Logged("Failed to enum dst ports in firewall services: dms"));
    EXPECT_EQ(-1, VLIBFirewallServiceEnum(nullptr));
}

TEST_F(FirewallServiceTest, SupportKeysOfThePlatformDefaults)
{
    Appliance::WriteFile(kSettings, kAllPorts);
    // "YES" in capitals counts as yes: nfs is expected as supported below.
    Appliance::WriteFile(kDefaults, "supportmysql=\"no\"\nsupportNFS=\"YES\"\nsupportpkg=\"no\"\n");
    Appliance::MakeDirs("/usr/vexa/etc/services.d");
    // The support key under [global] applies to the services of this file, so supportpkg="no"
    // marks pkg_web as not supported.
    Appliance::WriteFile("/usr/vexa/etc/services.d/pkg.sc", "[global]\nsupport_key=\"supportpkg\"\n"
                                                            "[pkg_web]\ntitle=\"Web\"\ndesc=\"Web desc\"\n"
                                                            "title_key=\"pkg:title\"\nport_forward=yes\n"
                                                            "dst.ports=\"8000:8010,8443/tcp\"\n"
                                                            "src.ports=\"1024:2048/tcp\"\n");
    Appliance::MakeDirs("/usr/local/etc/services.d");
    // Neither the file nor its values need a special form: there is no .sc ending, the values have
    // no quotes, and 53 without a protocol means both, "3:53".
    Appliance::WriteFile("/usr/local/etc/services.d/local", "[local_dns]\ntitle=DNS\ndesc=d\ndst.ports=53\n");
    // The 24 built-in services that kAllPorts leaves, without the two extra web ports, and one
    // from each definition file. A support key of "no" does not shorten the list.
    ASSERT_EQ(26, List());

    // The definition files' services come before the built-in ones.
    const std::vector<std::string> names = Names();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ("pkg_web", names[0]);
    EXPECT_EQ("local_dns", names[1]);
    EXPECT_EQ("ipp", names[2]);
    EXPECT_EQ("3:53", Ports().at("local_dns"));
    // Single ports come before ranges, whatever the order in the file, and the colon of a range
    // becomes a dash: "8000:8010,8443/tcp" gives "1:8443,8000-8010".
    EXPECT_EQ("1:8443,8000-8010|1:1024-2048", Ports().at("pkg_web"));

    const VEXA_FW_SERVICE *web = VLIBFirewallServiceFind(list_, "pkg_web");
    // An unsupported service stays in the list and only carries the flag, so callers have to look
    // at it.
    EXPECT_EQ(0, web->supported);
    EXPECT_EQ(1, web->port_forward);
    EXPECT_STREQ("Web", web->szTitle);
    EXPECT_STREQ("Web desc", web->szDesc);
    // The title key "pkg:title" is split at its colon into section and key.
    EXPECT_STREQ("pkg", web->szTitleKeySection);
    EXPECT_STREQ("title", web->szTitleKey);
    EXPECT_EQ(1, VLIBFirewallServiceFind(list_, "local_dns")->supported);
    EXPECT_EQ(0, VLIBFirewallServiceFind(list_, "mysql")->supported);
    EXPECT_EQ(1, VLIBFirewallServiceFind(list_, "nfs")->supported);
    // Absent support keys are supported.
    EXPECT_EQ(1, VLIBFirewallServiceFind(list_, "ups_server")->supported);
    EXPECT_EQ(1, VLIBFirewallServiceFind(list_, "telnet")->supported);
}

TEST_F(FirewallServiceTest, ProtocolCodes)
{
    struct Case {
        int bits;
        // Only 1, 2 and their sum 3 have a code. Any other bit spoils the value: 7 contains both
        // known bits and still gives 0.
        int code;
    } cases[] = {{1, VEXA_FW_PROTO_TCP}, {2, VEXA_FW_PROTO_UDP}, {3, VEXA_FW_PROTO_BOTH}, {0, 0}, {4, 0}, {7, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.code, VLIBFirewallProtocolGet(c.bits)) << c.bits;
    }
    EXPECT_EQ(1, VLIBFirewallPortRangeSupported());
}

TEST_F(FirewallServiceTest, RulesReloadRunsTheFirewallScript)
{
    vexasim::FakeSpec answers;
    // One answer for each run, in order: the first two runs succeed and the third exits with 3.
    answers.responses = {{0, "", ""}, {0, "", ""}, {3, "", ""}};
    app.InstallFake(kScript, answers);
    ASSERT_EQ(0, VLIBFirewallReload());
    const int flag = 1;
    ASSERT_EQ(0, VLIBFirewallRulesReload("/tmp/rules", &flag));
    // The script's exit status tells whether the reload happened.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBFirewallReload());
    EXPECT_EQ(VLIBC_ERR_CHILD, VLIBCErrorCodeGet());
    EXPECT_TRUE(
        app.Logged("Failed to do command '/usr/vexa/etc/rc.d/S01iptables.sh force-reload /etc/firewall'. ret=3"));
    // Taken before the two refused calls below, so exactly three runs are expected. The second
    // argument is the flag, passed by pointer: 0 for the plain reload, which also fills in
    // /etc/firewall itself, and 1 from the test.
    const std::vector<vexasim::FakeCall> calls = app.Calls(kScript);
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ((std::vector<std::string>{"force-reload", "0", "/etc/firewall"}), calls[0].args);
    EXPECT_EQ((std::vector<std::string>{"force-reload", "1", "/tmp/rules"}), calls[1].args);

    EXPECT_EQ(-1, VLIBFirewallRulesReload(nullptr, &flag));
    EXPECT_EQ(-1, VLIBFirewallRulesReload("/etc/firewall", nullptr));
}

} // namespace
