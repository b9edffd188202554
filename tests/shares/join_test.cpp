// The domain join stages: the files written for the Samba and Kerberos
// tools, the join retries over the controllers, the Kerberos login and the
// "[global]" rewrite, with the tools as recording fakes.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "domain_fixture.h"
#include "domain_tools.h"
#include "vexa/join.h"
#include "vexa/wins.h"
#include "vlibc/error_state.h"
#include "vlibc/file.h"
#include "vlibc/section.h"

namespace {

using domaintest::State;
using vexasim::Answer;
using vexasim::Appliance;

const char kSmbConf[] = "/usr/vexa/etc/smb.conf";
const char kKrb5Conf[] = "/etc/krb5.conf";
// The backslash, the quote and the letter outside ASCII are characters that a shell or a settings
// file would treat specially, so any escaping on the way to a tool would show.
const char kPassword[] = "pa\\ss\"wörd";
// The Samba tool is a script that keeps a copy of the smb.ads it was given
// and hands over to a recording fake.
const char kNetRecorder[] = "/.vexasim/bin/net-recorder";
// The copy is needed because smb.ads is removed again before the join returns.
const char kSeenSmbAds[] = "/.vexasim/smb.ads.seen";

// A domain join context for the stages.
struct Join : domaintest::Request {
    // Fixes the domain, user and password and leaves open what the tests vary: the controller
    // list, the full domain name and the NetBIOS name, each empty unless given.
    explicit Join(const char *dcList = "", const char *fqdn = "", const char *netbios = "")
        : Request(VEXA_WIN_JOIN_DOMAIN, 0, "EXAMPLE.COM", "admin", kPassword, dcList, fqdn, netbios)
    {
    }
};

class JoinTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs("/usr/vexa/etc/private");
        Appliance::MakeDirs("/var/log");
        // The host is called NAS, unlike the domain EXAMPLE, because a join is refused when the
        // two names are the same.
        Appliance::WriteFile(kSmbConf, "[global]\n\tsecurity=user\n\tworkgroup=WORKGROUP\n\tnetbios name=NAS\n");
        InstallNet(vexasim::FakeSpec{});
        VLIBCErrorCodeSet(0);
    }
    // May be called again in the middle of a test to change the tool's answers. Calls recorded
    // before that stay in the record and still count.
    void InstallNet(vexasim::FakeSpec spec)
    {
        tools.Install(kNetRecorder, std::move(spec));
        // The copy is made only when smb.ads exists, and the recorder runs either way. exec passes
        // on the arguments, the standard input and the exit status unchanged, so the join sees the
        // fake's answer and the fake sees the password.
        Appliance::InstallScript(vexasim::kNetTool,
                                 std::string("[ -f /usr/vexa/etc/smb.ads ] && cp /usr/vexa/etc/smb.ads ") +
                                     kSeenSmbAds + "\nexec " + kNetRecorder + " \"$@\"\n");
    }
    // Gives the arguments of every recorded start, oldest first, since the test began.
    std::vector<std::vector<std::string>> NetArgs() const
    {
        std::vector<std::vector<std::string>> args;
        for (const vexasim::FakeCall &call : app.Calls(kNetRecorder)) {
            args.push_back(call.args);
        }
        return args;
    }
    vexasim::DomainTools tools{app, {kPassword}};
};

TEST_F(JoinTest, Krb5ConfIsWrittenExactly)
{
    const std::string head = "[libdefaults]\n\tdefault_realm = EXAMPLE.COM\n\tdns_lookup_realm = true\n";
    struct Case {
        const char *name;
        const char *dcList;
        int explicitList;
        int lookup;
        std::string expected;
    } cases[] = {
        {.name = "list, lookup on",
         .dcList = "10.0.0.1:88,*,dc2.example.com,bad host",
         .explicitList = 1,
         .lookup = 1,
         .expected = head + "\tdns_lookup_kdc = true\n\n[realms]\n\tEXAMPLE.COM = {\n\t\tkdc = 10.0.0.1\n"
                            "\t\tkdc = dc2.example.com\n\t}\n"},
        {.name = "list, lookup off",
         .dcList = "10.0.0.1",
         .explicitList = 1,
         .lookup = 0,
         .expected = head + "\tdns_lookup_kdc = false\n\n[realms]\n\tEXAMPLE.COM = {\n\t\tkdc = 10.0.0.1\n\t}\n"},
        {.name = "no explicit list",
         .dcList = "10.0.0.1",
         .explicitList = 0,
         .lookup = 0,
         .expected = head + "\tdns_lookup_kdc = true\n\n[realms]\n\tEXAMPLE.COM = {\n\t}\n"},
    };
    for (const Case &c : cases) {
        Join join(c.dcList, "EXAMPLE.COM");
        // This call answers 1 when the file is written, unlike the join stages, which answer 0.
        ASSERT_EQ(1, VLIBWinsCreateKrb5Conf(&join.req, c.explicitList, c.lookup)) << c.name;
        EXPECT_EQ(c.expected, Appliance::ReadFile(kKrb5Conf)) << c.name;
    }
}

TEST_F(JoinTest, NamesThatWouldChangeTheFilesAreRefused)
{
    // A known old text shows that a refusal comes before the file is opened for writing, not after
    // it has been emptied.
    Appliance::WriteFile(kKrb5Conf, "old\n");
    // Each value could change the structure of a file: "EXAMPLE.COM\n[realms]" would start a
    // section of its own. In the controller list a brace refuses the whole request, whereas an
    // entry with a blank, such as "bad host", is just skipped.
    struct Case {
        const char *name;
        const char *dcList;
        const char *fqdn;
        const char *netbios;
    } cases[] = {
        {.name = "realm with a line", .dcList = "", .fqdn = "EXAMPLE.COM\n[realms]", .netbios = ""},
        {.name = "realm opening a block", .dcList = "", .fqdn = "EXAMPLE.COM = {", .netbios = ""},
        {.name = "list closing a block", .dcList = "10.0.0.1}", .fqdn = "EXAMPLE.COM", .netbios = ""},
        {.name = "netbios with a quote", .dcList = "", .fqdn = "EXAMPLE.COM", .netbios = "EX\"AMPLE"},
    };
    for (const Case &c : cases) {
        Join join(c.dcList, c.fqdn, c.netbios);
        EXPECT_EQ(-1, VLIBWinsCreateKrb5Conf(&join.req, 1, 1)) << c.name;
        // The join has to refuse the same names by itself, before it writes smb.ads or starts the
        // tool; the checks after the loop cover all rows together.
        EXPECT_EQ(-1, WINICheckAndJoinDomain(&join.req, 1, 0)) << c.name;
    }
    EXPECT_EQ("old\n", Appliance::ReadFile(kKrb5Conf));
    EXPECT_TRUE(NetArgs().empty());
    EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/smb.ads"));
}

// The kind of join picks the security and realm lines: ads with the real realm, or domain with
// "*". Signing adds the wrapping line, clustering is carried over from smb.conf in small letters
// ("Yes" becomes "yes"), and a password server line appears only when there is a list, which goes
// in whole, "*" included.
TEST_F(JoinTest, SmbAdsIsWrittenExactlyForEachJoin)
{
    struct Case {
        const char *name;
        const char *global;
        int ads;
        int signing;
        const char *dcList;
        const char *expected;
    } cases[] = {
        {.name = "ads",
         .global = "[global]\n\tsecurity=user\n",
         .ads = 1,
         .signing = 0,
         .dcList = "",
         .expected = "[global]\nsecurity=ads\nworkgroup=EXAMPLE\nrealm=EXAMPLE.COM\n"},
        {.name = "ads, signing, clustering",
         .global = "[global]\n\tclustering=Yes\n\tnetbios name=NASCLUSTER\n",
         .ads = 1,
         .signing = 1,
         .dcList = "10.0.0.1,*",
         .expected = "[global]\nsecurity=ads\nworkgroup=EXAMPLE\nclient ldap sasl wrapping=sign\nclustering=yes\n"
                     "netbios name=NASCLUSTER\nrealm=EXAMPLE.COM\npassword server=10.0.0.1,*\n"},
        {.name = "rpc, clustering",
         .global = "[global]\n\tclustering=yes\n",
         .ads = 0,
         .signing = 0,
         .dcList = "10.0.0.1",
         .expected = "[global]\nsecurity=domain\nworkgroup=EXAMPLE\nrealm=*\nclustering=yes\n"
                     "client NTLMv2 auth=no\npassword server=10.0.0.1\n"},
        // Samba reads a CR inside a value as part of its line, in smb.conf
        // as in smb.ads: the name goes over as smb.conf has it.
        {.name = "ads, clustering, a CR inside the netbios name",
         .global = "[global]\n\tclustering=yes\n\tnetbios name=NAS\rONE\r\n",
         .ads = 1,
         .signing = 0,
         .dcList = "",
         .expected = "[global]\nsecurity=ads\nworkgroup=EXAMPLE\nclustering=yes\nnetbios name=NAS\rONE\n"
                     "realm=EXAMPLE.COM\n"},
    };
    for (const Case &c : cases) {
        Appliance::WriteFile(kSmbConf, c.global);
        Join join(c.dcList, "EXAMPLE.COM", "EXAMPLE");
        ASSERT_EQ(0, WINICheckAndJoinDomain(&join.req, c.ads, c.signing)) << c.name;
        // Read from the copy the tool's script made while it ran; the file itself must be gone by
        // now, as the next line checks.
        EXPECT_EQ(c.expected, Appliance::ReadFile(kSeenSmbAds)) << c.name;
        EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/smb.ads")) << c.name;
    }
    const std::vector<vexasim::FakeCall> calls = app.Calls(kNetRecorder);
    // One start for each row, so the index 2 below is the rpc row.
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ((std::vector<std::string>{"rpc", "join", "-U", "admin", "-s", "/usr/vexa/etc/smb.ads"}), calls[2].args);
    EXPECT_EQ(std::string(kPassword) + "\n", calls[2].stdinText) << "the password unescaped, on standard input";
    // PASSWD_FD tells the Samba tool which descriptor to read the password from; 0 is standard
    // input. The password so stays out of the arguments, which other processes can list.
    EXPECT_EQ("0", calls[2].env.at("PASSWD_FD"));
}

TEST_F(JoinTest, AFailedAdsJoinRetriesEachValidControllerFromTheLast)
{
    InstallNet(vexasim::Rules({Answer({"join"}, 1, "Failed to join domain\n")}));
    Join join("10.0.0.1,bad/host,dc2.example.com:389,*,10.0.0.3 x,-S", "EXAMPLE.COM", "EXAMPLE");
    EXPECT_EQ(-1, WINICheckAndJoinDomain(&join.req, 1, 0));
    const std::vector<std::string> base{"ads", "join", "-U", "admin", "-s", "/usr/vexa/etc/smb.ads"};
    std::vector<std::vector<std::string>> expected{base, base, base};
    expected[1].insert(expected[1].end(), {"-S", "dc2.example.com:389"});
    expected[2].insert(expected[2].end(), {"-S", "10.0.0.1"});
    EXPECT_EQ(expected, NetArgs());
    EXPECT_EQ("join domain fail", State("WINICheckAndJoinDomain"));
    // The output of all three tries is collected in one file, so a later try does not wipe out
    // what an earlier one reported.
    EXPECT_EQ("Failed to join domain\nFailed to join domain\nFailed to join domain\n",
              Appliance::ReadFile("/usr/vexa/etc/private/last_join_info"));
    EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/smb.ads"));

    // The retries stop at the first controller that takes the join.
    InstallNet(vexasim::Rules({Answer({"-S", "dc2.example.com:389"}, 0), Answer({"join"}, 1)}));
    EXPECT_EQ(0, WINICheckAndJoinDomain(&join.req, 1, 0));
    // The count includes the three starts from above: the new run adds the try without a
    // controller and the one at dc2, and does not go on to 10.0.0.1.
    EXPECT_EQ(5u, NetArgs().size());
}

// The first login runs with the DNS lookup on. If it fails and there is an explicit list,
// krb5.conf is written again with the lookup off and kinit is started once more. Output alone is
// no failure, as the row with the password prompt shows. After a failure the state keeps the first
// line of the output, or the exit status when there was none.
TEST_F(JoinTest, KinitsExitStatusDecidesAndAFailureWithTheListRetriesWithoutLookup)
{
    struct Case {
        const char *name;
        std::vector<vexasim::FakeResponse> kinit;
        int explicitList;
        int rc;
        size_t starts;
        const char *lookup;    // dns_lookup_kdc of the last krb5.conf
        const char *stateLine; // the login stage's state
    } cases[] = {
        {.name = "second attempt works",
         .kinit = {{1, "kinit: Preauthentication failed\n", ""}, {0, "", ""}},
         .explicitList = 1,
         .rc = 0,
         .starts = 2,
         .lookup = "false",
         .stateLine = "<absent>"},
        {.name = "a notice but success",
         .kinit = {{0, "Password for admin@EXAMPLE.COM:\n", ""}},
         .explicitList = 1,
         .rc = 0,
         .starts = 1,
         .lookup = "true",
         .stateLine = "<absent>"},
        {.name = "silent failure, no list",
         .kinit = {{1, "", ""}},
         .explicitList = 0,
         .rc = -1,
         .starts = 1,
         .lookup = "true",
         .stateLine = "kinit exit status 1"},
        {.name = "both fail",
         .kinit = {{1, "kinit: Clock skew too great\nmore\n", ""}},
         .explicitList = 1,
         .rc = -1,
         .starts = 2,
         .lookup = "false",
         .stateLine = "kinit: Clock skew too great"},
    };
    for (const Case &c : cases) {
        // With the old file removed, "<absent>" means that this row's login recorded no state.
        unlink("/var/log/winlock.state");
        tools.Install(vexasim::kKinitTool, vexasim::Replies(c.kinit));
        app.InstallFake("/usr/vexa/bin/vexasyncdctime");
        Join join("10.0.0.1", "EXAMPLE.COM");
        EXPECT_EQ(c.rc, WINIDoKrb5Login(&join.req, c.explicitList)) << c.name;
        const std::vector<vexasim::FakeCall> calls = app.Calls(vexasim::kKinitTool);
        ASSERT_EQ(c.starts, calls.size()) << c.name;
        // The principal is the user and the realm joined by "@", and the password comes on
        // standard input, as for the Samba tool.
        EXPECT_EQ(std::vector<std::string>{"admin@EXAMPLE.COM"}, calls.back().args) << c.name;
        EXPECT_EQ(std::string(kPassword) + "\n", calls.back().stdinText) << c.name;
        // The file shows the last write only: "false" here proves that it was rewritten for the
        // second attempt.
        EXPECT_NE(std::string::npos, Appliance::ReadFile(kKrb5Conf).find(std::string("dns_lookup_kdc = ") + c.lookup))
            << c.name;
        EXPECT_EQ(c.stateLine, State("WINIDoKrb5Login")) << c.name;
        // Kerberos turns down clocks that are too far apart, so the time tool has to be run for
        // the domain, also when the login itself fails.
        EXPECT_EQ(std::vector<std::string>{"EXAMPLE.COM"}, app.Calls("/usr/vexa/bin/vexasyncdctime").back().args);
        app.InstallFake(vexasim::kKinitTool); // a fresh count of starts
        // Recorded calls add up over the rows. Without the reset the second row would count 3
        // starts, two of them from the first row, where it expects 1.
        Appliance::WriteFile("/.vexasim/calls.log", "");
    }
}

TEST_F(JoinTest, AHostNamedLikeTheDomainGetsInvalidWorkgroupNameAndNoJoin)
{
    // The host's name is in small letters and the domain's in capitals, so the comparison has to
    // ignore case.
    Appliance::WriteFile(kSmbConf, "[global]\n\tsecurity=user\n\tnetbios name=example\n");
    Join join("", "EXAMPLE.COM", "EXAMPLE");
    EXPECT_EQ(-1, WINIAdsJoin(&join.req));
    EXPECT_EQ("Invalid workgroup name.", State("WINIAdsJoin"));
    EXPECT_EQ("WINIAdsJoin", State("winstate_func"));
    // Other commands of the tool are allowed here, since the stage may ask for information first;
    // only a join is ruled out.
    for (const std::vector<std::string> &args : NetArgs()) {
        EXPECT_EQ(args.end(), std::find(args.begin(), args.end(), "join")) << args[0];
    }
    // No login is tried either, so the clash of names is found before the password is used.
    EXPECT_TRUE(app.Calls(vexasim::kKinitTool).empty());
}

// The workgroup is the name of a #1c$ group in the node status, but "INet~Services" carries that
// mark too and is passed over. The first controller so yields nothing and the second gives
// EXAMPLE; its own DC2 entry is #00$ and does not count.
TEST_F(JoinTest, WorkgroupNameFromTheNetbiosNodeStatus)
{
    tools.Install(vexasim::kNmblookupTool,
                  vexasim::Rules({Answer({"-A", "10.0.0.1"}, 0,
                                         "Looking up status of 10.0.0.1\n\tINet~Services  #1c$ - #GROUP$ B\n"),
                                  Answer({"-A", "10.0.0.2"}, 0,
                                         "Looking up status of 10.0.0.2\n\tDC2            #00$ -         B\n"
                                         "\tEXAMPLE        #1c$ - #GROUP$ B <ACTIVE>\n")}));
    char name[128] = "";
    ASSERT_EQ(0, WINIWorkgroup(name, sizeof(name), "10.0.0.1:389,*,bad/x,10.0.0.2"));
    EXPECT_STREQ("EXAMPLE", name);
    EXPECT_EQ("Workgroup: EXAMPLE\n", Appliance::ReadFile("/usr/vexa/etc/private/workgroup"));
    EXPECT_TRUE(app.Logged("didn't find workgroup name!! check target=10.0.0.1"));
    EXPECT_EQ(2u, app.Calls(vexasim::kNmblookupTool).size());
    // A buffer of its own shows that the name is read back from the saved file and not left over
    // from the search.
    char read[128] = "";
    ASSERT_EQ(0, WINIReadADSWorkgroup(read, sizeof(read)));
    EXPECT_STREQ("EXAMPLE", read);

    // With only the first controller in the list no usable group is left, and the stage fails with
    // its own message.
    EXPECT_EQ(-1, WINIWorkgroup(name, sizeof(name), "10.0.0.1"));
    EXPECT_EQ("Can't get domain workgroup.", State("WINIWorkgroup"));
}

TEST_F(JoinTest, RealmFromTheAdsInformationQuery)
{
    // The query with -w fails and the one with -S answers, so the realm can come only from the
    // second form. Both go to the host without the port given in the list.
    InstallNet(vexasim::Rules({Answer({"ads", "info", "-w", "10.0.0.1"}, 1),
                               Answer({"ads", "info", "-S", "10.0.0.1"}, 0,
                                      "LDAP server: 10.0.0.1\nRealm: EXAMPLE.COM\nBind Path: dc=EXAMPLE,dc=COM\n")}));
    Join join("10.0.0.1:389", "example.com");
    ASSERT_EQ(0, WINIGetRealm(&join.req));
    EXPECT_STREQ("example.com", join.req.szFQDN) << "the same realm in another case is kept";
    // Here the request has no realm yet, so the one from the answer is filled in as it is spelled
    // there.
    Join fresh("10.0.0.1");
    ASSERT_EQ(0, WINIGetRealm(&fresh.req));
    EXPECT_STREQ("EXAMPLE.COM", fresh.req.szFQDN);

    // The key and the value of the answer's line are read without the
    // blanks around them, tabs and a carriage return included.
    InstallNet(
        vexasim::Rules({Answer({"ads", "info"}, 0, "LDAP server: 10.0.0.1\r\n\t Realm\t: \tEXAMPLE.COM \t\r\n")}));
    Join padded("10.0.0.1");
    ASSERT_EQ(0, WINIGetRealm(&padded.req));
    EXPECT_STREQ("EXAMPLE.COM", padded.req.szFQDN);

    // The answer comes from the network and would end up in krb5.conf, where " = {" opens a block.
    // It is refused and the request's realm stays empty.
    InstallNet(vexasim::Rules({Answer({"ads", "info"}, 0, "Realm: EVIL COM = {\n")}));
    Join evil("10.0.0.1");
    EXPECT_EQ(-1, WINIGetRealm(&evil.req));
    EXPECT_STREQ("", evil.req.szFQDN);
}

TEST_F(JoinTest, GlobalSectionAfterEachJoin)
{
    // The old section already holds settings a join may write. In the ads row the NTLMv2 and
    // wrapping lines must disappear, while the rpc row with signing has both again. The ";old"
    // line goes in either case, and [share] stays.
    const char *const before = "[global]\n\tsecurity=user\n\tworkgroup=WORKGROUP\n\t;old=1\n\tclient NTLMv2 auth=no\n"
                               "\tclient ldap sasl wrapping=sign\n[share]\n\tpath=/volume1/share\n";
    struct Case {
        const char *name;
        int ads;
        int signing;
        const char *dcList;
        const char *expected;
    } cases[] = {
        {.name = "ads",
         .ads = 1,
         .signing = 0,
         .dcList = "",
         .expected = "[global]\n\tsecurity=ads\n\tworkgroup=EXAMPLE\n\trealm=EXAMPLE.COM\n"},
        {.name = "rpc",
         .ads = 0,
         .signing = 1,
         .dcList = "10.0.0.1",
         .expected = "[global]\n\tsecurity=domain\n\tworkgroup=EXAMPLE\n\tclient NTLMv2 auth=no\n"
                     "\tclient ldap sasl wrapping=sign\n\trealm=*\n\tpassword server=10.0.0.1\n"},
    };
    for (const Case &c : cases) {
        Appliance::WriteFile(kSmbConf, before);
        Join join(c.dcList, "EXAMPLE.COM", "EXAMPLE");
        ASSERT_EQ(0, ErrWINISmbConfModify1(&join.req, c.ads, c.signing)) << c.name;
        const std::string text = Appliance::ReadFile(kSmbConf);
        char value[256];
        // Every key is checked in each row, so a line that should be gone is noticed as well as
        // one that is missing.
        for (const char *key : {"security", "workgroup", "realm", "client NTLMv2 auth", "client ldap sasl wrapping",
                                "password server", ";old"}) {
            const std::string expected = c.expected;
            // The tab in front and the "=" behind make the key match as a whole and not as part of
            // a longer one.
            const size_t at = expected.find(std::string("\t") + key + "=");
            // Cuts the value out of the expected text: it starts after the tab, the key and the
            // "=". For "\tsecurity=ads" the tab is at 9 and the line ends at 22, so the value
            // starts at 19 and is 22 - 9 - 8 - 2 = 3 letters long.
            const std::string want =
                at == std::string::npos
                    ? "<absent>"
                    : expected.substr(at + std::strlen(key) + 2, expected.find('\n', at) - at - std::strlen(key) - 2);
            // Values are compared one by one through the section reader, so neither the order of
            // the lines nor the blanks before them matter.
            const std::string got =
                VLIBCFileGetSectionValue(kSmbConf, "global", key, value, sizeof(value)) == 0 ? value : "<absent>";
            EXPECT_EQ(want, got) << c.name << " " << key;
        }
        EXPECT_NE(std::string::npos, text.find("[share]\n\tpath=/volume1/share\n")) << c.name;
    }
}

// An old "[global]" line with a CR inside its value (or its key), which
// Samba reads as part of that line, is written back as it stands by every
// rewrite, beside what the rewrite sets.
TEST_F(JoinTest, ACarriageReturnInsideAnOldGlobalLineIsKeptByEveryRewrite)
{
    // The rows cover both kinds of join, leaving a domain, and changing the workgroup of a host
    // that is in none. The security value before the rewrite is what tells the last two apart.
    struct Case {
        const char *name;
        const char *security; // before the rewrite
        int mode;
        int ads;
        const char *securityAfter;
        const char *workgroupAfter;
    } cases[] = {
        {.name = "ads join",
         .security = "user",
         .mode = VEXA_WIN_JOIN_DOMAIN,
         .ads = 1,
         .securityAfter = "ads",
         .workgroupAfter = "EXAMPLE"},
        {.name = "rpc join",
         .security = "user",
         .mode = VEXA_WIN_JOIN_DOMAIN,
         .ads = 0,
         .securityAfter = "domain",
         .workgroupAfter = "EXAMPLE"},
        {.name = "leave while joined",
         .security = "ads",
         .mode = VEXA_WIN_JOIN_WORKGROUP,
         .ads = 0,
         .securityAfter = "user",
         .workgroupAfter = "OFFICE"},
        {.name = "workgroup while not joined",
         .security = "user",
         .mode = VEXA_WIN_JOIN_WORKGROUP,
         .ads = 0,
         .securityAfter = "user",
         .workgroupAfter = "OFFICE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server string line has two CRs: one inside the value and one that belongs to its
        // line end. Only the first is part of the value, so "vexa\rnas\r\n" is expected back as
        // "vexa\rnas\n".
        Appliance::WriteFile(kSmbConf, std::string("[global]\n\tsecurity=") + c.security +
                                           "\n\trealm=EXAMPLE.COM\n\tworkgroup=WORKGROUP\n"
                                           "\tserver string=vexa\rnas\r\n\tvexa\rkey=kept\n"
                                           "[share]\n\tpath=/volume1/share\n");
        // A workgroup request carries only a name, which is written in capitals: "office" becomes
        // OFFICE. A domain request brings its NetBIOS name, and that becomes the workgroup.
        domaintest::Request request(c.mode, 0, c.mode == VEXA_WIN_JOIN_WORKGROUP ? "office" : "EXAMPLE.COM", "admin",
                                    "pw", "", c.mode == VEXA_WIN_JOIN_WORKGROUP ? "" : "EXAMPLE.COM",
                                    c.mode == VEXA_WIN_JOIN_WORKGROUP ? "" : "EXAMPLE");
        ASSERT_EQ(0, ErrWINISmbConfModify1(&request.req, c.ads, 0)) << std::hex << VLIBCErrorCodeGet();
        const std::string text = Appliance::ReadFile(kSmbConf);
        EXPECT_NE(std::string::npos, text.find("\tserver string=vexa\rnas\n")) << text;
        EXPECT_NE(std::string::npos, text.find("\tvexa\rkey=kept\n")) << text;
        // The line break is part of the search, so a longer value that merely starts the same does
        // not pass.
        EXPECT_NE(std::string::npos, text.find(std::string("\tsecurity=") + c.securityAfter + "\n")) << text;
        EXPECT_NE(std::string::npos, text.find(std::string("\tworkgroup=") + c.workgroupAfter + "\n")) << text;
        EXPECT_NE(std::string::npos, text.find("[share]\n\tpath=/volume1/share\n")) << text;
    }
}

// The workgroup the rewrite makes of the request's name, which would break
// its line with a CR or a LF, is refused as before, though the old section
// holds a CR that is carried over: the file is left as it was.
TEST_F(JoinTest, ANewWorkgroupThatWouldBreakALineIsRefusedBesideAnOldCarriageReturn)
{
    const std::string before = "[global]\n\tsecurity=user\n\tworkgroup=WORKGROUP\n\tserver string=vexa\rnas\n";
    // The last row gives no NetBIOS name, so the workgroup has to be made from the request's name
    // and the CR in it would reach the file. With "office\n[homes]" the rest of the name would
    // even start a new section.
    struct Case {
        const char *name;
        int mode;
        const char *request; // the request's name
    } cases[] = {
        {.name = "workgroup with a CR", .mode = VEXA_WIN_JOIN_WORKGROUP, .request = "off\rice"},
        {.name = "workgroup with a LF", .mode = VEXA_WIN_JOIN_WORKGROUP, .request = "office\n[homes]"},
        {.name = "rpc domain without a NetBIOS name, named with a CR",
         .mode = VEXA_WIN_JOIN_DOMAIN,
         .request = "EX\rAMPLE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kSmbConf, before);
        domaintest::Request request(c.mode, 0, c.request, "admin", "pw");
        // Cleared first, so the code read below comes from this row's refusal.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, ErrWINISmbConfModify1(&request.req, 0, 0));
        EXPECT_EQ(VEXA_ERR_WINS_BAD_NAME, VLIBCErrorCodeGet());
        // The whole text is compared, the old CR included: a refused name must not lead to a
        // partial rewrite.
        EXPECT_EQ(before, Appliance::ReadFile(kSmbConf));
    }
}

TEST_F(JoinTest, ASmbConfWithoutGlobalIsAnErrorAndLeftAlone)
{
    const std::string text = "[share]\n\tpath=/volume1/share\n";
    Appliance::WriteFile(kSmbConf, text);
    Join join("", "EXAMPLE.COM", "EXAMPLE");
    // A missing [global] is not added; the call fails before anything is written, and the shares
    // in the file stay as they were.
    EXPECT_EQ(-1, ErrWINISmbConfModify1(&join.req, 1, 0));
    EXPECT_EQ(text, Appliance::ReadFile(kSmbConf));
}

} // namespace
