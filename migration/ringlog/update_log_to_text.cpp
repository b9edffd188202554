// The system, connection, backup, copy, network-backup and surveillance
// logs of older releases, kept as ring files, become the text logs of
// "/var/log/vexalog".
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "ringlog_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

using namespace migration::internal;

int UpdateLogToText(void)
{
    constexpr const char *kTextLogDir = "/var/log/vexalog";
    if (mkdir(kTextLogDir, 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    int result = 0;
    std::vector<std::string> converted;
    for (const char *name : {"vexasys", "vexaconn", "vexabackup", "vexacopy", "vexanetbkp", "vexasur"}) {
        char input[128];
        char output[128];
        std::snprintf(input, sizeof(input), "/var/log/%s.log", name);
        std::snprintf(output, sizeof(output), "%s/%s.log", kTextLogDir, name);
        if (access(input, F_OK) != 0) {
            continue;
        }
        MIGRATION_LOG("Log Convert %s to %s", input, output);
        // Appended, not replaced: the old release may write its ring file
        // again after a conversion (a normal update converts while it still
        // runs), and the next run then adds the newer records to the lines
        // already converted instead of losing them.
        vlibc::UniqueFile out(fopen(output, "ae"));
        if (!out) {
            MIGRATION_LOG("output log file open failed [%d]", errno);
            result = -1;
            continue;
        }
        vlibc::UniqueFile in(fopen(input, "re"));
        if (!in) {
            MIGRATION_LOG("input log file open failed [%d]", errno);
            result = -1;
            continue;
        }
        RingLogToText(in.get(), out.get());
        in.reset();
        if (out.CloseChecked() != 0) {
            MIGRATION_LOG("output log file write failed [%d]", errno);
            result = -1;
            continue;
        }
        converted.emplace_back(input);
    }
    // Converted as far as their records could be read: the ring files are of
    // no use to the new release, once the text logs are on the disk (one
    // sync for them all). One that could not be converted at all stays for
    // the next run, and so do all of them when the text cannot be synced.
    if (!converted.empty() && vlibc::SyncFileSystemOf(kTextLogDir) != 0) {
        MIGRATION_LOG("output log file write failed [%d]", errno);
        return -1;
    }
    for (const std::string &input : converted) {
        unlink(input.c_str());
    }
    return result;
}
