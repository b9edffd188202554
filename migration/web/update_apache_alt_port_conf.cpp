// The rewrite rules of the alternative-port sites inherit those of the main
// server.
#include <fnmatch.h>
#include <ftw.h>
#include <sys/stat.h>

#include <cerrno>

#include "step/step_int.h"
#include "vexa/migration.h"
#include "web_int.h"

using namespace migration::internal;

namespace {

bool gEditFailed = false;

// Regular files named "*.alt_port*" anywhere below the folder, links not
// followed, as find would pick them.
int EditAltPortSite(const char *szPath, const struct stat *, int type, struct FTW *pFtw)
{
    if (type == FTW_F && fnmatch("*.alt_port*", szPath + pFtw->base, 0) == 0 &&
        EditFileText(szPath, AddRewriteInherit) < 0) {
        gEditFailed = true;
    }
    return 0;
}

} // namespace

int UpdateApacheAltPortConf(void)
{
    struct stat st;
    const bool available = stat(kWebSitesAvailable, &st) == 0;
    const bool enabled = stat(kWebSitesEnabled, &st) == 0;
    if (!available && !enabled) {
        return 0;
    }
    // Each "RewriteEngine on" gets its "RewriteOptions Inherit" once: a
    // second run finds the line after it and leaves the file as it is.
    gEditFailed = false;
    bool failed = false;
    const struct {
        bool present;
        const char *dir;
    } sites[] = {{available, kWebSitesAvailable}, {enabled, kWebSitesEnabled}};
    for (const auto &site : sites) {
        if (site.present && nftw(site.dir, EditAltPortSite, 16, FTW_PHYS) != 0) {
            failed = true;
        }
    }
    if (failed || gEditFailed) {
        MIGRATION_LOG("Fail to UpdateApacheAltPortConf");
    }
    return 0;
}
