// The port definition writer: requests refused before anything is touched,
// the section written into a new or an existing definition file, the
// conflict check before it, the router rule and the restarts after it, and
// the backup copies of what a change touches.
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "appliance_test.h"
#include "vexa/port.h"
#include "vlibc/error_state.h"
#include "vlibc/lock.h"

namespace {

using vexasim::Appliance;
using vexasim::FakeCall;
using vexasim::FakeSpec;

// Runs the port definition writer on a simulated appliance and checks what it leaves behind. A
// test typically builds a Section record and a Request, passes both to VLIBServiceConfSectionSet,
// and then looks at the return value, the definition file, the log and the calls recorded by fake
// scripts. The fakes stand at the paths the library runs, so their answers decide how a call goes
// on. Calls add up within a test, which is why loops compare counts from before and after. The
// last tests call the restart and backup functions directly.
constexpr const char *kSystemDir = "/usr/vexa/etc/services.d";
constexpr const char *kLocalDir = "/usr/local/etc/services.d";
constexpr const char *kRouter = "/usr/vexa/sbin/vexaroutertool";
constexpr const char *kFirewallScript = "/usr/vexa/etc/rc.d/S01iptables.sh";
// The conflict check reads its forwarding rules from here, and the backup copies it when the
// router is among the targets.
constexpr const char *kRuleFile = "/etc/portforward/rule.conf";
// The relay daemon's script, which the network-service switch reloads.
constexpr const char *kRelayScript = "/usr/vexa/etc/rc.d/S13vexarelayd.sh";

// Holds lock_srvmgr in a child for as long as it lives, so that the
// network-service switch cannot take it.
class SrvmgrHolder {
public:
    // Returns after the child has reported on the lock, so a test cannot run ahead of it. One pipe
    // carries that report to the parent, the other keeps the child waiting until the destructor
    // closes it.
    SrvmgrHolder()
    {
        int ready[2];
        EXPECT_EQ(0, pipe(ready));
        EXPECT_EQ(0, pipe(release_));
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The child has to drop its own copy of the write end. While any copy is open, the
            // read below sees no end of file and the child would not exit.
            close(release_[1]);
            const char ok = VLIBCFileLock(VLIBC_LOCK_SRVMGR | VLIBC_LOCK_EX, 0) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            // Nothing is written to this pipe. The read returns when the parent closes its end,
            // which also happens if the test process dies, so the child does not outlive it
            // holding the lock.
            char c;
            (void)!read(release_[0], &c, 1);
            // Leaves without running the exit handlers and stream flushes inherited from the test
            // process.
            _exit(0);
        }
        // With this end closed, a child that dies before reporting makes the read below return 0
        // and fail the check, instead of blocking it.
        close(ready[1]);
        close(release_[0]);
        char ok = 0;
        EXPECT_EQ(1, read(ready[0], &ok, 1));
        EXPECT_EQ('y', ok);
        close(ready[0]);
    }
    // The close must come before the wait, because the child ends on that close; the other way
    // round both would wait for each other. After the wait the child has exited.
    ~SrvmgrHolder()
    {
        close(release_[1]);
        waitpid(pid_, nullptr, 0);
    }

private:
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// Responses are used in order: WriteAndRestart lists a success and then a failure for two runs in
// a row. A single response also serves repeated runs, as in
// SectionOperationsOtherThanSetLeaveTheFile, where one answer covers two successful calls.
FakeSpec Answers(std::vector<vexasim::FakeResponse> responses)
{
    FakeSpec spec;
    spec.responses = std::move(responses);
    return spec;
}

// A section with the destination (and optionally source) ports of a ports
// value; freed with the fixture.
struct Section {
    // Fills in a record that passes the writer's checks, so that a test changes just the field it
    // is about. The port lists come from the library's own parser, and without a source text
    // pSrcPorts stays null.
    explicit Section(const char *name, const char *dst = "69/udp", const char *src = nullptr)
    {
        snprintf(s.szName, sizeof(s.szName), "%s", name);
        strcpy(s.szTitle, "TFTP");
        strcpy(s.szDesc, "Trivial file transfer");
        strcpy(s.szTitleKeySection, "firewall");
        strcpy(s.szTitleKey, "firewall_service_opt_tftp");
        strcpy(s.szDescKeySection, "firewall");
        strcpy(s.szDescKey, "firewall_service_desc_tftp");
        s.port_forward = 1;
        EXPECT_EQ(0, VLIBServiceConfPortsGet(dst, VEXA_SERVICE_PORT_DST, &s.pDstPorts));
        if (src) {
            EXPECT_EQ(0, VLIBServiceConfPortsGet(src, VEXA_SERVICE_PORT_SRC, &s.pSrcPorts));
        }
    }
    // The record owns both lists. A test that frees one itself has to set the pointer to null, or
    // it would be freed again here.
    ~Section()
    {
        VLIBServiceConfPortFree(s.pDstPorts);
        VLIBServiceConfPortFree(s.pSrcPorts);
    }
    // Zeroed before the constructor runs, which leaves the fields it does not set empty or null.
    VEXA_SERVICE_CONF_SECTION s = {};
};

// Builds a request that is valid as it stands: it writes to the system folder and restarts
// nothing. The service name says which section to replace, while the name in the record is the one
// written.
VEXA_SERVICE_CONF_REQUEST Request(int targets, const char *service = "TFTP", const char *file = "vexa_tftpsys.sc")
{
    VEXA_SERVICE_CONF_REQUEST r = {};
    r.action = VEXA_SERVICE_CONF_ACTION_WRITE;
    // Needed even though a plain write restarts nothing, since restart flags of 0 are refused for
    // this action too.
    r.restart = VEXA_SERVICE_CONF_RESTART_FIREWALL;
    r.section_op = VEXA_SERVICE_CONF_SECTION_SET;
    r.targets = targets;
    snprintf(r.szFileName, sizeof(r.szFileName), "%s", file);
    snprintf(r.szServiceName, sizeof(r.szServiceName), "%s", service);
    r.dir = VEXA_SERVICE_CONF_DIR_SYSTEM;
    return r;
}

class PortWriterTest : public vexasim::ApplianceTest {
protected:
    // Sets up what the tests share. The relay script always succeeds, so a restart that reaches
    // the network-service switch fails only where a test blocks it.
    PortWriterTest()
    {
        app.InstallFake(kRelayScript, Answers({{0, "", ""}}));
        // Removes a link or a plain file at this path; unlink does not remove a directory.
        unlink("/usr/local/etc");
        Appliance::MakeDirs("/etc/portforward");
        // The admin port case in ConflictingPortsWriteNothing depends on this 5000, which lies
        // inside its range 4000:6000.
        Appliance::WriteFile("/etc/vexainfo.conf", "admin_port=\"5000\"\n");
    }

    static std::string File(const char *name = "vexa_tftpsys.sc") { return std::string(kSystemDir) + "/" + name; }

    // The sections of a definition file as the reader sees them: "name
    // title|desc|title_key|desc_key|forward|dst|src" in file order.
    static std::vector<std::string> ReadBack(const std::string &path)
    {
        // Null from the start, so a failed read gives an empty result and a failed check rather
        // than a walk through an unset pointer.
        VEXA_SERVICE_CONF *conf = nullptr;
        EXPECT_EQ(0, VLIBServiceConfGet(path.c_str(), &conf));
        std::vector<std::string> out;
        for (const VEXA_SERVICE_CONF_SECTION *s = conf ? conf->pSections : nullptr; s; s = s->next) {
            char dst[256] = "";
            char dstProto[16] = "";
            char src[256] = "";
            char srcProto[16] = "";
            VLIBServiceConfPortsToStr(s->pDstPorts, dst, sizeof(dst), dstProto, sizeof(dstProto));
            // A missing source list gives an empty last field, so "no source ports" differs
            // visibly from any list.
            if (s->pSrcPorts) {
                VLIBServiceConfPortsToStr(s->pSrcPorts, src, sizeof(src), srcProto, sizeof(srcProto));
            }
            // The reader's list runs from the last section to the first, so inserting at the front
            // brings back file order. The texts are copied here, before the configuration is
            // freed.
            out.insert(out.begin(), std::string(s->szName) + " " + s->szTitle + "|" + s->szDesc + "|" +
                                        s->szTitleKeySection + ":" + s->szTitleKey + "|" + s->szDescKeySection + ":" +
                                        s->szDescKey + "|" + std::to_string(s->port_forward) + "|" + dst + "/" +
                                        dstProto + "|" + (s->pSrcPorts ? std::string(src) + "/" + srcProto : ""));
        }
        VLIBServiceConfFree(conf);
        return out;
    }
};

// Each case breaks one field of a valid request or record, so the refusal can be traced to that
// field. Both the file and the router are targets, and neither may show a trace afterwards.
TEST_F(PortWriterTest, RequestsAreRefusedBeforeAnythingIsTouched)
{
    struct Case {
        const char *name = {};
        // A plain function pointer is enough because the lambdas capture nothing. The auto
        // parameters take their types from this signature.
        void (*change)(VEXA_SERVICE_CONF_REQUEST *, VEXA_SERVICE_CONF_SECTION *) = {};
    } cases[] = {
        {.name = "action 3", .change = [](auto *r, auto *) { r->action = 3; }},
        {.name = "action 0", .change = [](auto *r, auto *) { r->action = 0; }},
        {.name = "restart flags 0", .change = [](auto *r, auto *) { r->restart = 0; }},
        {.name = "restart flags 32", .change = [](auto *r, auto *) { r->restart = 32; }},
        {.name = "section operation 4", .change = [](auto *r, auto *) { r->section_op = 4; }},
        {.name = "targets 0", .change = [](auto *r, auto *) { r->targets = 0; }},
        {.name = "targets 32", .change = [](auto *r, auto *) { r->targets = 32; }},
        {.name = "directory 0", .change = [](auto *r, auto *) { r->dir = 0; }},
        {.name = "directory 4", .change = [](auto *r, auto *) { r->dir = 4; }},
        {.name = "no file name", .change = [](auto *r, auto *) { r->szFileName[0] = '\0'; }},
        {.name = "a file name with a slash",
         .change = [](auto *r, auto *) { strcpy(r->szFileName, "../../etc/passwd"); }},
        {.name = "the parent folder", .change = [](auto *r, auto *) { strcpy(r->szFileName, ".."); }},
        {.name = "the folder itself", .change = [](auto *r, auto *) { strcpy(r->szFileName, "."); }},
        {.name = "no service name", .change = [](auto *r, auto *) { r->szServiceName[0] = '\0'; }},
        {.name = "a service name with a blank", .change = [](auto *r, auto *) { strcpy(r->szServiceName, "my svc"); }},
        {.name = "a service name with options", .change = [](auto *r, auto *) { strcpy(r->szServiceName, "x;--hup"); }},
        {.name = "an unterminated service name",
         .change = [](auto *r, auto *) { memset(r->szServiceName, 'a', sizeof(r->szServiceName)); }},
        {.name = "a section name with a bracket", .change = [](auto *, auto *s) { strcpy(s->szName, "TFTP]\n[x"); }},
        {.name = "no title", .change = [](auto *, auto *s) { s->szTitle[0] = '\0'; }},
        {.name = "no desc", .change = [](auto *, auto *s) { s->szDesc[0] = '\0'; }},
        {.name = "a title over two lines", .change = [](auto *, auto *s) { strcpy(s->szTitle, "TFTP\ndst.ports=1"); }},
        {.name = "a key with a line end", .change = [](auto *, auto *s) { strcpy(s->szDescKey, "key\r"); }},
        {.name = "no destination ports",
         .change =
             [](auto *, auto *s) {
                 // Frees the list before dropping the pointer; the null then keeps the Section
                 // destructor from freeing it a second time.
                 VLIBServiceConfPortFree(s->pDstPorts);
                 s->pDstPorts = nullptr;
             }},
    };
    // Installed so that a call made too early would be recorded and fail the test.
    app.InstallFake(kRouter, Answers({{0, "ok\n", ""}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Section section("TFTP");
        VEXA_SERVICE_CONF_REQUEST request = Request(VEXA_SERVICE_CONF_TARGET_FILE | VEXA_SERVICE_CONF_TARGET_ROUTER);
        c.change(&request, &section.s);
        // Resets the code so that the previous refusal cannot stand in for this one.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBServiceConfSectionSet(&request, &section.s));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        // The folder does not exist at the start of the test, so this also shows that a refused
        // request does not create it.
        EXPECT_FALSE(Appliance::Exists(kSystemDir));
        EXPECT_TRUE(app.Calls(kRouter).empty());
    }
    Section section("TFTP");
    VEXA_SERVICE_CONF_REQUEST request = Request(VEXA_SERVICE_CONF_TARGET_FILE);
    EXPECT_EQ(-1, VLIBServiceConfSectionSet(nullptr, &section.s));
    EXPECT_EQ(-1, VLIBServiceConfSectionSet(&request, nullptr));
}

TEST_F(PortWriterTest, NewServiceMakesTheFolderAndTheFile)
{
    // Gives source ports too, so that the src.ports line is written and read back.
    Section section("TFTP", "69/udp", "1024:65535/udp");
    const VEXA_SERVICE_CONF_REQUEST request = Request(VEXA_SERVICE_CONF_TARGET_FILE);
    ASSERT_EQ(0, VLIBServiceConfSectionSet(&request, &section.s));
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((std::vector<std::string>{"TFTP TFTP|Trivial file transfer|firewall:firewall_service_opt_tftp|"
                                        "firewall:firewall_service_desc_tftp|1|69/udp|1024:65535/udp"}),
              ReadBack(File()));
    const std::string text = Appliance::ReadFile(File());
    // A new section starts with an empty line, even at the top of a new file.
    EXPECT_EQ(0u, text.find("\n[TFTP]\n"));
    // Looks for the lines one by one, so their order in the section may change. Values are written
    // in double quotes, which the reader strips: the list above shows them without.
    for (const char *line :
         {"port_forward=\"yes\"\n", "dst.ports=\"69/udp\"\n", "src.ports=\"1024:65535/udp\"\n",
          "title_key=\"firewall:firewall_service_opt_tftp\"\n", "desc=\"Trivial file transfer\"\n"}) {
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    }

    // The local folder, for a request that names it alone.
    VEXA_SERVICE_CONF_REQUEST local = Request(VEXA_SERVICE_CONF_TARGET_FILE, "TFTP", "pkg");
    local.dir = VEXA_SERVICE_CONF_DIR_LOCAL;
    // The file is named just "pkg", which shows that the name is used as given, with no suffix
    // added or required.
    ASSERT_EQ(0, VLIBServiceConfSectionSet(&local, &section.s));
    EXPECT_TRUE(Appliance::Exists(std::string(kLocalDir) + "/pkg"));
}

TEST_F(PortWriterTest, ExistingSectionIsReplacedAndTheRestKept)
{
    Appliance::MakeDirs(kSystemDir);
    // These sections stand before the replaced one and must come through byte for byte, including
    // the unquoted values. The [global] part is kept in the file but is not reported as a section
    // by the reader.
    const std::string other = "[global]\nversion=2\n\n[other]\ntitle=Other\ndesc=o\ndst.ports=7000/tcp\n";
    Appliance::WriteFile(File(), other + "[TFTP]\ntitle=Old\ndesc=old\nextra=kept\n# a note\ndst.ports=68/udp\n"
                                         "desc_key=old:key\n");
    Section section("TFTP", "69/udp");
    section.s.port_forward = 0;
    // With no key section the writer has no desc_key to set, so the old line stays and reads back
    // as old:key.
    section.s.szDescKeySection[0] = '\0';
    const VEXA_SERVICE_CONF_REQUEST request = Request(VEXA_SERVICE_CONF_TARGET_FILE);
    ASSERT_EQ(0, VLIBServiceConfSectionSet(&request, &section.s));
    const std::string text = Appliance::ReadFile(File());
    // A find result of 0 means the file still begins with the untouched sections, directly
    // followed by the replaced one in its old place.
    EXPECT_EQ(0u, text.find(other + "[TFTP]\n"));
    // Keys the new definition does not set stay as they were.
    EXPECT_NE(std::string::npos, text.find("extra=kept\n"));
    EXPECT_NE(std::string::npos, text.find("# a note\n"));
    EXPECT_EQ((std::vector<std::string>{
                  "other Other|o|:|:|0|7000/tcp|",
                  "TFTP TFTP|Trivial file transfer|firewall:firewall_service_opt_tftp|old:key|0|69/udp|"}),
              ReadBack(File()));

    // The section takes the record's name.
    Section renamed("TFTP2", "70/udp");
    // The request still names TFTP and so finds the old section, while the record is called TFTP2.
    // Two sections afterwards show that it was replaced and not added.
    ASSERT_EQ(0, VLIBServiceConfSectionSet(&request, &renamed.s));
    const std::vector<std::string> sections = ReadBack(File());
    ASSERT_EQ(2u, sections.size());
    EXPECT_EQ(0u, sections[1].find("TFTP2 TFTP|"));
}

// Covers both ways of writing, adding a section and rewriting one, since each has to report its
// own failure. In both cases the old file must survive unchanged.
TEST_F(PortWriterTest, DefinitionThatCannotBeWrittenFailsTheCall)
{
    struct Case {
        const char *name = {};
        const char *file = {}; // the definition file before the call
    } cases[] = {
        {.name = "a new section", .file = "[other]\ntitle=Other\ndesc=o\ndst.ports=7000/tcp\n"},
        {.name = "a replaced section", .file = "[TFTP]\ntitle=Old\ndesc=old\ndst.ports=68/udp\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::MakeDirs(kSystemDir);
        Appliance::WriteFile(File(), c.file);
        // The folder read-only: neither a rewrite nor an addition can land.
        ASSERT_EQ(0, mount(kSystemDir, kSystemDir, nullptr, MS_BIND, nullptr));
        // A bind mount ignores the read-only flag when it is made, so a second call remounts it
        // with that flag. Unlike file modes, a read-only mount also stops root.
        ASSERT_EQ(0, mount(nullptr, kSystemDir, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr));
        // Both cases log the same message, so the first one's has to go before the second is
        // checked.
        app.ClearLog();
        Section section("TFTP");
        const VEXA_SERVICE_CONF_REQUEST request = Request(VEXA_SERVICE_CONF_TARGET_FILE);
        EXPECT_EQ(-1, VLIBServiceConfSectionSet(&request, &section.s));
        EXPECT_TRUE(app.Logged("Failed to write section(TFTP) into /usr/vexa/etc/services.d/vexa_tftpsys.sc"));
        // Lifted before the next pass, which has to write its own starting file into this folder.
        ASSERT_EQ(0, umount(kSystemDir));
        EXPECT_EQ(c.file, Appliance::ReadFile(File()));
    }
}

// The file stays as it was although it is a target, yet the call succeeds and the router is still
// asked. The count at the end, one call for each of the two operations, shows that they are not
// skipped altogether.
TEST_F(PortWriterTest, SectionOperationsOtherThanSetLeaveTheFile)
{
    Appliance::MakeDirs(kSystemDir);
    const std::string old = "[TFTP]\ntitle=Old\ndesc=old\ndst.ports=68/udp\n";
    Appliance::WriteFile(File(), old);
    app.InstallFake(kRouter, Answers({{0, "done\n", ""}}));
    for (int op : {2, 3}) {
        SCOPED_TRACE(op);
        Section section("TFTP");
        VEXA_SERVICE_CONF_REQUEST request = Request(VEXA_SERVICE_CONF_TARGET_FILE | VEXA_SERVICE_CONF_TARGET_ROUTER);
        request.section_op = op;
        ASSERT_EQ(0, VLIBServiceConfSectionSet(&request, &section.s));
        EXPECT_EQ(old, Appliance::ReadFile(File()));
    }
    EXPECT_EQ(2u, app.Calls(kRouter).size());
}

// Follows a rule from the ports text to the tool's arguments: 8000:8010 becomes 8000-8010, ports
// and protocols are passed separately, and the last argument is "yes" when the restart flags
// include the router, as 3 does.
TEST_F(PortWriterTest, RouterRule)
{
    struct Case {
        const char *name = {};
        const char *dst = {};
        int restart = VEXA_SERVICE_CONF_RESTART_FIREWALL;
        // The first line of the answer decides, not the exit status. Status 1 with "Exceed max
        // router rules soon" passes, because the line is not exactly "Exceed max router rule";
        // that exact line fails the call even with status 0.
        vexasim::FakeResponse answer = {};
        // Without the tool there is no output to read, so the failure is the same as for an empty
        // answer and logs the same text.
        bool installed = true;
        int ret = {};
        // Left empty where the arguments are not checked, as in the failing cases.
        std::vector<std::string> args = {};
        const char *logged = nullptr;
    } cases[] = {
        {.name = "a range",
         .dst = "8000:8010/tcp",
         .answer = {0, "ok\n", ""},
         .ret = 0,
         .args = {"--set", "TFTP", "8000-8010", "tcp", "no"}},
        {.name = "the router refreshed",
         .dst = "69,8000:8010/udp,tcp",
         .restart = 3,
         .answer = {0, "ok\n", ""},
         .ret = 0,
         .args = {"--set", "TFTP", "8000-8010,69", "tcp,udp", "yes"}},
        {.name = "any other answer",
         .dst = "69/udp",
         .answer = {1, "Exceed max router rules soon\nmore\n", ""},
         .ret = 0,
         .args = {"--set", "TFTP", "69", "udp", "no"}},
        {.name = "too many rules",
         .dst = "69/udp",
         .answer = {0, "Exceed max router rule\n", ""},
         .ret = -1,
         .logged = "Exceed max router rules!"},
        {.name = "no answer", .dst = "69/udp", .answer = {0, "", ""}, .ret = -1, .logged = "get line failed"},
        {.name = "no router tool", .dst = "69/udp", .installed = false, .ret = -1, .logged = "get line failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.ClearLog();
        // The file must be absent at the start: one left by an earlier case would count as already
        // there and would not be removed on failure.
        unlink(File().c_str());
        unlink(kRouter);
        if (c.installed) {
            app.InstallFake(kRouter, Answers({c.answer}));
        }
        // Recorded calls outlast the removal of the fake, so the check below asks for one more
        // than before.
        const size_t before = app.Calls(kRouter).size();
        Section section("TFTP", c.dst);
        VEXA_SERVICE_CONF_REQUEST request = Request(VEXA_SERVICE_CONF_TARGET_FILE | VEXA_SERVICE_CONF_TARGET_ROUTER);
        request.restart = c.restart;
        EXPECT_EQ(c.ret, VLIBServiceConfSectionSet(&request, &section.s));
        const std::vector<FakeCall> calls = app.Calls(kRouter);
        if (!c.args.empty()) {
            ASSERT_EQ(before + 1, calls.size());
            EXPECT_EQ(c.args, calls.back().args);
        }
        // A definition file this call made goes again when the call fails.
        EXPECT_EQ(c.ret == 0, Appliance::Exists(File()));
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged));
        }
    }
}

// The counterpart to the failing cases above: the file existed before the call, so a refused rule
// must not remove it. Its presence is checked, not its text.
TEST_F(PortWriterTest, FailedRouterRuleKeepsAFileThatWasThere)
{
    Appliance::MakeDirs(kSystemDir);
    Appliance::WriteFile(File(), "[TFTP]\ntitle=Old\ndesc=old\ndst.ports=68/udp\n");
    app.InstallFake(kRouter, Answers({{0, "Exceed max router rule\n", ""}}));
    Section section("TFTP");
    const VEXA_SERVICE_CONF_REQUEST request = Request(VEXA_SERVICE_CONF_TARGET_FILE | VEXA_SERVICE_CONF_TARGET_ROUTER);
    EXPECT_EQ(-1, VLIBServiceConfSectionSet(&request, &section.s));
    EXPECT_TRUE(Appliance::Exists(File()));
}

TEST_F(PortWriterTest, ConflictingPortsWriteNothing)
{
    // The targets choose which ports are compared: in use, built in, or those of the forwarding
    // rules. Other definition files are checked for a plain file write as well. A single shared
    // port is enough, as with 7001 inside 7000:7002.
    struct Case {
        const char *name = {};
        const char *dst = {};
        int targets = {};
        const char *logged = {};
    } cases[] = {
        {.name = "the reserved port",
         .dst = "412/tcp",
         .targets = VEXA_SERVICE_CONF_TARGET_FILE | VEXA_SERVICE_CONF_TARGET_IN_USE,
         .logged = "Port conflict with existing ports! (port: 412/tcp)"},
        {.name = "the admin port",
         .dst = "4000:6000/tcp",
         .targets = VEXA_SERVICE_CONF_TARGET_FILE | VEXA_SERVICE_CONF_TARGET_BUILTIN,
         .logged = "Port conflict with existing ports! (port: 4000:6000/tcp)"},
        {.name = "another definition file's service",
         .dst = "7001/tcp",
         .targets = VEXA_SERVICE_CONF_TARGET_FILE,
         .logged = "Port conflict with existing ports! (port: 7001/tcp)"},
        {.name = "a forwarding rule",
         .dst = "8080/tcp",
         .targets = VEXA_SERVICE_CONF_TARGET_FILE | VEXA_SERVICE_CONF_TARGET_ROUTER,
         .logged = "Port conflict with existing ports! (port: 8080/tcp)"},
    };
    Appliance::MakeDirs(kSystemDir);
    Appliance::WriteFile(File("other.sc"), "[other]\ntitle=o\ndesc=o\ndst.ports=7000:7002/tcp\n");
    // Here s_port is the one that collides, with 8080. The test after this one collides with
    // r_port instead, so both ends of a rule count.
    Appliance::WriteFile(kRuleFile, "[rule_1]\nservice_id=web\nprotocol name=tcp\ns_port=8080\nr_port=80\n");
    app.InstallFake(kRouter, Answers({{0, "ok\n", ""}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.ClearLog();
        Section section("TFTP", c.dst);
        const VEXA_SERVICE_CONF_REQUEST request = Request(c.targets);
        EXPECT_EQ(-1, VLIBServiceConfSectionSet(&request, &section.s));
        EXPECT_FALSE(Appliance::Exists(File()));
        // The message repeats the requested ports as given, so a range appears whole and not as
        // the one port that collided.
        EXPECT_TRUE(app.Logged(c.logged));
    }
    // Two of the cases could have gone wrong after the file step; no recorded call shows that the
    // check comes before the router is asked.
    EXPECT_TRUE(app.Calls(kRouter).empty());

    // The ports of the service being written are its own.
    Section own("other", "7001/tcp");
    // The file already holds "other" with 7000:7002, which covers 7001. The write passes because a
    // service is not compared with its own old entry.
    const VEXA_SERVICE_CONF_REQUEST request = Request(VEXA_SERVICE_CONF_TARGET_FILE, "other", "other.sc");
    ASSERT_EQ(0, VLIBServiceConfSectionSet(&request, &own.s));
    EXPECT_EQ(0u, ReadBack(File("other.sc"))[0].find("other TFTP|"));
}

// A forwarding rule whose range the router tool wrote the wrong way round
// is read with its ends in order: it blocks only the ports it holds.
TEST_F(PortWriterTest, AForwardingRangeTheWrongWayRound)
{
    struct Case {
        const char *name = {};
        const char *dst = {};
        int ret = {};
    } cases[] = {
        {.name = "ports outside the range", .dst = "69/udp", .ret = 0},
        {.name = "a port inside the range", .dst = "22/tcp", .ret = -1},
    };
    // Read in order, 25-20 covers 20 to 25, so 22/tcp collides and 69/udp does not.
    Appliance::WriteFile(kRuleFile, "[rule_1]\nservice_id=mail\nprotocol name=tcp\ns_port=2525\nr_port=25-20\n");
    app.InstallFake(kRouter, Answers({{0, "ok\n", ""}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.ClearLog();
        unlink(File().c_str());
        Section section("TFTP", c.dst);
        const VEXA_SERVICE_CONF_REQUEST request =
            Request(VEXA_SERVICE_CONF_TARGET_FILE | VEXA_SERVICE_CONF_TARGET_ROUTER);
        EXPECT_EQ(c.ret, VLIBServiceConfSectionSet(&request, &section.s));
        EXPECT_EQ(c.ret == 0, Appliance::Exists(File()));
        // The log is checked in both directions: a successful case must not mention a conflict.
        EXPECT_EQ(c.ret != 0, app.Logged("Port conflict with existing ports!"));
    }
}

TEST_F(PortWriterTest, FirewallRulesAreAskedAboutTheService)
{
    // The folder is there but empty, so the first call fails for want of a rule file and not of a
    // folder.
    Appliance::MakeDirs("/etc/firewall");
    Section section("TFTP");
    const VEXA_SERVICE_CONF_REQUEST request =
        Request(VEXA_SERVICE_CONF_TARGET_FILE | VEXA_SERVICE_CONF_TARGET_FIREWALL);
    // No rule file to ask: the call fails and its new file goes.
    EXPECT_EQ(-1, VLIBServiceConfSectionSet(&request, &section.s));
    EXPECT_FALSE(Appliance::Exists(File()));

    Appliance::WriteFile("/etc/firewall/eth0.conf",
                         "[RULE_1]\nenabled=1\nports=SYS:TFTP\nsource=all\nprotocol=2\nallow=1\n");
    // The same request and record succeed once a rule file exists, so the failed call left nothing
    // behind that blocks another try.
    ASSERT_EQ(0, VLIBServiceConfSectionSet(&request, &section.s));
    EXPECT_TRUE(Appliance::Exists(File()));
}

// Two runs of one request: in the first the whole chain of restarts succeeds, in the second the
// firewall script fails.
TEST_F(PortWriterTest, WriteAndRestart)
{
    app.InstallFake(kFirewallScript, Answers({{0, "", ""}, {1, "", ""}}));
    app.InstallFake(kRouter, Answers({{0, "ok\n", ""}}));
    Section section("TFTP");
    // The router is not a target, so the one call recorded for its tool comes from the restart.
    // That is why it carries --hup and no --set.
    VEXA_SERVICE_CONF_REQUEST request = Request(VEXA_SERVICE_CONF_TARGET_FILE);
    request.action = VEXA_SERVICE_CONF_ACTION_WRITE_RESTART;
    request.restart = VEXA_SERVICE_CONF_RESTART_FIREWALL | VEXA_SERVICE_CONF_RESTART_ROUTER;
    ASSERT_EQ(0, VLIBServiceConfSectionSet(&request, &section.s));
    ASSERT_EQ(1u, app.Calls(kFirewallScript).size());
    EXPECT_EQ((std::vector<std::string>{"force-reload", "0", "/etc/firewall"}), app.Calls(kFirewallScript)[0].args);
    ASSERT_EQ(1u, app.Calls(kRouter).size());
    EXPECT_EQ((std::vector<std::string>{"--hup"}), app.Calls(kRouter)[0].args);
    ASSERT_EQ(1u, app.Calls(kRelayScript).size());
    EXPECT_EQ((std::vector<std::string>{"hup"}), app.Calls(kRelayScript)[0].args);

    // A failed restart is only logged: the definition is written.
    ASSERT_EQ(0, VLIBServiceConfSectionSet(&request, &section.s));
    EXPECT_TRUE(app.Logged("Restart service fail"));
    // Both counts stay at 1 because the failed firewall script ends the chain before the router
    // tool and the relay script.
    EXPECT_EQ(1u, app.Calls(kRouter).size());
    EXPECT_EQ(1u, app.Calls(kRelayScript).size());
}

// Shows the order of firewall, router and then the switch, where a failure stops what follows.
// With flags 3 and a failing script, only the script runs; with a failing router tool, the script
// and the tool run but the switch does not. Flags of 4 name neither service, so the call succeeds
// without running any of the three.
TEST_F(PortWriterTest, Restarts)
{
    struct Case {
        const char *name = {};
        int restart = {};
        int script = 0;            // exit status of the firewall script
        int router = 0;            // exit status of the router tool
        bool switchLocked = false; // another process holds lock_srvmgr
        int ret = {};
        size_t scriptCalls = {};
        size_t routerCalls = {};
        size_t switchCalls = {}; // runs of the relay script
    } cases[] = {
        {.name = "firewall", .restart = 1, .ret = 0, .scriptCalls = 1, .switchCalls = 1},
        {.name = "router", .restart = 2, .ret = 0, .routerCalls = 1, .switchCalls = 1},
        {.name = "neither", .restart = 4, .ret = 0},
        {.name = "firewall fails", .restart = 3, .script = 1, .ret = -1, .scriptCalls = 1},
        {.name = "router fails", .restart = 3, .router = 2, .ret = -1, .scriptCalls = 1, .routerCalls = 1},
        {.name = "the switch fails", .restart = 2, .switchLocked = true, .ret = -1, .routerCalls = 1},
        {.name = "flags 0", .restart = 0, .ret = -1},
        {.name = "flags 32", .restart = 32, .ret = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Installed anew for each case, because the exit status is part of the answer.
        app.InstallFake(kFirewallScript, Answers({{c.script, "", ""}}));
        app.InstallFake(kRouter, Answers({{c.router, "", ""}}));
        // Earlier cases have already left calls behind, so the checks below use the difference.
        const size_t scripts = app.Calls(kFirewallScript).size();
        const size_t routers = app.Calls(kRouter).size();
        const size_t relays = app.Calls(kRelayScript).size();
        // Empty unless the case needs the lock, so the other cases start no child process.
        std::optional<SrvmgrHolder> holder;
        if (c.switchLocked) {
            holder.emplace();
        }
        EXPECT_EQ(c.ret, VLIBServiceConfServRestart(c.restart));
        // Frees the lock as soon as the call is over; on an empty optional this does nothing.
        holder.reset();
        EXPECT_EQ(c.scriptCalls, app.Calls(kFirewallScript).size() - scripts);
        EXPECT_EQ(c.routerCalls, app.Calls(kRouter).size() - routers);
        EXPECT_EQ(c.switchCalls, app.Calls(kRelayScript).size() - relays);
    }
    // The log is not cleared between cases, so the message from the case with the failing router
    // tool is still there.
    EXPECT_TRUE(app.Logged("/usr/vexa/sbin/vexaroutertool --hup failed!"));
}

// Goes through the life of a backup: taken and restored, taken and dropped, and failed halfway.
// All three targets are named, which covers two folders and a single file.
TEST_F(PortWriterTest, BackupRestoreAndCleanup)
{
    Appliance::MakeDirs(kSystemDir);
    Appliance::MakeDirs("/etc/firewall");
    Appliance::WriteFile(File("a.sc"), "[a]\n");
    Appliance::WriteFile("/etc/firewall/eth0.conf", "[ADAPTER]\npolicy=0\n");
    Appliance::WriteFile(kRuleFile, "[rule]\n");
    // The names of the copies contain the process id, so a backup has to be restored or removed by
    // the process that took it.
    const std::string pid = std::to_string(getpid());
    const std::vector<std::string> copies = {std::string(kSystemDir) + ".tmp." + pid, "/etc/firewall.tmp." + pid,
                                             std::string(kRuleFile) + ".tmp." + pid};

    const VEXA_SERVICE_CONF_REQUEST request =
        Request(VEXA_SERVICE_CONF_TARGET_FILE | VEXA_SERVICE_CONF_TARGET_FIREWALL | VEXA_SERVICE_CONF_TARGET_ROUTER);
    ASSERT_EQ(0, VLIBServiceConfBackup(&request));
    EXPECT_EQ("[a]\n", Appliance::ReadFile(copies[0] + "/a.sc"));
    EXPECT_EQ("[ADAPTER]\npolicy=0\n", Appliance::ReadFile(copies[1] + "/eth0.conf"));
    EXPECT_EQ("[rule]\n", Appliance::ReadFile(copies[2]));

    // Changes after the backup are undone by the restore, whole.
    Appliance::WriteFile(File("a.sc"), "[changed]\n");
    // A file added after the backup. Its absence after the restore shows that the folder is
    // replaced and not just overwritten file by file.
    Appliance::WriteFile(File("new.sc"), "[new]\n");
    Appliance::WriteFile("/etc/firewall/eth0.conf", "changed\n");
    Appliance::WriteFile(kRuleFile, "changed\n");
    ASSERT_EQ(0, VLIBServiceConfRestore(&request));
    EXPECT_EQ("[a]\n", Appliance::ReadFile(File("a.sc")));
    EXPECT_FALSE(Appliance::Exists(File("new.sc")));
    EXPECT_EQ("[ADAPTER]\npolicy=0\n", Appliance::ReadFile("/etc/firewall/eth0.conf"));
    EXPECT_EQ("[rule]\n", Appliance::ReadFile(kRuleFile));
    // A restore uses up the copies, which is why the second restore below has nothing to work from
    // and fails.
    for (const std::string &copy : copies) {
        EXPECT_FALSE(Appliance::Exists(copy)) << copy;
    }
    // Nothing to restore from any more.
    EXPECT_EQ(-1, VLIBServiceConfRestore(&request));

    ASSERT_EQ(0, VLIBServiceConfBackup(&request));
    // Drops the copies and leaves the originals alone, as the check of a.sc below confirms.
    ASSERT_EQ(0, VLIBServiceConfBackupRemove(&request));
    for (const std::string &copy : copies) {
        EXPECT_FALSE(Appliance::Exists(copy)) << copy;
    }
    EXPECT_EQ("[a]\n", Appliance::ReadFile(File("a.sc")));

    // Half a backup is none: a missing source removes the copies taken.
    unlink(kRuleFile);
    // Both folders still exist and only the rule file is missing, so the call fails on one target
    // out of three and must not leave copies of the others.
    EXPECT_EQ(-1, VLIBServiceConfBackup(&request));
    EXPECT_EQ(VLIBC_ERR_NO_SOURCE, VLIBCErrorCodeGet());
    for (const std::string &copy : copies) {
        EXPECT_FALSE(Appliance::Exists(copy)) << copy;
    }
}

// A target counts here only if there is something to copy. The in-use check is a valid target for
// a write but has no file of its own, so alone it is refused just like 0.
TEST_F(PortWriterTest, BackupRequestsNameSomething)
{
    struct Case {
        const char *name = {};
        int targets = {};
        // Defaults to a valid folder, so the first two cases fail because of their targets. The
        // last one has a good target but no folder to go with it.
        int dir = VEXA_SERVICE_CONF_DIR_SYSTEM;
    } cases[] = {
        {.name = "conflict check only", .targets = VEXA_SERVICE_CONF_TARGET_IN_USE},
        {.name = "no targets", .targets = 0},
        {.name = "definition folder unnamed", .targets = VEXA_SERVICE_CONF_TARGET_FILE, .dir = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VEXA_SERVICE_CONF_REQUEST request = Request(c.targets);
        request.dir = c.dir;
        // The three functions share one signature and must refuse the same requests, so that a
        // backup that was refused cannot be restored or removed either.
        for (auto fn : {VLIBServiceConfBackup, VLIBServiceConfRestore, VLIBServiceConfBackupRemove}) {
            VLIBCErrorCodeSet(0);
            EXPECT_EQ(-1, fn(&request));
            EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        }
    }
    EXPECT_EQ(-1, VLIBServiceConfBackup(nullptr));
    // Spelled out instead of using the constant, which ties the library's path to the one the
    // tests write to.
    EXPECT_STREQ("/etc/portforward/rule.conf", VLIBPortForwardRuleFileGet());
}

} // namespace
