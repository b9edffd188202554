// PPPoE in the appliance: the status from the switch of the system settings
// and the client process, the start and stop scripts, and the client's
// settings in "pppoe.conf" and the PAP secrets file, with the user name
// escaped so that the shell and the PPP daemon read it back unchanged.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "appliance_test.h"
#include "net_fakes.h"
#include "vexa/pppoe.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;

constexpr const char *kSettings = "/etc/vexainfo.conf";
constexpr const char *kConf = "/etc/ppp/pppoe.conf";
constexpr const char *kSecrets = "/etc/ppp/pap-secrets";
constexpr const char *kStart = "/usr/sbin/adsl-start";
constexpr const char *kStop = "/usr/sbin/adsl-stop";

// Fixture for the PPPoE tests: a test begins with the two directories, a fake stop script and a
// process table without the client. The start script is not installed here; the test that enables
// PPPoE installs it with the exit status it needs.
class PppoeTest : public vexasim::ApplianceTest {
protected:
    PppoeTest()
    {
        Appliance::MakeDirs("/etc/ppp");
        Appliance::MakeDirs("/usr/sbin");
        // The stop script is a fake whose calls are recorded, so a test can tell from the number
        // of calls whether the library ran it.
        app.InstallFake(kStop);
        Processes(false);
    }

    // The process table, with or without the client.
    void Processes(bool client)
    {
        if (client) {
            // A running client is represented by the connect script under its shell, with the
            // script's path as the second word of the command line.
            nettest::InstallProcesses(app, {"/bin/sh /usr/sbin/adsl-connect"});
        } else {
            nettest::InstallProcesses(app, {});
        }
    }

    static VEXA_PPPOE_CONF Conf(const char *eth, const char *user, const char *secret)
    {
        // The structure starts zeroed, and snprintf cuts a value that is too long for its field
        // and still terminates it, so a long test value would be shortened without notice.
        VEXA_PPPOE_CONF conf{};
        snprintf(conf.eth, sizeof(conf.eth), "%s", eth);
        snprintf(conf.user, sizeof(conf.user), "%s", user);
        snprintf(conf.secret, sizeof(conf.secret), "%s", secret);
        return conf;
    }
};

TEST_F(PppoeTest, StatusFollowsTheSwitchAndTheClient)
{
    // The second and third cases differ only in reset: with the client gone, a reset writes "no"
    // into the settings, while without it the "yes" stays. In the last case there is no switch
    // line, so nothing is written even with a reset, and the running client is not stopped.
    struct Case {
        const char *name = {};
        const char *settings = {};
        bool client = {};
        int reset = {};
        int result = {};
        const char *after = {}; // the settings afterwards
        // Set for the one case that expects the stop script to run: the switch says "no" but a
        // client is still there.
        bool stopped = {};
    } cases[] = {
        {.name = "enabled in upper case, client running",
         .settings = "pppoe_enable=\"YES\"\n",
         .client = true,
         .reset = 0,
         .result = 1,
         .after = "pppoe_enable=\"YES\"\n"},
        {.name = "enabled, no client, reset",
         .settings = "pppoe_enable=\"yes\"\n",
         .client = false,
         .reset = 1,
         .result = 0,
         .after = "pppoe_enable=\"no\"\n"},
        {.name = "enabled, no client, no reset",
         .settings = "pppoe_enable=\"yes\"\n",
         .client = false,
         .reset = 0,
         .result = 0,
         .after = "pppoe_enable=\"yes\"\n"},
        {.name = "disabled with a stray client",
         .settings = "pppoe_enable=\"no\"\n",
         .client = true,
         .reset = 0,
         .result = 0,
         .after = "pppoe_enable=\"no\"\n",
         .stopped = true},
        {.name = "no switch at all",
         .settings = "hostname=\"nas\"\n",
         .client = true,
         .reset = 1,
         .result = 0,
         .after = "hostname=\"nas\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kSettings, c.settings);
        Processes(c.client);
        // The cases share one appliance and its recorded calls add up, so the count is taken
        // before the call and compared as a difference.
        const size_t stops = app.Calls(kStop).size();
        EXPECT_EQ(c.result, VLIBServicePPPoEStatusGet(c.reset));
        EXPECT_EQ(c.after, Appliance::ReadFile(kSettings));
        EXPECT_EQ(c.stopped ? stops + 1 : stops, app.Calls(kStop).size());
    }
}

TEST_F(PppoeTest, EnablingKeepsTheSwitchOnlyWhenTheClientStarts)
{
    // The status is the exit status of the fake start script. Status 19 is handed through to the
    // caller, while 3 becomes -1; both failures leave the switch at "no".
    struct Case {
        const char *name = {};
        int status = {};
        int result = {};
        const char *after = {};
    } cases[] = {
        {.name = "started", .status = 0, .result = 0, .after = "pppoe_enable=\"yes\"\n"},
        {.name = "exit 19", .status = 19, .result = 19, .after = "pppoe_enable=\"no\"\n"},
        {.name = "other failure", .status = 3, .result = -1, .after = "pppoe_enable=\"no\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The settings start empty, so the switch line found afterwards was added by the call
        // itself.
        Appliance::WriteFile(kSettings, "");
        app.InstallFake(kStart, nettest::Answer(c.status));
        EXPECT_EQ(c.result, VLIBServicePPPoEEnable(1));
        EXPECT_EQ(c.after, Appliance::ReadFile(kSettings));
    }
    // Counted only after the loop, so that stop calls made during the failed starts do not matter.
    // The last case left the switch at "no", and disabling still runs the stop script once.
    const size_t stops = app.Calls(kStop).size();
    EXPECT_EQ(0, VLIBServicePPPoEEnable(0));
    EXPECT_EQ("pppoe_enable=\"no\"\n", Appliance::ReadFile(kSettings));
    EXPECT_EQ(stops + 1, app.Calls(kStop).size());

    // Cleared first, so that the code read below comes from the refused call.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBServicePPPoEEnable(2));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("Invaild Argument ((op == 1 || op == 0))=[0]"));
}

// The client scripts source "pppoe.conf" as shell and the PPP daemon reads
// the secrets word by word: the escaped name must come back as it was from
// both, and from our own reader.
TEST_F(PppoeTest, UserNamesComeBackUnchangedFromTheShellAndTheReader)
{
    // The names hold characters that need care in the files: "#", a space, "$", a quote and ";".
    // Unescaped, "USER=a b$c" would be read by the shell as a command run with USER set to "a".
    for (const char *user : {"isp#user", "a b$c", "o'neil;x", "plain@isp.net"}) {
        SCOPED_TRACE(user);
        const VEXA_PPPOE_CONF conf = Conf("eth0", user, "pw1");
        ASSERT_EQ(0, VLIBServicePPPoEConfSet(&conf));
        // A real shell sources the file and prints both variables with "|" between them. The
        // double quotes around the variables keep the spaces of a name in the output.
        const vexasim::RunResult shell =
            app.Run({"/bin/sh", "-c", std::string(". ") + kConf + "; printf '%s|%s' \"$ETH\" \"$USER\""});
        EXPECT_EQ("eth0|" + std::string(user), shell.out);
        // Left uninitialised, so the values compared below must have been written by the reader.
        VEXA_PPPOE_CONF back;
        ASSERT_EQ(0, VLIBServicePPPoEConfGet(&back));
        EXPECT_STREQ("eth0", back.eth);
        EXPECT_STREQ(user, back.user);
        EXPECT_STREQ("pw1", back.secret);
    }
    // The file still holds the last name of the loop, which needs no escaping and is written as it
    // is. A name added after it in the loop would change this expectation.
    EXPECT_EQ("ETH=eth0\nUSER=plain@isp.net\n", Appliance::ReadFile(kConf));
    const VEXA_PPPOE_CONF hashed = Conf("eth0", "isp#user", "pw1");
    ASSERT_EQ(0, VLIBServicePPPoEConfSet(&hashed));
    EXPECT_EQ("ETH=eth0\nUSER=isp\\#user\n", Appliance::ReadFile(kConf));
    EXPECT_EQ("isp\\#user\t*\tpw1\n", Appliance::ReadFile(kSecrets));
}

TEST_F(PppoeTest, SecretsOfOtherAccountsStayAndTheOldOneGoes)
{
    // "olduser" is the account named in the old configuration, so its secret goes when the name
    // changes. The stale "newuser" line goes too, although spaces and not tabs separate its words,
    // and the new line is added at the end.
    Appliance::WriteFile(kConf, "ETH=eth0\nUSER=olduser\n");
    Appliance::WriteFile(kSecrets,
                         "# Secrets for authentication using PAP\n"
                         "vpnuser\t*\tvpnpass\n"
                         "olduser\t*\toldpass\n"
                         "newuser * stale\n",
                         0600);
    const VEXA_PPPOE_CONF conf = Conf("eth1", "newuser", "s3cret");
    ASSERT_EQ(0, VLIBServicePPPoEConfSet(&conf));
    EXPECT_EQ("# Secrets for authentication using PAP\n"
              "vpnuser\t*\tvpnpass\n"
              "newuser\t*\ts3cret\n",
              Appliance::ReadFile(kSecrets));
}

// A name planted at the secrets file's temporary path must not receive the
// password, and the file is never readable by others.
TEST_F(PppoeTest, SecretsFileIsPrivateFromItsCreation)
{
    // The file starts out readable by others, so the mode 0600 expected below cannot have been
    // taken over from it.
    Appliance::WriteFile(kSecrets, "other\t*\tx\n", 0644);
    // The link points to a file that does not exist. Writing through it would create
    // "/tmp/stolen", so that file's absence shows that the link was not followed.
    ASSERT_EQ(0, symlink("/tmp/stolen", "/etc/ppp/pap-secrets.tmp"));
    const VEXA_PPPOE_CONF conf = Conf("eth0", "user", "s3cret");
    ASSERT_EQ(0, VLIBServicePPPoEConfSet(&conf));
    EXPECT_FALSE(Appliance::Exists("/tmp/stolen"));
    struct stat st;
    ASSERT_EQ(0, stat(kSecrets, &st));
    // The mask drops the file type and keeps the permission bits together with set-user-ID,
    // set-group-ID and sticky.
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ("other\t*\tx\nuser\t*\ts3cret\n", Appliance::ReadFile(kSecrets));
}

TEST_F(PppoeTest, ValuesThatWouldAddLinesAreRefused)
{
    Appliance::WriteFile(kConf, "ETH=eth0\nUSER=user\n");
    Appliance::WriteFile(kSecrets, "user\t*\tpw\n", 0600);
    // Written as they are, the first value would add a second ETH line, the second a secrets line
    // for "root", and the third a command that runs when the scripts source the file.
    struct Case {
        const char *name = {};
        VEXA_PPPOE_CONF conf = {};
    } cases[] = {
        {.name = "line break in the user", .conf = Conf("eth0", "user\nETH=x", "pw")},
        {.name = "line break in the secret", .conf = Conf("eth0", "user", "pw\nroot * x")},
        {.name = "shell in the interface", .conf = Conf("eth0;reboot", "user", "pw")},
        {.name = "no interface", .conf = Conf("", "user", "pw")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBServicePPPoEConfSet(&c.conf));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        // Both files must be as before, so a bad value in either file's part has to be found
        // before the first write.
        EXPECT_EQ("ETH=eth0\nUSER=user\n", Appliance::ReadFile(kConf));
        EXPECT_EQ("user\t*\tpw\n", Appliance::ReadFile(kSecrets));
    }
}

TEST_F(PppoeTest, ReadingTakesWhatThereIs)
{
    // The same structure is used for all the reads below and is not cleared between them.
    VEXA_PPPOE_CONF conf;
    Appliance::WriteFile(kConf, "USER=user\n");
    EXPECT_EQ(-1, VLIBServicePPPoEConfGet(&conf));
    EXPECT_TRUE(app.Logged("Failed to get PPPoE ETH setting."));

    // An empty user name is a valid answer and needs no secrets file, which does not exist yet;
    // the next step shows that a name does need it.
    Appliance::WriteFile(kConf, "ETH=eth1\nUSER=\n");
    ASSERT_EQ(0, VLIBServicePPPoEConfGet(&conf));
    EXPECT_STREQ("eth1", conf.eth);
    EXPECT_STREQ("", conf.user);

    Appliance::WriteFile(kConf, "ETH=eth1\nUSER=user\n");
    EXPECT_EQ(-1, VLIBServicePPPoEConfGet(&conf));
    EXPECT_TRUE(app.Logged("Failed to open /etc/ppp/pap-secrets"));

    // Neither the commented line nor "userx", which merely begins with the name, may match. The
    // third line matches despite its extra spaces, and its secret of 40 digits comes back cut to
    // 31.
    Appliance::WriteFile(
        kSecrets, "#user * commented\nuserx\t*\tnot-this\n user  *  0123456789012345678901234567890123456789 \n");
    ASSERT_EQ(0, VLIBServicePPPoEConfGet(&conf));
    EXPECT_STREQ("user", conf.user);
    EXPECT_STREQ("0123456789012345678901234567890", conf.secret);

    // Without a line for the user the read still succeeds, but the name from the configuration is
    // dropped together with the secret.
    Appliance::WriteFile(kSecrets, "other\t*\tpw\n");
    ASSERT_EQ(0, VLIBServicePPPoEConfGet(&conf));
    EXPECT_STREQ("", conf.user);
    EXPECT_STREQ("", conf.secret);
}

} // namespace
