// The sites and user virtual hosts of the web server move under
// "/etc/httpd", and the alternative-port sites lose the old server folder
// in front of their include paths.
#include <glob.h>
#include <sys/stat.h>

#include <cstdio>

#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/folder_tree.h"
#include "vlibc/rewrite.h"
#include "web_int.h"

using namespace migration::internal;

namespace {

constexpr const char *kOldUserVhost = "/usr/vexa/etc/httpd-vhost.conf-user";
constexpr const char *kOldUserSslVhost = "/usr/vexa/etc/httpd-ssl-vhost.conf-user";
constexpr const char *kOldUserSites = "/usr/vexa/etc/sites-enabled-user";

bool Exists(const char *szPath)
{
    struct stat st;
    return lstat(szPath, &st) == 0;
}

// Strips "/usr/vexa/apache/" from the alternative-port sites. It finds
// nothing left to strip once done, so it runs whenever the layout is new:
// also when an earlier run moved the folders and stopped before it.
int CorrectIncludePaths()
{
    glob_t sites = {};
    const int found = glob("/etc/httpd/sites-enabled/VEXA.KVT.*.alt_port*.conf", 0, nullptr, &sites);
    int result = 0;
    if (found == 0) {
        for (size_t i = 0; i < sites.gl_pathc; ++i) {
            if (EditFileText(sites.gl_pathv[i],
                             [](std::string &text) { return RemoveAll(text, "/usr/vexa/apache/"); }) < 0) {
                result = -1;
            }
        }
    } else if (found != GLOB_NOMATCH) {
        result = -1;
    }
    globfree(&sites);
    if (result != 0) {
        MIGRATION_LOG("failed to correct legacy HTTPd include path [%m]");
    }
    return result;
}

} // namespace

int UpdateHttpdLayout(void)
{
    if (vlibc::MakeDirs(kWebHttpdDir, VLIBC_HERE) != 0) {
        MIGRATION_LOG("failed to mkdir /etc/httpd [%m]" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const struct {
        const char *from;
        const char *to;
    } moves[] = {
        {kWebSitesAvailable, "/etc/httpd/sites-enabled"},
        {kOldUserSites, kWebUserSites},
        {kOldUserVhost, "/etc/httpd/sites-enabled-user/httpd-vhost.conf-user"},
        {kOldUserSslVhost, "/etc/httpd/sites-enabled-user/httpd-ssl-vhost.conf-user"},
    };
    bool anyOld = false;
    for (const auto &move : moves) {
        anyOld = anyOld || Exists(move.from);
    }
    if (!anyOld) {
        return CorrectIncludePaths();
    }
    for (const auto &move : moves) {
        // Each on the disk in its new place before the next goes.
        if (vlibc::LastingRename(-1, move.from, move.to) != 0) {
            MIGRATION_LOG("failed to move %s [%m]", move.from);
            return -1;
        }
    }
    return CorrectIncludePaths();
}
