// Firewall rule files: an adapter's rules read with the names of services
// that no longer exist dropped, and the question whether any rule names a
// service.
#include <unistd.h>

#include <string>
#include <vector>

#include "appliance_test.h"
#include "vexa/firewall.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;

constexpr const char *kRuleDir = "/etc/firewall";

class FirewallRuleTest : public vexasim::ApplianceTest {
protected:
    FirewallRuleTest()
    {
        Appliance::MakeDirs(kRuleDir);
        // The dms and ftp services exist only when their ports can be read from the settings.
        // Without these two lines both names would be dropped from the rules as unknown.
        Appliance::WriteFile("/etc/vexainfo.conf", "admin_port=\"5000\"\nftpport=\"21\"\n");
    }
    // Frees the adapter also when an ASSERT leaves a test early. Tests that read no adapter get
    // here with null.
    ~FirewallRuleTest() override { VLIBFirewallAdapterFree(adapter_); }

    // "id enabled source ports protocol allow" of each rule, in file order.
    std::vector<std::string> Rules() const
    {
        // Follows adapter_ without a check, so a test must have read an adapter before it calls
        // this.
        std::vector<std::string> out;
        for (const VEXA_FW_RULES *r = adapter_->pRules; r; r = r->next) {
            out.push_back(std::to_string(r->id) + " " + std::to_string(r->enabled) + " " + r->szSource + " " +
                          r->szPorts + " " + std::to_string(r->protocol) + " " + std::to_string(r->allow));
        }
        return out;
    }

    VEXA_FW_ADAPTER *adapter_ = nullptr;
};

TEST_F(FirewallRuleTest, RulesOfAnAdapter)
{
    // Rule 1 loses "bogus" and keeps ftp; rule 2 has no known service left and goes as a whole.
    // Rule 3 names plain ports and stays, though disabled. "RULE_" has no id, and rule 8 lacks its
    // protocol. In rule 7, enabled=5 is read as 1 and protocol 0 as 1, and "none" is dropped. That
    // leaves 1, 3 and 7 under their own ids.
    Appliance::WriteFile("/etc/firewall/eth0.conf",
                         "[ADAPTER_eth0]\npolicy=1\n"
                         "[RULE_1]\nenabled=1\nports=SYS:ftp,bogus\nsource=192.168.1.0/24\nprotocol=3\nallow=1\n"
                         "[RULE_2]\nenabled=1\nports=SYS:bogus,gone\nsource=all\nprotocol=1\nallow=1\n"
                         "[RULE_3]\nenabled=0\nports=22,80\nsource=all\nprotocol=1\nallow=0\n"
                         "[RULE_]\nenabled=1\nports=23\nsource=all\nprotocol=1\nallow=1\n"
                         "[RULE_7]\nenabled=5\nports=RESERVED:dms,none,ssh\nsource=10.0.0.1\nprotocol=0\nallow=1\n"
                         "[RULE_8]\nenabled=1\nports=443\nsource=all\nallow=1\n"
                         "[OTHER]\nkey=value\n");
    ASSERT_EQ(3, VLIBFirewallRuleGetByAdapter(kRuleDir, "eth0", &adapter_));
    EXPECT_STREQ("eth0", adapter_->szName);
    EXPECT_EQ(1, adapter_->policy);
    EXPECT_EQ((std::vector<std::string>{"1 1 192.168.1.0/24 SYS:ftp 3 1", "3 0 all 22,80 1 0",
                                        "7 1 10.0.0.1 RESERVED:dms,ssh 1 1"}),
              Rules());
    EXPECT_TRUE(app.Logged("Failed to parse id from 'RULE_', ret = -1"));
    EXPECT_TRUE(app.Logged("Failed to get rule field"));
    EXPECT_TRUE(app.Logged("unknown section name=[OTHER]"));
}

TEST_F(FirewallRuleTest, MissingFileIsAnEmptyAdapter)
{
    // No rule file is no error: the count is 0, and the caller still gets an adapter to free, with
    // an empty name and no rules.
    ASSERT_EQ(0, VLIBFirewallRuleGetByAdapter(kRuleDir, "eth1", &adapter_));
    ASSERT_NE(nullptr, adapter_);
    EXPECT_STREQ("", adapter_->szName);
    EXPECT_EQ(0, adapter_->policy);
    EXPECT_EQ(nullptr, adapter_->pRules);

    VLIBCErrorCodeSet(0);
    VEXA_FW_ADAPTER *none = nullptr;
    EXPECT_EQ(-1, VLIBFirewallRuleGetByAdapter(nullptr, "eth1", &none));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // A Linux file name holds at most 255 bytes, so no such file can exist. This is still reported
    // as a read error, unlike the missing eth1 file above, and the pointer stays null.
    const std::string longName(300, 'a');
    EXPECT_EQ(-1, VLIBFirewallRuleGetByAdapter(kRuleDir, longName.c_str(), &none));
    EXPECT_EQ(VEXA_ERR_FIREWALL_RULE_READ, VLIBCErrorCodeGet());
    EXPECT_EQ(nullptr, none);
}

TEST_F(FirewallRuleTest, WhetherARuleNamesAService)
{
    // Ends with an open "ports=", so that each file below adds its own port text to the same rule.
    const std::string rule = "[RULE_1]\nenabled=1\nsource=all\nprotocol=1\nallow=1\nports=";
    Appliance::WriteFile("/etc/firewall/eth0.conf", rule + "SYS:ssh,ftp\n");
    Appliance::WriteFile("/etc/firewall/eth1.conf", rule + "5000,ftp2\n");
    Appliance::WriteFile("/etc/firewall/bond0.conf", rule + "RESERVED:dms\n");
    // A backup copy stands for its adapter, whose own file is read.
    Appliance::WriteFile("/etc/firewall/eth0.conf.bak", rule + "SYS:telnet\n");
    // Only whole names behind SYS: or RESERVED: match: "ft" is just a part of ftp, and "SSH"
    // differs in case. "ftp2" and "5000" stand without a prefix and so are not service names.
    // "telnet" occurs only in the backup copy, which is not read.
    struct Case {
        const char *service = {};
        int ret = {};
    } cases[] = {
        {.service = "ftp", .ret = 1}, {.service = "ssh", .ret = 1},    {.service = "dms", .ret = 1},
        {.service = "ft", .ret = 0},  {.service = "ftp2", .ret = 0},   {.service = "5000", .ret = 0},
        {.service = "SSH", .ret = 0}, {.service = "telnet", .ret = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.service);
        EXPECT_EQ(c.ret, VLIBFirewallServCheckExist(c.service));
    }

    // A file without the suffix is no rule file.
    Appliance::WriteFile("/etc/firewall/notes.txt", "");
    // The answer for "telnet" was 0 a moment ago; one stray file turns the question into an error
    // instead of being skipped.
    EXPECT_EQ(-1, VLIBFirewallServCheckExist("telnet"));
    EXPECT_TRUE(app.Logged("Configure file should has suffix \".conf\""));
    EXPECT_EQ(-1, VLIBFirewallServCheckExist(nullptr));
}

// A source longer than its field is cut to the field, as any text of a
// rule record: the rule and the services it names stay.
TEST_F(FirewallRuleTest, ALongSourceIsCutToItsField)
{
    struct Case {
        const char *name;
        size_t length;
    } cases[] = {
        {.name = "the longest that fits", .length = VEXA_FW_SOURCE_SIZE - 1},
        {.name = "one more than fits", .length = VEXA_FW_SOURCE_SIZE},
        {.name = "a long list of addresses", .length = 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string source;
        // Adds addresses until the text is long enough, then cuts it to the exact length, which
        // may fall in the middle of an address. Only the length matters here.
        for (int i = 1; source.size() < c.length; ++i) {
            source += (source.empty() ? "" : ",") + std::string("10.0.0.") + std::to_string(i);
        }
        source.resize(c.length);
        Appliance::WriteFile("/etc/firewall/eth0.conf",
                             "[RULE_1]\nenabled=1\nports=SYS:ftp\nsource=" + source + "\nprotocol=1\nallow=1\n");
        // The adapter of the case before is freed and the pointer cleared, so each read starts
        // from null; the destructor frees the last one.
        VLIBFirewallAdapterFree(adapter_);
        adapter_ = nullptr;
        ASSERT_EQ(1, VLIBFirewallRuleGetByAdapter(kRuleDir, "eth0", &adapter_));
        // The field keeps one byte for the ending null. A source of VEXA_FW_SOURCE_SIZE - 1
        // characters comes back whole, and one more character already loses its last.
        EXPECT_EQ(source.substr(0, VEXA_FW_SOURCE_SIZE - 1), adapter_->pRules->szSource);
        EXPECT_STREQ("SYS:ftp", adapter_->pRules->szPorts);
        EXPECT_EQ(1, VLIBFirewallServCheckExist("ftp"));
    }
}

TEST_F(FirewallRuleTest, AFolderWithoutRuleFilesIsAnError)
{
    // -1 and not 0: without rule files the question has no answer, which differs from "no rule
    // names it". The empty folder can then be removed with rmdir, and a missing folder gives the
    // same result.
    EXPECT_EQ(-1, VLIBFirewallServCheckExist("ftp"));
    rmdir(kRuleDir);
    EXPECT_EQ(-1, VLIBFirewallServCheckExist("ftp"));
}

TEST_F(FirewallRuleTest, RuleBuffers)
{
    VEXA_FW_RULES *rule = nullptr;
    // The pointer must be null on entry. The new rule comes with an empty port text rather than a
    // null one, so it can be read at once.
    ASSERT_EQ(0, VLIBFirewallBufRuleInit(&rule));
    ASSERT_NE(nullptr, rule->szPorts);
    EXPECT_STREQ("", rule->szPorts);
    EXPECT_EQ(nullptr, rule->next);
    // A pointer that holds a rule already would lose it.
    VEXA_FW_RULES *kept = rule;
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBFirewallBufRuleInit(&rule));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // The refused call leaves the pointer alone, so the one rule made above is still there to be
    // freed.
    EXPECT_EQ(kept, rule);
    EXPECT_EQ(-1, VLIBFirewallBufRuleInit(nullptr));
    VLIBFirewallBufRuleFree(rule);
}

} // namespace
