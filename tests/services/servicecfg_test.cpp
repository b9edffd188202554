// The service configuration store: the validation of service files, the
// listing that moves invalid files aside, the run key, the arrays of names,
// the global settings and the rewrite that keeps owner and mode.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "service_fixture.h"
#include "vexa/servicecfg.h"
#include "vlibc/error_state.h"

namespace {

using namespace servicetest;
using vexasim::Appliance;

class ServicecfgTest : public vexasim::ApplianceTest {
protected:
    ServicecfgTest() { Appliance::MakeDirs(kStore); }

    // The validation's verdict and the print buffer's text.
    static int Validate(const std::string &path, std::string *pText)
    {
        printbuf *pb = printbuf_new();
        const int ret = VLIBServicecfgValidate(path.c_str(), pb);
        *pText = pb->buf ? pb->buf : "";
        printbuf_free(pb);
        return ret;
    }

    // The names in a folder, sorted.
    static Names Folder(const std::string &dir)
    {
        Names names;
        if (DIR *d = opendir(dir.c_str())) {
            while (dirent *e = readdir(d)) {
                if (e->d_name[0] != '.') {
                    names.emplace_back(e->d_name);
                }
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

constexpr const char *kMinimal = R"({"auto_start":"yes","init_job_map":{"upstart":["web"]}})";

TEST_F(ServicecfgTest, ValidationFollowsTheSchema)
{
    struct Case {
        const char *name = {};
        const char *content = {};
        const char *reason = {}; // nullptr: valid
        int code = {};
    } cases[] = {
        {.name = "minimal", .content = kMinimal},
        {.name = "every optional key",
         .content = R"({"display_name":"Web","ip_sensitive":"yes","mtu_sensitive":"no","hostname_sensitive":"no",
                       "user_controllable":"yes","support_one_click_enable":"no","auto_start":"no",
                       "required_resource":{"volume":["volume1"],"share":["music"],"custom":["join"]},
                       "init_job_map":{"upstart":["web"],"sysv":["cups"]},"required_vexaservice":["db"],
                       "conflict_vexaservice":["old"],"firewall_section_map":["web"],"is_application":"no"})"},
        {.name = "no sysv", .content = R"({"auto_start":"yes","init_job_map":{"upstart":["a","b"]}})"},
        {.name = "empty sysv",
         .content = R"({"auto_start":"yes","init_job_map":{"upstart":["a"],"sysv":[]}})",
         .reason = "[sysv] json array is empty",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
        {.name = "empty upstart",
         .content = R"({"auto_start":"yes","init_job_map":{"upstart":[]}})",
         .reason = "[upstart] json array is empty",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
        {.name = "no init_job_map",
         .content = R"({"auto_start":"yes"})",
         .reason = "required key [init_job_map] not exist",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
        {.name = "no upstart",
         .content = R"({"auto_start":"yes","init_job_map":{"sysv":["a"]}})",
         .reason = "required key [upstart] not exist",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
        {.name = "no auto_start",
         .content = R"({"init_job_map":{"upstart":["a"]}})",
         .reason = "required key [auto_start] not exist",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
        {.name = "auto_start a boolean",
         .content = R"({"auto_start":true,"init_job_map":{"upstart":["a"]}})",
         .reason = "[auto_start] json type is not correct",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
        {.name = "init_job_map an array",
         .content = R"({"auto_start":"yes","init_job_map":["a"]})",
         .reason = "[init_job_map] json type is not correct",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
        {.name = "required_resource a text",
         .content = R"({"auto_start":"yes","required_resource":"volume1","init_job_map":{"upstart":["a"]}})",
         .reason = "[required_resource] is not a json type object",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
        {.name = "empty volume list",
         .content = R"({"auto_start":"yes","required_resource":{"volume":[]},"init_job_map":{"upstart":["a"]}})",
         .reason = "[volume] json array is empty",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
        {.name = "requirements as text",
         .content = R"({"auto_start":"yes","init_job_map":{"upstart":["a"]},"required_vexaservice":"db"})",
         .reason = "[required_vexaservice] json type is not correct",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
        {.name = "root an array",
         .content = R"([{"auto_start":"yes"}])",
         .reason = "[root] is not a json type object",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
        {.name = "no JSON",
         .content = "auto_start=yes\n",
         .reason = "is not a json format file.",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
        {.name = "cut short",
         .content = R"({"auto_start":"yes","init_job_map":{)",
         .reason = "is not a json format file.",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
        {.name = "null",
         .content = "null",
         .reason = "is not a json format file.",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
        {.name = "empty file",
         .content = "",
         .reason = "is not a json format file.",
         .code = VEXA_ERR_SERVICECFG_CONTENT},
    };
    const std::string path = std::string(kStore) + "/case.cfg";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(path, c.content);
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        std::string text;
        EXPECT_EQ(c.reason ? -1 : 0, Validate(path, &text));
        EXPECT_EQ(path + ": " + (c.reason ? c.reason : ""), text);
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
    }
}

TEST_F(ServicecfgTest, ValidationOfWhatIsNoReadableFile)
{
    std::string text;
    EXPECT_EQ(-1, Validate("/usr/vexa/etc/vexaservice.d/none.cfg", &text));
    EXPECT_EQ("/usr/vexa/etc/vexaservice.d/none.cfg: not found config file.", text);
    EXPECT_EQ(VEXA_ERR_SERVICECFG_NO_FILE, VLIBCErrorCodeGet());

    Appliance::MakeDirs("/usr/vexa/etc/vexaservice.d/dir.cfg");
    EXPECT_EQ(-1, Validate("/usr/vexa/etc/vexaservice.d/dir.cfg", &text));
    EXPECT_EQ("/usr/vexa/etc/vexaservice.d/dir.cfg: not found config file.", text);

    // A FIFO is never waited on.
    ASSERT_EQ(0, mkfifo("/usr/vexa/etc/vexaservice.d/fifo.cfg", 0644));
    EXPECT_EQ(-1, Validate("/usr/vexa/etc/vexaservice.d/fifo.cfg", &text));
    EXPECT_EQ(VEXA_ERR_SERVICECFG_NO_FILE, VLIBCErrorCodeGet());

    printbuf *pb = printbuf_new();
    EXPECT_EQ(-1, VLIBServicecfgValidate(nullptr, pb));
    EXPECT_STREQ("VLIBServicecfgValidate Bad Parameters.", pb->buf);
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    printbuf_free(pb);

    // Without a print buffer the validation makes one of its own.
    Appliance::WriteFile("/usr/vexa/etc/vexaservice.d/ok.cfg", kMinimal);
    EXPECT_EQ(0, VLIBServicecfgValidate("/usr/vexa/etc/vexaservice.d/ok.cfg", nullptr));
}

TEST_F(ServicecfgTest, ListingMovesInvalidFilesAsideInNameOrder)
{
    // Made out of name order: the listing must not follow the folder's.
    WriteServiceText("zeta", kMinimal);
    WriteServiceText("alpha", kMinimal);
    WriteServiceText("broken", R"({"auto_start":"yes","init_job_map":{"upstart":["a"],"sysv":[]}})");
    WriteServiceText("mid", kMinimal);
    Appliance::WriteFile(std::string(kStore) + "/notes.txt", "not a service");
    WriteGlobal(R"({"brand-new-start-stop-job":["x"]})");

    vlibc::OwnedList paths = NewList();
    ASSERT_EQ(0, VLIBServicecfgEnum(paths.ptr()));
    EXPECT_EQ((Names{ServicePath("alpha"), ServicePath("mid"), ServicePath("zeta")}), Items(paths.get()));
    EXPECT_EQ((Names{"broken.cfg"}), Folder(std::string(kStore) + "/error"));
    struct stat st;
    ASSERT_EQ(0, stat("/usr/vexa/etc/vexaservice.d/error", &st));
    EXPECT_EQ(0755u, st.st_mode & 07777);
    EXPECT_EQ((Names{"alpha.cfg", "error", "global.setting", "mid.cfg", "notes.txt", "zeta.cfg"}), Folder(kStore));
    EXPECT_EQ(nullptr, VLIBServicecfgRootObjectGet("broken"));
}

TEST_F(ServicecfgTest, RunKeyReadCaselessAndWrittenLowerCase)
{
    struct Case {
        const char *name = {};
        const char *word = {};
        int runkey = {}; // 0: refused
    } cases[] = {
        {.name = "yes", .word = "yes", .runkey = VEXA_SERVICE_RUNKEY_YES},
        {.name = "upper-case no", .word = "NO", .runkey = VEXA_SERVICE_RUNKEY_NO},
        {.name = "upper-case pause", .word = "PAUSE", .runkey = VEXA_SERVICE_RUNKEY_PAUSE},
        {.name = "pause and more", .word = "paused-by-join", .runkey = VEXA_SERVICE_RUNKEY_PAUSE},
        {.name = "shorter than pause", .word = "paus"},
        {.name = "yes and more", .word = "yesno"},
        {.name = "another word", .word = "maybe"},
        {.name = "empty", .word = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteService({.name = "web", .runkey = c.word, .upstart = {"web"}});
        int runkey = -7;
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        EXPECT_EQ(c.runkey ? 0 : -1, VLIBServicecfgServiceRunkeyGet("web", &runkey));
        EXPECT_EQ(c.runkey ? c.runkey : -7, runkey);
        EXPECT_EQ(c.runkey ? int{VLIBC_ERR_NONE} : int{VEXA_ERR_SERVICECFG_CONTENT}, VLIBCErrorCodeGet());
    }

    WriteService({.name = "web", .runkey = "YES", .upstart = {"web"}, .extra = R"(,"is_application":"no")"});
    ASSERT_EQ(0, VLIBServicecfgServiceRunkeySet("web", VEXA_SERVICE_RUNKEY_PAUSE));
    EXPECT_TRUE(SameJson(ServicePath("web"),
                         R"({"auto_start":"pause","init_job_map":{"upstart":["web"]},"is_application":"no"})"));
    EXPECT_EQ(-1, VLIBServicecfgServiceRunkeySet("web", 4));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ("pause", FileText("web", "auto_start"));
}

TEST_F(ServicecfgTest, TextValues)
{
    WriteServiceText("web", R"({"auto_start":"yes","init_job_map":{"upstart":["web"]},"display_name":"Web Station",
                               "port":80})");
    char buf[8];
    EXPECT_EQ(1, VLIBServicecfgStringValueGet("web", "display_name", buf, sizeof(buf)));
    EXPECT_STREQ("Web Sta", buf) << "cut to the buffer";
    EXPECT_EQ(0, VLIBServicecfgStringValueGet("web", "absent", buf, sizeof(buf)));
    EXPECT_EQ(-1, VLIBServicecfgStringValueGet("web", "port", buf, sizeof(buf)));
    EXPECT_EQ(VEXA_ERR_SERVICECFG_CONTENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VLIBServicecfgStringValueGet("nosuch", "auto_start", buf, sizeof(buf)));
    EXPECT_EQ(VEXA_ERR_SERVICECFG_NO_FILE, VLIBCErrorCodeGet());

    ASSERT_EQ(0, VLIBServicecfgStringValueSet("web", "display_name", "Web"));
    ASSERT_EQ(0, VLIBServicecfgStringValueSet("web", "port", nullptr));
    ASSERT_EQ(0, VLIBServicecfgStringValueSet("web", "ip_sensitive", "yes"));
    EXPECT_TRUE(SameJson(ServicePath("web"), R"({"auto_start":"yes","init_job_map":{"upstart":["web"]},
                                               "display_name":"Web","ip_sensitive":"yes"})"));
}

// Whether a reader that holds to JSON (UTF-8 text) takes the file whole.
bool StrictJsonFile(const std::string &path)
{
    const std::string text = Appliance::ReadFile(path);
    json_tokener *tok = json_tokener_new();
    json_tokener_set_flags(tok, JSON_TOKENER_STRICT | JSON_TOKENER_VALIDATE_UTF8);
    json_object *obj = json_tokener_parse_ex(tok, text.c_str(), static_cast<int>(text.size()));
    const bool ok = obj && json_tokener_get_error(tok) == json_tokener_success;
    json_object_put(obj);
    json_tokener_free(tok);
    return ok;
}

// JSON is UTF-8 text: a text that is none is refused before anything is
// written, and every file written is one a strict reader takes whole, with
// each text read back as it was set.
TEST_F(ServicecfgTest, TextsThatAreNoUtf8AreRefusedAndTheRestReadBack)
{
    struct Case {
        const char *name;
        const char *key = "display_name";
        const char *value;
        bool inList = false;
        bool written;
    } cases[] = {
        {.name = "a control character", .value = "Web\x01", .written = true},
        {.name = "letters beyond ASCII", .value = "Caf\xc3\xa9", .written = true},
        {.name = "a byte that is no UTF-8", .value = "Web\xff", .written = false},
        {.name = "a cut sequence", .value = "Web\xc3", .written = false},
        {.name = "a surrogate", .value = "\xed\xa0\x80", .written = false},
        {.name = "a key that is no UTF-8", .key = "name\xfe", .value = "Web", .written = false},
        {.name = "a name of an array", .value = "volume1", .inList = true, .written = true},
        {.name = "a name of an array that is no UTF-8", .value = "volume\xff", .inList = true, .written = false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteService({.name = "web", .upstart = {"web"}});
        const std::string before = Appliance::ReadFile(ServicePath("web"));
        vlibc::OwnedList names = ListOf({c.value});
        app.ClearLog();
        const int rc = c.inList ? VLIBServicecfgConfigInfoSet("web", VEXA_SERVICECFG_VOLUME, names.get())
                                : VLIBServicecfgStringValueSet("web", c.key, c.value);
        if (!c.written) {
            EXPECT_EQ(-1, rc);
            EXPECT_EQ(VLIBC_ERR_BAD_FORMAT, VLIBCErrorCodeGet());
            EXPECT_TRUE(app.Logged("Refused the configuration of web: a text in it is no UTF-8"));
            EXPECT_EQ(before, Appliance::ReadFile(ServicePath("web")));
            continue;
        }
        ASSERT_EQ(0, rc);
        EXPECT_TRUE(StrictJsonFile(ServicePath("web"))) << Appliance::ReadFile(ServicePath("web"));
        if (c.inList) {
            EXPECT_EQ(1, VLIBServicecfgConfigInfoFind("web", c.value, VEXA_SERVICECFG_VOLUME));
        } else {
            char buf[64] = "";
            EXPECT_EQ(1, VLIBServicecfgStringValueGet("web", c.key, buf, sizeof(buf)));
            EXPECT_STREQ(c.value, buf);
        }
    }
}

TEST_F(ServicecfgTest, NamesThatLeaveTheStoreAreRefused)
{
    // A name from a service file's requirements would otherwise read, and
    // with a setter replace, a file outside the store.
    Appliance::WriteFile("/usr/vexa/etc/outside.cfg", kMinimal);
    for (const char *name : {"../outside", "a/b", "..", "", "-x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(nullptr, VLIBServicecfgRootObjectGet(name));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_EQ(-1, VLIBServicecfgServiceRunkeySet(name, VEXA_SERVICE_RUNKEY_NO));
    }
    EXPECT_EQ(kMinimal, Appliance::ReadFile("/usr/vexa/etc/outside.cfg"));
    EXPECT_EQ(nullptr, VLIBServicecfgRootObjectGet(std::string(4100, 'a').c_str()));
    EXPECT_EQ(VEXA_ERR_SERVICECFG_NAME_LONG, VLIBCErrorCodeGet());
}

TEST_F(ServicecfgTest, RewriteKeepsOwnerAndModeAndLeavesNoTemporaryFile)
{
    WriteService({.name = "web", .upstart = {"web"}});
    ASSERT_EQ(0, chown(ServicePath("web").c_str(), 12, 34));
    ASSERT_EQ(0, chmod(ServicePath("web").c_str(), 0600));
    ASSERT_EQ(0, VLIBServicecfgServiceRunkeySet("web", VEXA_SERVICE_RUNKEY_NO));
    struct stat st;
    ASSERT_EQ(0, stat(ServicePath("web").c_str(), &st));
    EXPECT_EQ(12u, st.st_uid);
    EXPECT_EQ(34u, st.st_gid);
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ((Names{"web.cfg"}), Folder(kStore));

    // A new service's file is made with the store's mode.
    json_object *root = json_tokener_parse(kMinimal);
    ASSERT_EQ(0, VLIBServicecfgRootObjectSet("new", root));
    json_object_put(root);
    ASSERT_EQ(0, stat(ServicePath("new").c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_TRUE(SameJson(ServicePath("new"), kMinimal));

    // Without its folder nothing can be written, and nothing is.
    root = json_tokener_parse(kMinimal);
    ASSERT_EQ(0, rename(kStore, "/usr/vexa/etc/moved"));
    EXPECT_EQ(-1, VLIBServicecfgRootObjectSet("web", root));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    json_object_put(root);
}

TEST_F(ServicecfgTest, ArraysOfNames)
{
    WriteService({.name = "web",
                  .upstart = {"web", "php"},
                  .sysv = {"cups"},
                  .required = {"db", "cache"},
                  .volume = {"volume1"},
                  .custom = {"join"}});
    struct Case {
        const char *name = {};
        int type = {};
        Names names;
    } cases[] = {
        {.name = "upstart", .type = VEXA_SERVICECFG_UPSTART, .names = {"web", "php"}},
        {.name = "sysv", .type = VEXA_SERVICECFG_SYSV, .names = {"cups"}},
        {.name = "required", .type = VEXA_SERVICECFG_REQUIRED, .names = {"db", "cache"}},
        {.name = "volume", .type = VEXA_SERVICECFG_VOLUME, .names = {"volume1"}},
        {.name = "custom", .type = VEXA_SERVICECFG_CUSTOM, .names = {"join"}},
        {.name = "absent share", .type = VEXA_SERVICECFG_SHARE, .names = {}},
        {.name = "absent conflicts", .type = VEXA_SERVICECFG_CONFLICT, .names = {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vlibc::OwnedList list = NewList();
        ASSERT_EQ(0, VLIBServicecfgConfigInfoGet("web", c.type, list.ptr()));
        ASSERT_EQ(0, VLIBServicecfgConfigInfoGet("web", c.type, list.ptr())) << "a second read adds nothing";
        EXPECT_EQ(c.names, Items(list.get()));
        for (const std::string &n : c.names) {
            EXPECT_EQ(1, VLIBServicecfgConfigInfoFind("web", n.c_str(), c.type));
        }
        EXPECT_EQ(0, VLIBServicecfgConfigInfoFind("web", "other", c.type));
    }
    vlibc::OwnedList list = NewList();
    EXPECT_EQ(-1, VLIBServicecfgConfigInfoGet("web", 0x100, list.ptr()));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VLIBServicecfgConfigInfoGet("web", VEXA_SERVICECFG_UPSTART | VEXA_SERVICECFG_SYSV, list.ptr()));
}

TEST_F(ServicecfgTest, SettingAnArrayMakesOrRemovesIt)
{
    WriteService({.name = "web", .upstart = {"web"}});
    vlibc::OwnedList reasons = ListOf({"join", "restore"});
    ASSERT_EQ(0, VLIBServicecfgConfigInfoSet("web", VEXA_SERVICECFG_CUSTOM, reasons.get()));
    EXPECT_TRUE(SameJson(ServicePath("web"), R"({"auto_start":"yes","init_job_map":{"upstart":["web"]},
                                               "required_resource":{"custom":["join","restore"]}})"));

    WriteService({.name = "web", .upstart = {"web"}, .volume = {"volume1"}, .custom = {"join"}});
    vlibc::OwnedList none = NewList();
    ASSERT_EQ(0, VLIBServicecfgConfigInfoSet("web", VEXA_SERVICECFG_CUSTOM, none.get()));
    EXPECT_TRUE(SameJson(ServicePath("web"), R"({"auto_start":"yes","init_job_map":{"upstart":["web"]},
                                               "required_resource":{"volume":["volume1"]}})"));
    ASSERT_EQ(0, VLIBServicecfgConfigInfoSet("web", VEXA_SERVICECFG_VOLUME, nullptr));
    EXPECT_TRUE(SameJson(ServicePath("web"), R"({"auto_start":"yes","init_job_map":{"upstart":["web"]},
                                               "required_resource":{}})"));

    vlibc::OwnedList required = ListOf({"db"});
    ASSERT_EQ(0, VLIBServicecfgConfigInfoSet("web", VEXA_SERVICECFG_REQUIRED, required.get()));
    vlibc::OwnedList jobs = ListOf({"web", "php"});
    ASSERT_EQ(0, VLIBServicecfgConfigInfoSet("web", VEXA_SERVICECFG_UPSTART, jobs.get()));
    EXPECT_TRUE(SameJson(ServicePath("web"), R"({"auto_start":"yes","init_job_map":{"upstart":["web","php"]},
                                               "required_resource":{},"required_vexaservice":["db"]})"));
}

TEST_F(ServicecfgTest, ArrayToListTakesTextsOnce)
{
    json_object *obj = json_tokener_parse(R"({"a":["x",1,"y",null,"x",{"z":1}],"t":"x","o":{"a":["q"]}})");
    ASSERT_NE(nullptr, obj);
    vlibc::OwnedList list = ListOf({"y"});
    EXPECT_EQ(2, VLIBServicecfgArrayToList(obj, "a", list.ptr()));
    EXPECT_EQ((Names{"y", "x"}), Items(list.get()));
    EXPECT_EQ(2, VLIBServicecfgArrayToList(obj, "t", list.ptr())) << "a text is no array";
    EXPECT_EQ(2, VLIBServicecfgArrayToList(obj, "none", list.ptr()));
    EXPECT_EQ(-1, VLIBServicecfgArrayToList(nullptr, "a", list.ptr()));
    json_object_put(obj);
}

TEST_F(ServicecfgTest, GlobalSettings)
{
    vlibc::OwnedList list = NewList();
    EXPECT_EQ(-1, VLIBServicecfgGlobalConfGet("brand-new-start-stop-job", list.ptr()));
    EXPECT_EQ(VEXA_ERR_SERVICECFG_CONTENT, VLIBCErrorCodeGet());
    WriteGlobal(R"(["brand-new-start-stop-job"])");
    EXPECT_EQ(-1, VLIBServicecfgGlobalConfGet("brand-new-start-stop-job", list.ptr()));
    EXPECT_EQ(VEXA_ERR_SERVICECFG_CONTENT, VLIBCErrorCodeGet());

    WriteGlobal(R"({"brand-new-start-stop-job":["avahi","nmbd"],"hup-replace-by-restart-job":["smbd"]})");
    ASSERT_EQ(0, VLIBServicecfgGlobalConfGet("brand-new-start-stop-job", list.ptr()));
    EXPECT_EQ((Names{"avahi", "nmbd"}), Items(list.get()));
    EXPECT_EQ(0, VLIBServicecfgGlobalConfGet("absent", list.ptr()));
    EXPECT_EQ((Names{"avahi", "nmbd"}), Items(list.get()));

    app.ClearLog();
    EXPECT_EQ(-1, VLIBServicecfgGlobalConfGet(nullptr, list.ptr()));
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != szKey)=[0]"));
    vlibc::OwnedList empty;
    EXPECT_EQ(-1, VLIBServicecfgGlobalConfGet("absent", empty.ptr()));
    EXPECT_TRUE(app.Logged("Invaild Argument (NULL != *ppslValue)=[0]"));
}

} // namespace
