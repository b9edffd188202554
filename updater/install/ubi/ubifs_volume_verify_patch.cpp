// Reads the installed images back: the volume against its checksum list,
// and each MTD partition against the patch's image.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "run/run_int.h"
#include "ubi_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"
#include "vlibc/tool.h"

namespace {

using namespace updater::internal;

// The CRC that the checksum tool prints first for a file. The tool runs
// without a shell: the paths are one argument each.
bool CrcOf(const std::string &path, std::string *pCrc)
{
    const std::string cmd = "cksum " + path;
    vlibc::ToolRun how;
    how.capture = true;
    vlibc::ToolResult result;
    vlibc::RunTool({VEXA_CHECKSUM_TOOL, path}, how, &result);
    if (!result.started) {
        VLIBC_LOG("Fail to popen cmd = '%s', errno=%m.", cmd.c_str());
        return false;
    }
    // Only the first line counts, as long as a line of 1024 bytes holds.
    const std::string line = result.output.substr(0, std::min(result.output.find('\n'), std::size_t{1023}));
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        VLIBC_LOG("Fail to get checksum result from command [%s]", cmd.c_str());
        return false;
    }
    pCrc->assign(line, 0, blank);
    return true;
}

// Dumps as many bytes of the device as the image has and compares the CRCs.
bool VerifyMtdCopy(const UPDT_PART_ENTRY &row, const vlibc::ScratchDir &dumps)
{
    const char *szDevice = nullptr;
    if (UPDTGetUbifsMtdDevice(row.szName, &szDevice) != 0 || !szDevice) {
        VLIBC_LOG("Fail to get MTD device path of partition [%s]", row.szName);
        return false;
    }
    const std::string image = PatchPath(row.szFile);
    struct stat st;
    if (stat(image.c_str(), &st) != 0) {
        VLIBC_LOG("Fail to do stat to [%s]", row.szFile);
        return false;
    }
    const unsigned long long size = static_cast<unsigned long long>(st.st_size);
    const std::string sizeText = std::to_string(size);
    const std::string raw = dumps.File(std::string(row.szFile) + ".tmp");
    const std::string dump = dumps.File(row.szFile);
    if (VLIBCExecl(UPDT_NAND_DUMP_TOOL, VLIBC_EXEC_FLAGS, "-l", sizeText.c_str(), "-f", raw.c_str(), szDevice,
                   nullptr) != 0) {
        VLIBC_LOG("Fail to do command [%s -l %llu -f %s %s]", UPDT_NAND_DUMP_TOOL, size, raw.c_str(), szDevice);
        return false;
    }
    // The tool dumps whole pages; the image ends inside the last one. The
    // dump is cut where the image ends in one step, not copied byte by byte.
    struct stat dumped;
    if (stat(raw.c_str(), &dumped) != 0 || static_cast<unsigned long long>(dumped.st_size) < size ||
        truncate(raw.c_str(), st.st_size) != 0 || rename(raw.c_str(), dump.c_str()) != 0) {
        VLIBC_LOG("Fail to do command [truncate -s %llu %s && mv %s %s]", size, raw.c_str(), raw.c_str(), dump.c_str());
        return false;
    }
    std::string mtdCrc, fileCrc;
    if (!CrcOf(dump, &mtdCrc) || !CrcOf(image, &fileCrc)) {
        return false;
    }
    if (mtdCrc != fileCrc) {
        VLIBC_LOG("Checksum of [%s] and MTD [%s] are not match.", row.szFile, szDevice);
        return false;
    }
    return true;
}

} // namespace

int VEXAUbifsVolumeVerifyPatch(void)
{
    if (VEXAChecksumVerify(VEXA_BOOT_MOUNT_POINT) != 0) {
        VLIBC_LOG_FN("fail to copy checksum file.");
        return -1;
    }
    const vlibc::ScratchDir dumps("/tmp/mtdImage.XXXXXX");
    if (!dumps.Ok()) {
        VLIBC_LOG("Fail to do command [%s]", "mkdtemp /tmp/mtdImage.XXXXXX");
        VLIBC_LOG("Fail to verify MTD image");
        return -1;
    }
    for (int i = 0; i < gPartCount; ++i) {
        const UPDT_PART_ENTRY &row = gPartTable[i];
        if (row.flag != 1 || !HasMtdCopy(row.szName)) {
            continue;
        }
        if (!VerifyMtdCopy(row, dumps)) {
            VLIBC_LOG("Fail to verify MTD image");
            return -1;
        }
    }
    return 0;
}
