// The database server of the new release cannot read the old release's
// PostgreSQL 8.3 cluster: it is dumped to SQL here, for the new server to
// load at its own start-up. The dump's role "admin" gives way to "postgres".
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "system_int.h"
#include "vexa/migration.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"
#include "vlibc/rewrite.h"

using namespace migration::internal;

namespace {

// Only a cluster of version 8.3 is dumped. The script ends with the status
// of the dump, or of the edit or the digest after it, so that a dump that
// failed fails the step instead of leaving a half-written file that the new
// server would load.
constexpr std::string_view kScript =
    "#!/bin/sh \n"
    "_PGDATA=/var/services/pgsql \n"
    "PGDATA=`/usr/bin/readlink ${_PGDATA}` \n"
    "PREVMAJORVERSION=8.3 \n"
    "if [ \"x`cat \"${PGDATA}/PG_VERSION\" 2>/dev/null`\" != \"x${PREVMAJORVERSION}\" ]; then \n"
    "\texit 0 \n"
    "fi \n"
    "/usr/vexa/etc.defaults/rc.d/S20pgsql.sh start \n"
    "/usr/vexa/pgsql/bin/pg_dumpall -U admin --disable-triggers -f \"${PGDATA}/pgsql-8.3.sql\" "
    "> \"${PGDATA}/pg_upgrade_dump.log\" 2>&1 \n"
    "DUMP_STATUS=$? \n"
    "/usr/vexa/etc.defaults/rc.d/S20pgsql.sh stop \n"
    "[ ${DUMP_STATUS} -eq 0 ] || exit ${DUMP_STATUS} \n"
    "/bin/sed -i -e 's/^CREATE ROLE admin;$//g' -e 's/^ALTER ROLE admin .*;$//g' "
    "-e 's/OWNER = admin/OWNER = postgres/g' -e 's/OWNER TO admin;$/OWNER TO postgres;/g' "
    "-e 's/FROM admin;$/FROM postgres;/g' -e 's/TO admin;$/TO postgres;/g' \"${PGDATA}/pgsql-8.3.sql\" || exit 1 \n"
    "/usr/vexa/bin/openssl md5 \"${PGDATA}/pgsql-8.3.sql\" 2>/dev/null | /usr/bin/awk '{print $2}' "
    "> \"${PGDATA}/pgsql-8.3.sql.md5\" \n"
    "[ -s \"${PGDATA}/pgsql-8.3.sql.md5\" ] || exit 1 \n";

bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

int UpdatePgsqlDump(void)
{
    // A folder of its own that only root can enter, and the script made
    // inside it: nobody can put a file of theirs in its place. Both go when
    // the step ends.
    vlibc::ScratchDir dir;
    vlibc::ScratchFile script;
    if (!dir.Create("/tmp/.@DDPGDUMP.XXXXXX") || !script.Create(dir.Path() + "/.@DDPGDUMP.sh.XXXXXX") ||
        !WriteAll(script.Fd(), kScript)) {
        MIGRATION_LOG("failed to create script for upgrading PostgreSQL [%m]" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    if (access(script.c_str(), F_OK) != 0 || VLIBCExec("/bin/sh", script.c_str(), nullptr, nullptr, nullptr) != 0) {
        MIGRATION_LOG("failed to dump database [%m]" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    // The dump, its edit and its digest were written by the tools: on the
    // disk before the new server, at its start, takes the dump for whole.
    // Without the database folder there was nothing to dump.
    constexpr const char *kData = "/var/services/pgsql/";
    if (access(kData, F_OK) == 0 && vlibc::SyncFileSystemOf(kData) != 0) {
        MIGRATION_LOG("failed to dump database [%m]" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
