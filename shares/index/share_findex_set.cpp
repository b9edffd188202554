// Switching a share's file index on (a new index database, a rebuild queued,
// the daemon told) or off (the daemon told, the database and queue removed).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "index_int.h"
#include "vexa/ea.h"
#include "vlibc/file_read.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"
#include "vlibc/rewrite.h"
#include "vlibc/tool.h"

namespace {

using OwnedShare = vlibc::Owned<VEXA_SHARE, VEXAShareFree>;

constexpr char kSqlite[] = "/usr/vexa/bin/sqlite3";
constexpr char kSchema[] = "/usr/vexa/etc.defaults/fileindex.sql";
constexpr char kRm[] = "/bin/rm";
// The database path with its NUL.
constexpr int kDbPathMax = 4095;
// Written by the file-index daemon (root), read by the searches of every
// file service.
constexpr mode_t kDbMode = 0644;

// Whatever is at the path goes: a file, a link or an empty folder.
void RemoveEntry(const char *szPath)
{
    if (unlink(szPath) != 0 && (errno == EISDIR || errno == EPERM)) {
        rmdir(szPath);
    }
}

// The database made from the schema. The tool makes it in a private
// folder and the finished file is then moved into the store: the store is
// writable by every user, and root never writes there through a name that
// someone else could have set.
bool CreateDatabase(const char *szDb)
{
    const std::optional<std::string> schema = vlibc::ReadFile(kSchema);
    if (!schema) {
        VLIBC_LOG("Failed to read %s. %m", kSchema);
        return false;
    }
    const vlibc::ScratchDir scratch("/tmp/vexafindex.XXXXXX");
    if (!scratch.Ok()) {
        VLIBC_LOG("Failed to make a scratch folder. %m");
        return false;
    }
    const std::string made = scratch.Path() + "/db";
    vlibc::ToolRun how;
    how.input = *schema;
    how.hasInput = true;
    const int status = vlibc::RunTool({kSqlite, made}, how);
    const std::optional<std::string> content = status == 0 ? vlibc::ReadFile(made.c_str()) : std::nullopt;
    if (!content) {
        VLIBC_LOG("Failed to create %s from %s, status=%d", szDb, kSchema, status);
        return false;
    }
    vlibc::Rewrite out;
    if (out.BeginNew(szDb, kDbMode, 0, 0, VLIBC_HERE) != 0) {
        return false;
    }
    if (fwrite(content->data(), 1, content->size(), out.Out()) != content->size()) {
        out.Abandon();
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return false;
    }
    return out.Commit(VLIBC_HERE) == 0;
}

int SwitchOn(const VEXA_SHARE &share)
{
    char db[kDbPathMax];
    if (!shares::internal::FindexStorePath(share.szPath, shares::internal::kFindexDbStream, db, sizeof(db))) {
        return -1;
    }
    RemoveEntry(db);
    const std::string folder(db, std::strrchr(db, '/') ? std::strrchr(db, '/') - db : 0);
    if (VEXAShareCheckFolderState(folder.c_str()) != 1) {
        RemoveEntry(folder.c_str());
        if (VEXAEAMkdir(1, folder.c_str()) != 0) {
            return -1;
        }
    }
    if (!CreateDatabase(db)) {
        return -1;
    }
    VEXAIndexFindexAdd(share.szPath, nullptr, VEXA_FINDEX_OP_REBUILD);
    VEXAIndexFindexNotify(share.szName, VEXA_FINDEX_NOTIFY_ON);
    return 0;
}

int SwitchOff(const VEXA_SHARE &share)
{
    VEXAIndexFindexNotify(share.szName, VEXA_FINDEX_NOTIFY_OFF);
    char path[kDbPathMax];
    for (const char *stream : {shares::internal::kFindexDbStream, shares::internal::kFindexQueueStream}) {
        if (!shares::internal::FindexStorePath(share.szPath, stream, path, sizeof(path))) {
            return -1;
        }
        const char *suffix = stream == shares::internal::kFindexDbStream ? shares::internal::kFindexJournalSuffix
                                                                         : shares::internal::kFindexCompanionSuffix;
        const std::string second = std::string(path) + suffix;
        // The step runs /bin/rm -rf itself, whatever lies at the path.
        VLIBCExec(kRm, "-rf", path, nullptr, nullptr);
        VLIBCExec(kRm, "-rf", second.c_str(), nullptr, nullptr);
    }
    return 0;
}

} // namespace

int VEXAShareFindexSet(const char *szName, int iOp)
{
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    if (!shares::internal::FindexIsSupported()) {
        VLIBC_ERR(VEXA_ERR_FINDEX_NOT_SUPPORTED);
        return -1;
    }
    VEXA_SHARE *raw = nullptr;
    const int rc = VEXAShareGet(szName, &raw);
    const OwnedShare share(raw);
    if (rc != 0 || !share) {
        return -1;
    }
    const std::string_view path(share->szPath);
    if (path.starts_with("/volumeUSB") || path.starts_with("/volumeSATA")) {
        return -1;
    }
    return iOp == VEXA_FINDEX_SET_ON ? SwitchOn(*share.get()) : SwitchOff(*share.get());
}

int FindexShareIsIndexed(const char *szPath)
{
    if (!szPath) {
        return 0;
    }
    VEXA_SHARE *raw = nullptr;
    const int rc = VEXAShareGetByAttrStr(szPath, VEXA_SHARE_ATTR_PATH, &raw);
    const OwnedShare share(raw);
    return rc == 0 && share && (share->status & VEXA_SHARE_STATUS_FILEINDEX) ? 1 : 0;
}
