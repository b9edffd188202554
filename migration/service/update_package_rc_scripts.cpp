// Installed packages start from their own folders now: the start scripts an
// older release kept for them in "/usr/local/etc/rc.d" go.
#include <glob.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vexa/migration.h"
#include "vlibc/file.h"

namespace {

// Frees the matches on every return.
struct GlobResult {
    glob_t g{};
    ~GlobResult() { globfree(&g); }
};

} // namespace

int UpdatePackageRcScripts(void)
{
    GlobResult found;
    // No script left is the state this step leads to: every later boot that
    // runs it again must find its work done, not fail the update for ever.
    const int searched = glob("/usr/local/etc/rc.d/*.sh", 0, nullptr, &found.g);
    if (searched == GLOB_NOMATCH) {
        return 0;
    }
    if (searched != 0) {
        return -1;
    }
    for (size_t i = 0; i < found.g.gl_pathc; ++i) {
        const char *script = found.g.gl_pathv[i];
        const char *slash = std::strrchr(script, '/');
        std::string name(slash ? slash + 1 : script);
        name.resize(name.size() - 3); // ".sh", which the pattern holds
        if (name.empty()) {
            continue;
        }
        char package[4096];
        std::snprintf(package, sizeof(package), "%s/%s", "/var/packages", name.c_str());
        if (VLIBCFileCheckDir(package) == 1) {
            unlink(script);
        }
    }
    return 0;
}
