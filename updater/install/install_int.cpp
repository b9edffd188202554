// The paths, the copy command and the checksum-list lines of the boot-image
// functions.
#include "install_int.h"

#include <cstdio>
#include <cstring>

#include "checksum/checksum_int.h"
#include "run/run_int.h"
#include "vlibc/proc.h"

namespace updater::internal {

std::string BootPath(const char *szFile)
{
    return std::string(VEXA_BOOT_MOUNT_POINT) + "/" + szFile;
}

std::string BackupDir()
{
    return std::string(gRun.szTargetVolume) + "/" + UPDT_BOOT_BACKUP_DIR;
}

std::string BackupPath(const char *szFile)
{
    return BackupDir() + "/" + szFile;
}

int RunCopyCommand(const std::string &src, const std::string &dst)
{
    return VLIBCExec("/bin/cp", "-f", src.c_str(), dst.c_str(), nullptr);
}

std::string CopyCommand(const std::string &src, const std::string &dst)
{
    return "/bin/cp -f " + src + " " + dst;
}

bool IsCarriedImage(const UPDT_PART_ENTRY &row)
{
    return row.flag == 1 && std::strcmp(row.szFile, VEXA_CHECKSUM_LIST) != 0;
}

bool IsLineOf(const char *szLine, const char *szName)
{
    const std::vector<std::string> tokens =
        ChecksumTokens(szLine, {kChecksumNumberMax, kChecksumNumberMax, kChecksumNameMax}, 3);
    return tokens.size() == 3 && tokens[2] == szName;
}

bool ChecksumLinesOf(const std::string &list, const char *szName, std::vector<std::string> *pLines)
{
    const vlibc::UniqueFile file(std::fopen(list.c_str(), "re"));
    if (!file) {
        return false;
    }
    char line[kChecksumLineSize];
    while (std::fgets(line, sizeof(line), file.get())) {
        if (IsLineOf(line, szName)) {
            std::string text(line);
            if (text.empty() || text.back() != '\n') {
                text += '\n';
            }
            pLines->push_back(text);
        }
    }
    return true;
}

bool WriteLines(vlibc::ScratchFile &scratch, const std::vector<std::string> &lines)
{
    bool ok = scratch.Ok();
    for (const std::string &text : lines) {
        ok = ok && scratch.Write(text);
    }
    // A lost write shows only at close: it counts like a failed one.
    return scratch.CloseFd() && ok;
}

} // namespace updater::internal
