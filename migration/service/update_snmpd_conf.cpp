// The SNMP agent gets its local read-only community: added to the settings
// of an agent that runs, the whole configuration of one that does not.
#include <cerrno>
#include <cstdio>
#include <string>

#include "service_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/rewrite.h"

using namespace migration::internal;

namespace {

constexpr const char *kSnmpdConf = "/usr/vexa/etc/snmpd.conf";

bool HasLine(const std::string &text, const std::string &line)
{
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        const size_t end = nl == std::string::npos ? text.size() : nl;
        if (text.compare(at, end - at, line) == 0) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

int OpenFailed()
{
    const int err = errno;
    MIGRATION_LOG("fail to open [%s]! errno=%d/%m", kSnmpdConf, err);
    return -1;
}

// The file made anew holding the text alone.
int WriteWhole(const std::string &text)
{
    vlibc::Rewrite rewrite;
    vlibc::UniqueFile in;
    if (rewrite.OpenOrCreate(kSnmpdConf, "re", vlibc::Rewrite::CreateMode(), in, VLIBC_HERE) != 0) {
        return OpenFailed();
    }
    if (std::fwrite(text.data(), 1, text.size(), rewrite.Out()) != text.size()) {
        rewrite.Abandon();
        return OpenFailed();
    }
    return rewrite.Commit(VLIBC_HERE) == 0 ? 0 : OpenFailed();
}

} // namespace

int UpdateSnmpdConf(void)
{
    const std::string line = std::string("rocommunity ") + kSnmpCommunity + " localhost";
    if (VLIBCFileCheckKeyValue(vlibc::kSystemSettings, "runsnmpd", "yes", 0) == 1) {
        // Added once: a settings file holding the line already is left as
        // it is.
        const int edited = EditFileText(kSnmpdConf, [&line](std::string &text) {
            if (HasLine(text, line)) {
                return false;
            }
            text += "\n" + line + "\n";
            return true;
        });
        if (edited == -1 && errno == ENOENT) {
            return WriteWhole("\n" + line + "\n");
        }
        return edited < 0 ? OpenFailed() : 0;
    }
    const std::string whole = line + "\n";
    const int edited = EditFileText(kSnmpdConf, [&whole](std::string &text) {
        if (text == whole) {
            return false;
        }
        text = whole;
        return true;
    });
    if (edited == -1 && errno == ENOENT) {
        return WriteWhole(whole);
    }
    return edited < 0 ? OpenFailed() : 0;
}
