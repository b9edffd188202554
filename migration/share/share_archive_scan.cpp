// The folders of every share that a share-archive backup of an older
// release recorded, marked for a metadata refresh.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "share_int.h"
#include "vexa/migration_share.h"
#include "vexa/share.h"
#include "vlibc/file.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

using namespace migration::internal;

namespace {

// Every share kind but clustered volumes and locked encrypted shares, whose
// folders cannot be read.
constexpr int kArchiveShareTypes =
    VEXA_SHARE_TYPE_ORDINARY | VEXA_SHARE_TYPE_USB | VEXA_SHARE_TYPE_SATA | VEXA_SHARE_TYPE_ENC_UNLOCKED;

using OwnedDb = vlibc::Owned<sqlite3, sqlite3_close>;
using OwnedStmt = vlibc::Owned<sqlite3_stmt, sqlite3_finalize>;
using OwnedQuery = vlibc::Owned<char, sqlite3_free>;

// The buffer a share's folder is looked up into.
constexpr size_t kSharePathMax = 1024;

bool IsRegFile(const std::string &path)
{
    return VLIBCFileIsRegFile(path.c_str()) == 1;
}

// The rows of one folder's archive database: false when it could not be
// read at all.
bool MarkRecorded(const char *szShare, const char *szFolder, const std::string &dbPath)
{
    sqlite3 *raw = nullptr;
    const int opened = sqlite3_open_v2(dbPath.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const OwnedDb db(raw);
    if (opened != SQLITE_OK) {
        MIGRATION_LOG("Fail to open backup database (%s)", dbPath.c_str());
        return false;
    }
    const OwnedQuery query(sqlite3_mprintf("select * from share_archive_tb;"));
    sqlite3_stmt *rawStmt = nullptr;
    if (!query || sqlite3_prepare_v2(db.get(), query.get(), -1, &rawStmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(rawStmt);
        MIGRATION_LOG("Fail to query archive database");
        return false;
    }
    const OwnedStmt stmt(rawStmt);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        const auto *archived = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0));
        if (ShareArchiveTouchMeta(szShare, szFolder, archived) != 0) {
            MIGRATION_LOG("Fail to mark folder base backup");
        }
    }
    if (rc != SQLITE_DONE) {
        MIGRATION_LOG("sqlite3_step: [%d] %s\n", rc, sqlite3_errmsg(db.get()));
    }
    return true;
}

// The folders of the shares the listing takes, in its order, as the walk of
// the database read them: the folders need no lookup of a share each (a
// lock, an open and a check of the whole database, for every share). A
// folder that is empty or would not fit the lookup's 1024 bytes stays
// empty here: the lookup of that share then tells why, as on its own.
int TakeOfTheTypes(const VEXA_SHARE *pShare, void *pArg)
{
    if (VEXAShareDBEnumTypeMatched(pShare, kArchiveShareTypes) != 0) {
        return 1;
    }
    const std::string_view folder = pShare->szPath;
    static_cast<std::vector<std::string> *>(pArg)->emplace_back(folder.size() < kSharePathMax ? folder : "");
    return VEXA_SHARE_ENUM_TAKE;
}

void ScanShare(const char *szShare, const std::string &listed)
{
    char path[kSharePathMax];
    if (!listed.empty()) {
        std::memcpy(path, listed.c_str(), listed.size() + 1);
    } else if (VEXASharePathGetByName(szShare, path, sizeof(path)) != 0) {
        MIGRATION_LOG("Fail to get share path (%s)", szShare);
        return;
    }
    const vlibc::UniqueDir dir(opendir(path));
    if (!dir) {
        MIGRATION_LOG("Fail to open folder (%s) (%m)", path);
        return;
    }
    while (const dirent *entry = readdir(dir.get())) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        const std::string folder = std::string(path) + "/" + name;
        struct stat st;
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            continue;
        }
        const std::string dbPath = folder + "/@app/_Vexa_NetShareArchive.db";
        if (!IsRegFile(folder + "/vexabkpinfo.db") || !IsRegFile(dbPath)) {
            continue;
        }
        if (!MarkRecorded(path, name, dbPath)) {
            MIGRATION_LOG("Fail to check folder base backup");
        }
    }
}

} // namespace

int ShareArchiveScan(void)
{
    vlibc::OwnedList shares(VLIBCSzListAlloc(1024));
    if (!shares) {
        MIGRATION_LOG("Out of memory");
        return -1;
    }
    std::vector<std::string> folders;
    const VEXA_SHARE_FILTER filter = {TakeOfTheTypes, &folders};
    if (VEXAShareEnum(shares.ptr(), &filter) < 0) {
        MIGRATION_LOG("Fail to enum share folder");
        return -1;
    }
    // A push that failed fails the listing: the names and the folders
    // stand in the same order, one for one.
    for (int i = 0; i < shares->count && static_cast<size_t>(i) < folders.size(); ++i) {
        ScanShare(VLIBCSzListGet(shares.get(), i), folders[static_cast<size_t>(i)]);
    }
    return 0;
}
