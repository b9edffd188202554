// The paths and the copy command of the boot-image functions.
#include "install/install_int.h"

#include <unistd.h>

#include <cstring>

#include "run/run_int.h"
#include "updt/updater.h"
#include "vlibc/proc.h"

namespace updt_boot {

std::string BootPath(const char *szFile)
{
    return std::string(VEXA_BOOT_MOUNT_POINT) + "/" + szFile;
}

std::string PatchPath(const char *szFile)
{
    return UpdtPatchPath(szFile);
}

std::string BackupDir()
{
    return std::string(gUpdtRun.szTargetVolume) + "/" + UPDT_BOOT_BACKUP_DIR;
}

std::string BackupPath(const char *szFile)
{
    return BackupDir() + "/" + szFile;
}

int CopyFile(const std::string &src, const std::string &dst)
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

} // namespace updt_boot

#include <cstdio>
#include <memory>

#include "checksum/checksum_int.h"

namespace updt_boot {

bool IsLineOf(const char *szLine, const char *szName)
{
    const std::vector<std::string> tokens = updt_cksum::Tokens(
        szLine, {updt_cksum::kNumberTokenMax, updt_cksum::kNumberTokenMax, updt_cksum::kNameTokenMax}, 3);
    return tokens.size() == 3 && tokens[2] == szName;
}

bool ChecksumLinesOf(const std::string &list, const char *szName, std::vector<std::string> *pLines)
{
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(list.c_str(), "r"), &std::fclose);
    if (!file) {
        return false;
    }
    char line[updt_cksum::kLineSize];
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

ScratchFile::ScratchFile(const std::string &templ)
{
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ >= 0) {
        path_ = name.data();
    }
}

ScratchFile::~ScratchFile()
{
    if (fd_ >= 0) {
        close(fd_);
    }
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
}

bool ScratchFile::WriteAndClose(const std::vector<std::string> &lines)
{
    bool ok = fd_ >= 0;
    for (const std::string &text : lines) {
        std::size_t done = 0;
        while (ok && done < text.size()) {
            const ssize_t n = write(fd_, text.data() + done, text.size() - done);
            ok = n > 0;
            done += ok ? static_cast<std::size_t>(n) : 0;
        }
    }
    if (fd_ >= 0 && close(fd_) != 0) {
        ok = false;
    }
    fd_ = -1;
    return ok;
}

} // namespace updt_boot
