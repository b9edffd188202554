// The web-server and PHP steps on the layout of an older release, each run
// twice: the second run finds its work done and changes nothing.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "tests/core/file_fixture.h"
#include "vexa/migration.h"

namespace {

using vexasim::Appliance;

// Every regular file below the folder with its content, links as "->".
std::map<std::string, std::string> Tree(const std::string &root)
{
    std::map<std::string, std::string> files;
    // Walking a missing folder would throw, so it counts as an empty tree and the comparison fails
    // with a readable difference instead.
    if (!Appliance::Exists(root)) {
        return files;
    }
    for (const auto &e : std::filesystem::recursive_directory_iterator(root)) {
        // Links are tested first because is_regular_file follows them: a link to a file would
        // otherwise be listed with the content of its target. Empty folders do not appear in the
        // result at all.
        if (e.is_symlink()) {
            files[e.path().string()] = "-> " + std::filesystem::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            files[e.path().string()] = Appliance::ReadFile(e.path().string());
        }
    }
    return files;
}

// Common ground for the web-server and PHP tests; the PHP fixture calls this SetUp before adding
// its own folder.
class WebStepTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override { Appliance::MakeDirs("/usr/vexa/etc"); }
};

TEST_F(WebStepTest, IntermediateCertificateMovesToTheCertificateFolder)
{
    // Nothing to move: no command runs, no folder is made.
    ASSERT_EQ(0, UpdateSslInterCert());
    EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/ssl"));

    Appliance::MakeDirs("/usr/vexa/apache/conf");
    Appliance::WriteFile("/usr/vexa/apache/conf/server-ca.crt", "-----BEGIN CERTIFICATE-----\n");
    // On the second run the old certificate is gone and the new one stands; that must count as
    // success and leave the moved file untouched.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateSslInterCert());
        EXPECT_EQ("-----BEGIN CERTIFICATE-----\n", Appliance::ReadFile("/usr/vexa/etc/ssl/ssl.intercrt/server-ca.crt"));
        EXPECT_FALSE(Appliance::Exists("/usr/vexa/apache/conf/server-ca.crt"));
    }
}

TEST_F(WebStepTest, ACertificateThatCannotBeCopiedStaysWhereItIs)
{
    Appliance::MakeDirs("/usr/vexa/apache/conf");
    Appliance::WriteFile("/usr/vexa/apache/conf/server-ca.crt", "cert\n");
    // With a plain file at this path, mkdir -p cannot create the folder below it, which makes the
    // step fail before any copy exists.
    Appliance::WriteFile("/usr/vexa/etc/ssl", "a file where the folder belongs\n");
    EXPECT_EQ(-1, UpdateSslInterCert());
    // The expected text stops before the error number, so the test does not depend on its value.
    EXPECT_TRUE(app.Logged("/bin/mkdir -p /usr/vexa/etc/ssl/ssl.intercrt failed.(errno:"));
    // The old certificate may be removed only once its copy is in place; otherwise a failed step
    // would lose the only one.
    EXPECT_EQ("cert\n", Appliance::ReadFile("/usr/vexa/apache/conf/server-ca.crt"));
}

// A file is picked by "alt_port" in its name, in both site folders and in folders below them, with
// or without a .conf ending. Each one gets "RewriteOptions Inherit" after its "RewriteEngine on".
TEST_F(WebStepTest, AlternativePortSitesInheritTheRewriteRulesOnce)
{
    Appliance::MakeDirs("/usr/vexa/etc/sites-available/more");
    Appliance::MakeDirs("/usr/vexa/etc/sites-enabled");
    const std::string site = "<VirtualHost *:8080>\nRewriteEngine on\nRewriteRule ^/$ /webman [R]\n</VirtualHost>\n";
    const std::string inherited =
        "<VirtualHost *:8080>\nRewriteEngine on\nRewriteOptions Inherit\nRewriteRule ^/$ /webman [R]\n</VirtualHost>\n";
    Appliance::WriteFile("/usr/vexa/etc/sites-available/VEXA.KVT.web.alt_port8080.conf", site, 0640);
    Appliance::WriteFile("/usr/vexa/etc/sites-available/more/photo.alt_port", "  RewriteEngine on # x\n");
    // The same content under a name without alt_port: it must stay as it is, which shows that the
    // name decides and not the text.
    Appliance::WriteFile("/usr/vexa/etc/sites-enabled/main.conf", site);
    // A link is not a site file of its own: what it points to stays.
    Appliance::WriteFile("/usr/vexa/etc/elsewhere.conf", site);
    // The link's name does match, so being a link is the only thing that keeps its target from
    // being changed.
    ASSERT_EQ(0, symlink("/usr/vexa/etc/elsewhere.conf", "/usr/vexa/etc/sites-enabled/link.alt_port.conf"));

    // After the first run "RewriteEngine on" is still in the file, so the step has to notice the
    // option that follows it, or each run would add another.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateApacheAltPortConf());
        EXPECT_EQ(inherited, Appliance::ReadFile("/usr/vexa/etc/sites-available/VEXA.KVT.web.alt_port8080.conf"))
            << "run " << run;
        // The option goes in directly after the words "RewriteEngine on" and not at the end of the
        // line. The indent is therefore not repeated, and the rest, " # x", ends up behind the new
        // option.
        EXPECT_EQ("  RewriteEngine on\nRewriteOptions Inherit # x\n",
                  Appliance::ReadFile("/usr/vexa/etc/sites-available/more/photo.alt_port"));
        EXPECT_EQ(site, Appliance::ReadFile("/usr/vexa/etc/sites-enabled/main.conf"));
        EXPECT_EQ(site, Appliance::ReadFile("/usr/vexa/etc/elsewhere.conf"));
    }
    struct stat st = {};
    ASSERT_EQ(0, stat("/usr/vexa/etc/sites-available/VEXA.KVT.web.alt_port8080.conf", &st));
    // The site file was written with mode 0640, and the rewritten one must not fall back to
    // default permissions.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_FALSE(app.Logged("Fail to UpdateApacheAltPortConf"));
}

// Sites from sites-available go to sites-enabled, user hosts keep their folder name, and the two
// loose vhost files join the user hosts.
TEST_F(WebStepTest, SitesAndUserHostsMoveUnderEtcHttpd)
{
    Appliance::MakeDirs("/usr/vexa/etc/sites-available");
    Appliance::MakeDirs("/usr/vexa/etc/sites-enabled-user");
    Appliance::WriteFile("/usr/vexa/etc/sites-available/VEXA.KVT.web.alt_port8080.conf",
                         "Include /usr/vexa/apache/conf/extra/ssl.conf\nInclude /usr/vexa/apache/mime.conf\n");
    Appliance::WriteFile("/usr/vexa/etc/sites-available/other.conf", "Include /usr/vexa/apache/conf/a.conf\n");
    Appliance::WriteFile("/usr/vexa/etc/sites-enabled-user/alice.conf", "ServerName alice\n");
    Appliance::WriteFile("/usr/vexa/etc/httpd-vhost.conf-user", "vhost\n");
    Appliance::WriteFile("/usr/vexa/etc/httpd-ssl-vhost.conf-user", "ssl vhost\n");
    // The complete tree expected under /etc/httpd. In the alt_port file the prefix
    // "/usr/vexa/apache/" is cut from each include, so "/usr/vexa/apache/mime.conf" becomes
    // "mime.conf". other.conf holds the same kind of path but keeps it, because its name lacks
    // alt_port.
    const std::map<std::string, std::string> converted = {
        {"/etc/httpd/sites-enabled/VEXA.KVT.web.alt_port8080.conf", "Include conf/extra/ssl.conf\nInclude mime.conf\n"},
        {"/etc/httpd/sites-enabled/other.conf", "Include /usr/vexa/apache/conf/a.conf\n"},
        {"/etc/httpd/sites-enabled-user/alice.conf", "ServerName alice\n"},
        {"/etc/httpd/sites-enabled-user/httpd-vhost.conf-user", "vhost\n"},
        {"/etc/httpd/sites-enabled-user/httpd-ssl-vhost.conf-user", "ssl vhost\n"},
    };
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateHttpdLayout()) << "run " << run;
        // Whole maps are compared, so a file left over or made in addition fails the test just
        // like a missing one.
        EXPECT_EQ(converted, Tree("/etc/httpd"));
        for (const char *old : {"/usr/vexa/etc/sites-available", "/usr/vexa/etc/sites-enabled-user",
                                "/usr/vexa/etc/httpd-vhost.conf-user", "/usr/vexa/etc/httpd-ssl-vhost.conf-user"}) {
            EXPECT_FALSE(Appliance::Exists(old)) << old;
        }
    }
}

TEST_F(WebStepTest, AnIncompleteOldLayoutFailsAndTheNextRunStillCorrectsTheIncludes)
{
    // Only the first of the old places exists. The user host folder is missing, so the conversion
    // breaks off after the sites have moved.
    Appliance::MakeDirs("/usr/vexa/etc/sites-available");
    Appliance::WriteFile("/usr/vexa/etc/sites-available/VEXA.KVT.web.alt_port80.conf",
                         "Include /usr/vexa/apache/conf/a.conf\n");
    EXPECT_EQ(-1, UpdateHttpdLayout());
    EXPECT_TRUE(app.Logged("failed to move /usr/vexa/etc/sites-enabled-user ["));
    EXPECT_TRUE(Appliance::Exists("/etc/httpd/sites-enabled/VEXA.KVT.web.alt_port80.conf"));

    // Nothing of the old layout is left: the run finishes the conversion.
    ASSERT_EQ(0, UpdateHttpdLayout());
    // The file was already in its new place when this run began, so correcting the includes must
    // not depend on a move in the same run.
    EXPECT_EQ("Include conf/a.conf\n", Appliance::ReadFile("/etc/httpd/sites-enabled/VEXA.KVT.web.alt_port80.conf"));
}

// Adds the old PHP folder but no files in it, so that each test decides which of the two ini files
// exists.
class PhpStepTest : public WebStepTest {
protected:
    void SetUp() override
    {
        WebStepTest::SetUp();
        Appliance::MakeDirs("/usr/vexa/etc/php");
    }
};

TEST_F(PhpStepTest, SettingsAndExtensionsMoveToConfD)
{
    struct Case {
        const char *name;
        const char *apc;
        // The number expected in both opcache lines. It is derived from the old switch, and a word
        // such as "On" gives 0 although the old line itself is carried over unchanged.
        int value;
    } cases[] = {
        {.name = "opcode cache on", .apc = "1", .value = 1},
        {.name = "opcode cache off", .apc = "0", .value = 0},
        {.name = "a word is no number", .apc = "On", .value = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the files converted for the previous case, so that each case begins with the old
        // layout alone.
        std::filesystem::remove_all("/etc/php");
        Appliance::WriteFile("/usr/vexa/etc/php/user-setting.ini", std::string("memory_limit = 128M\n"
                                                                               "register_globals = Off\n"
                                                                               "safe_mode_exec_dir = /bin\n"
                                                                               "apc.enabled = ") +
                                                                       c.apc + "\n");
        Appliance::WriteFile("/usr/vexa/etc/php/extension.ini", "extension = apc.so\n"
                                                                "extension = eaccelerator.so\n"
                                                                "extension = gd.so\n"
                                                                "extension = intl.so\n"
                                                                "extension = mbstring.so\n"
                                                                "extension = mysql.so\n"
                                                                "extension = pdo_mysql.so\n"
                                                                "extension = zip.so\n");
        // register_globals and safe_mode_exec_dir are dropped, the other lines keep their order,
        // and the two opcache lines are appended. For "On" that gives "apc.enabled = On" followed
        // by two lines with 0.
        const std::string settings = std::string("memory_limit = 128M\napc.enabled = ") + c.apc +
                                     "\nopcache.enable = " + std::to_string(c.value) +
                                     "\nopcache.enable_cli = " + std::to_string(c.value) + "\n";
        // Of the eight old extensions only gd and zip stay; apcu and bz2 are added after them.
        const std::string extensions = "extension = gd.so\n"
                                       "extension = zip.so\n"
                                       "extension = apcu.so\n"
                                       "extension = bz2.so\n";
        // The second run still finds the old extension file, so it must not add apcu and bz2 to
        // the new list again.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(0, UpdatePhpConfD()) << "run " << run;
            EXPECT_EQ(settings, Appliance::ReadFile("/etc/php/conf.d/user-settings.ini"));
            EXPECT_EQ(extensions, Appliance::ReadFile("/etc/php/conf.d/extensions.ini"));
            EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/php/user-setting.ini"));
            // The two old files are treated differently: the settings are moved away, while the
            // extension list stays beside its converted copy.
            EXPECT_TRUE(Appliance::Exists("/usr/vexa/etc/php/extension.ini"));
        }
    }
}

TEST_F(PhpStepTest, AConversionThatCannotFinishLeavesTheOldFilesForTheNextRun)
{
    const std::string oldSettings = "memory_limit = 128M\nregister_globals = Off\napc.enabled = 1\n";
    const std::string oldExtensions = "extension = apc.so\nextension = gd.so\n";
    Appliance::WriteFile("/usr/vexa/etc/php/user-setting.ini", oldSettings);
    Appliance::WriteFile("/usr/vexa/etc/php/extension.ini", oldExtensions);
    // The new folder has no room.
    filetest::MountTmpfs("/etc/php/conf.d", 64 * 1024);
    filetest::FillUp("/etc/php/conf.d");
    EXPECT_EQ(-1, UpdatePhpConfD());
    // Both old files must be unchanged, not merely present, because the next run converts from
    // them again.
    EXPECT_EQ(oldSettings, Appliance::ReadFile("/usr/vexa/etc/php/user-setting.ini"));
    EXPECT_EQ(oldExtensions, Appliance::ReadFile("/usr/vexa/etc/php/extension.ini"));
    // Nothing half-made beside the filler.
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator("/etc/php/conf.d")) {
        names.push_back(e.path().filename().string());
    }
    // The full list of names is compared, so a temporary file left by the failed write would show
    // up whatever it is called.
    EXPECT_EQ((std::vector<std::string>{"filler"}), names);

    // With the room free again, the same call must finish the work without any other repair.
    ASSERT_EQ(0, unlink("/etc/php/conf.d/filler"));
    ASSERT_EQ(0, UpdatePhpConfD());
    EXPECT_EQ("memory_limit = 128M\napc.enabled = 1\nopcache.enable = 1\nopcache.enable_cli = 1\n",
              Appliance::ReadFile("/etc/php/conf.d/user-settings.ini"));
    // apc.so is dropped, gd.so stays and the two new extensions follow, as in a run that was never
    // interrupted.
    EXPECT_EQ("extension = gd.so\nextension = apcu.so\nextension = bz2.so\n",
              Appliance::ReadFile("/etc/php/conf.d/extensions.ini"));
    EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/php/user-setting.ini"));
    // Takes the mount off again so that it does not outlast the test.
    umount("/etc/php/conf.d");
}

TEST_F(PhpStepTest, MissingSettingsFailOnEveryRun)
{
    // Neither file: the settings cannot be moved, now or on a later run.
    for (int run = 0; run < 2; ++run) {
        // Each run has to log its own failure; without this, the message of the first would
        // satisfy the check in the second.
        app.ClearLog();
        EXPECT_EQ(-1, UpdatePhpConfD());
        EXPECT_TRUE(app.Logged("failed to move /usr/vexa/etc/php/user-setting.ini ["));
    }
    // Settings without the cache switch.
    Appliance::WriteFile("/usr/vexa/etc/php/user-setting.ini", "memory_limit = 128M\n");
    Appliance::WriteFile("/usr/vexa/etc/php/extension.ini", "extension = gd.so\n");
    // Both files exist now, but without apc.enabled there is no value to derive the opcache lines
    // from, so the step fails instead of assuming one.
    EXPECT_EQ(-1, UpdatePhpConfD());
    EXPECT_TRUE(app.Logged("failed to get apc.enabled ["));
}

TEST_F(WebStepTest, PhpDirectivesOfUserHostsAreCommentedOut)
{
    // No user host folder: nothing to convert.
    ASSERT_EQ(0, UpdateUserVhostPhpDirectives());

    Appliance::MakeDirs("/etc/httpd/sites-enabled-user");
    // The directives cover four situations: indented by spaces, already commented out, at the
    // start of the line, and indented by a tab. The mark goes in the first column, before any
    // indent, and the line already commented gets no second one.
    Appliance::WriteFile("/etc/httpd/sites-enabled-user/alice.conf", "<VirtualHost *:80>\n"
                                                                     "    php_value upload_max_filesize 64M\n"
                                                                     "#php_flag display_errors on\n"
                                                                     "php_admin_value open_basedir /volume1\n"
                                                                     "\tphp_admin_flag engine off\n"
                                                                     "</VirtualHost>\n");
    // Holds a matching directive under a name without the .conf ending, so it must not be touched.
    Appliance::WriteFile("/etc/httpd/sites-enabled-user/notes.txt", "php_value x\n");
    const std::string commented = "<VirtualHost *:80>\n"
                                  "#    php_value upload_max_filesize 64M\n"
                                  "#php_flag display_errors on\n"
                                  "#php_admin_value open_basedir /volume1\n"
                                  "#\tphp_admin_flag engine off\n"
                                  "</VirtualHost>\n";
    // The second run meets lines that all carry the mark already, and the file must not change
    // again.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateUserVhostPhpDirectives());
        EXPECT_EQ(commented, Appliance::ReadFile("/etc/httpd/sites-enabled-user/alice.conf")) << "run " << run;
        EXPECT_EQ("php_value x\n", Appliance::ReadFile("/etc/httpd/sites-enabled-user/notes.txt"));
    }

    std::filesystem::remove_all("/etc/httpd/sites-enabled-user");
    // A plain file at the folder's path cannot be listed. Unlike a missing folder, which counts as
    // nothing to do, this is an error and the step returns -1.
    Appliance::WriteFile("/etc/httpd/sites-enabled-user", "not a folder\n");
    EXPECT_EQ(-1, UpdateUserVhostPhpDirectives());
    EXPECT_TRUE(app.Logged("List directory /etc/httpd/sites-enabled-user failed.[0x"));
}

} // namespace
