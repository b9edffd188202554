// The lookup database of the domain users or groups, one table per domain,
// built under a name of its own and moved over the old one whole.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "domaindb_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/unicode.h"

using namespace shares::internal;

namespace {

using Database = vlibc::Owned<sqlite3, sqlite3_close>;
using Statement = vlibc::Owned<sqlite3_stmt, sqlite3_finalize>;
using SqlText = vlibc::Owned<char, sqlite3_free>;

// One statement, the identifiers in it quoted by SQLite itself ("%w"), so
// a domain name with a quote stays one name and no name is too long for
// the statement.
bool Exec(sqlite3 *db, const char *szSql)
{
    char *err = nullptr;
    if (!szSql || sqlite3_exec(db, szSql, nullptr, nullptr, &err) != SQLITE_OK) {
        VLIBC_LOG("SQL error: %s", err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return false;
    }
    return true;
}

bool ExecFormatted(sqlite3 *db, SqlText sql)
{
    if (!sql) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return false;
    }
    return Exec(db, sql.get());
}

// One domain's table from its list file.
bool LoadDomain(sqlite3 *db, int iType, const char *szDomain)
{
    char upper[1024];
    if (VLIBCUnicodeUTF8StrUpper(szDomain, upper, sizeof(upper)) < 0) {
        return false;
    }
    const std::string source = DomainUGListPath(iType, upper);
    std::ifstream in(source);
    if (!in) {
        VLIBC_LOG("can't open %s", source.c_str());
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return false;
    }
    if (!Exec(db, "BEGIN TRANSACTION;") ||
        !ExecFormatted(
            db, SqlText(sqlite3_mprintf("CREATE TABLE \"%w\"(Id INTEGER PRIMARY KEY,Name VARCHAR(20) COLLATE NOCASE);",
                                        szDomain)))) {
        return false;
    }
    SqlText insert(sqlite3_mprintf("INSERT INTO \"%w\" ('Id', 'Name') VALUES (null, ?1);", szDomain));
    Statement stmt;
    if (!insert || sqlite3_prepare_v2(db, insert.get(), -1, stmt.ptr(), nullptr) != SQLITE_OK) {
        VLIBC_LOG("SQL error: %s", sqlite3_errmsg(db));
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        const std::string name = DomainUGLineName(line);
        if (name.empty()) {
            continue;
        }
        // The name is a bound value: whatever the domain calls its users
        // stays data.
        sqlite3_reset(stmt.get());
        if (sqlite3_bind_text(stmt.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT) !=
                SQLITE_OK ||
            sqlite3_step(stmt.get()) != SQLITE_DONE) {
            VLIBC_LOG("SQL error: %s", sqlite3_errmsg(db));
            VLIBC_ERR(VLIBC_ERR_CHILD);
            return false;
        }
    }
    return ExecFormatted(
               db, SqlText(sqlite3_mprintf("CREATE INDEX \"%w_Index\" on \"%w\"('Name');", szDomain, szDomain))) &&
           Exec(db, "COMMIT;");
}

} // namespace

int VLIBWinsBuildDomainDb(int iType)
{
    VLIBC_CHECK_ARG(VEXA_DOMAIN_UG_USER == iType || VEXA_DOMAIN_UG_GROUP == iType, -1);
    const DomainUGFiles &files = DomainUGFilesOf(iType);
    const std::string building = std::string(files.database) + "." + std::to_string(getpid());
    const std::string journal = building + "-journal";
    unlink(building.c_str());
    bool ok = false;
    {
        Database db;
        if (sqlite3_open_v2(building.c_str(), db.ptr(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            VLIBC_LOG("Can't open database: %s", db ? sqlite3_errmsg(db.get()) : "out of memory");
            VLIBC_ERR(VLIBC_ERR_OPEN);
        } else {
            vlibc::OwnedList domains(VLIBCSzListAlloc(1024));
            ok = domains && VLIBWinsGetAllTrustDomain(domains.ptr()) == 0;
            for (int i = 0; ok && i < domains.get()->count; ++i) {
                ok = LoadDomain(db.get(), iType, VLIBCSzListGet(domains.get(), i));
            }
        }
    }
    // The database synced its own writes at the commit; the new name lasts
    // with the folder.
    if (ok && vlibc::LastingRename(-1, building.c_str(), files.database) != 0) {
        VLIBC_LOG("fail mv %s %s", building.c_str(), files.database);
        VLIBC_ERR(VLIBC_ERR_RENAME);
        ok = false;
    }
    if (!ok) {
        unlink(building.c_str());
    }
    unlink(journal.c_str());
    return ok ? 0 : -1;
}
