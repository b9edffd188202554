// What the boot-image functions of the boot partition share.
#pragma once

#include <string>

#include "updt/boot.h"
#include "updt/boot_image.h"
#include "updt/checksum.h"

namespace updt_boot {

// A file of the mounted boot partition.
std::string BootPath(const char *szFile);
// A file of the update directory (the working directory), as an absolute
// path: the copy commands run in "/".
std::string PatchPath(const char *szFile);
// The folder of saved images on the target volume, and a file in it.
std::string BackupDir();
std::string BackupPath(const char *szFile);

// "/bin/cp -f src dst" without a shell, so that no character of a volume
// or file name is interpreted: the command's exit status.
int CopyFile(const std::string &src, const std::string &dst);
// The command line of that copy, for the log.
std::string CopyCommand(const std::string &src, const std::string &dst);

// The rows the patch carries that are images (the list itself is not one).
bool IsCarriedImage(const UPDT_PART_ENTRY &row);

} // namespace updt_boot

#include <vector>

namespace updt_boot {

// Whether a line of a checksum list describes the file szName: its name
// (third token) is exactly szName.
bool IsLineOf(const char *szLine, const char *szName);
// The lines of a checksum list that describe the file szName: those whose
// name (third token) is exactly szName. False when the list cannot be read.
bool ChecksumLinesOf(const std::string &list, const char *szName, std::vector<std::string> *pLines);

// A scratch file made with mkstemp from the template, removed when the
// guard goes.
class ScratchFile {
public:
    explicit ScratchFile(const std::string &templ);
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    bool Ok() const { return fd_ >= 0; }
    const std::string &Path() const { return path_; }
    // Writes the lines and closes the file: true when all were written.
    bool WriteAndClose(const std::vector<std::string> &lines);

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace updt_boot
