// The check of a checksum list against the files of its folder.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "checksum_int.h"
#include "updt/checksum.h"
#include "vlibc/owner.h"
#include "vlibc/tool.h"

namespace {

using updater::internal::ChecksumDataTokens;
using updater::internal::ChecksumNumber;
using updater::internal::ChecksumTokens;
using updater::internal::ChecksumTotals;
using updater::internal::kChecksumLineSize;
using updater::internal::kChecksumNumberMax;

// Reads the list line by line and stops at the first fault, whose code becomes the result. For
// each data line it puts a CRC and size into one scratch file, from the checksum tool or written
// directly for devices, pipes and links, then compares the sample, the size and that text with the
// listed values. Running totals grow along the way and are compared when a '#' line appears, so
// that line has to follow the data it sums up.
constexpr std::size_t kPathSize = 256;

// Runs the checksum tool on one file without a shell, its output into the
// scratch file (one of this run only: a fixed name in /tmp could be a link
// planted by anyone): true when it exits with 0. The tool starts in the
// caller's folder, where a list of a relative folder names its files.
bool RunChecksumTool(const char *path, const vlibc::ScratchFile &out)
{
    // The scratch file is reused for each line of the list, and the comparison reads only its
    // first line, so output left by an earlier file has to go first.
    if (!out.Truncate()) {
        return false;
    }
    vlibc::ToolRun how;
    how.forkFlags = VLIBC_EXEC_FLAGS & ~VLIBC_FORK_CHDIR_ROOT;
    how.outFd = out.Fd();
    return vlibc::RunTool({VEXA_CHECKSUM_TOOL, "-o", "3", path}, how) == 0;
}

// The text written in place of the tool's output for a file without content
// of its own.
bool WriteOutput(const vlibc::ScratchFile &out, const std::string &text)
{
    return out.Truncate() && out.Write(text);
}

// A listed name stays inside the folder: not absolute, no ".." part.
bool NameStaysInside(const std::string &name)
{
    if (name.empty() || name[0] == '/') {
        return false;
    }
    // Each part between slashes is compared whole: "a/../b" is refused at its second part, while
    // "..x" passes. After a trailing slash start equals the size, which compare() still accepts as
    // an empty part.
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

int CheckTotalsLine(const std::string &rest, const ChecksumTotals &totals)
{
    // The text starts after the '#'. Any other remark there is a mismatch too, so the list cannot
    // hold free comments; words after the fourth token are ignored.
    const std::vector<std::string> t = ChecksumTokens(rest, {kChecksumNumberMax}, 4);
    if (t.size() < 4 || t[0] != "Vexacksum") {
        return VEXA_CKSUM_ERR_MISMATCH;
    }
    if (ChecksumNumber(t[1]) != totals.size || ChecksumNumber(t[2]) != totals.offset ||
        ChecksumNumber(t[3]) != totals.sample) {
        return VEXA_CKSUM_ERR_MISMATCH;
    }
    return 0;
}

int CheckDataLine(const char *szDir, const std::vector<std::string> &t, const vlibc::ScratchFile &out,
                  ChecksumTotals &totals)
{
    // The caller has made sure that there are five tokens; fewer would index past the end here.
    const std::string &crc = t[0], &sizeText = t[1], &name = t[2], &offsetText = t[3], &sampleText = t[4];
    if (!NameStaysInside(name)) {
        return VEXA_CKSUM_ERR_MISMATCH;
    }
    char path[kPathSize];
    const int n = std::snprintf(path, sizeof(path), "%s/%s", szDir, name.c_str());
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof(path)) {
        return VEXA_CKSUM_ERR_MISMATCH;
    }
    struct stat st;
    // A link is examined itself, not its target, in agreement with the lstat() in
    // VEXAChecksumSampleSum.
    if (lstat(path, &st) < 0) {
        return VEXA_CKSUM_ERR_STAT;
    }
    if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        // Such a file has to be listed with CRC 0 and size 0, and a block device, for example,
        // with the sample 2552.
        if (!WriteOutput(out, "0 0\n")) {
            return VEXA_CKSUM_ERR_OPEN;
        }
    } else if (S_ISLNK(st.st_mode)) {
        // A link whose target text has 12 characters is compared as "0 12"; listed with offset 20,
        // its position and therefore its sample are 8.
        if (!WriteOutput(out, "0 " + std::to_string(st.st_size) + "\n")) {
            return VEXA_CKSUM_ERR_OPEN;
        }
    } else if (!RunChecksumTool(path, out)) {
        return VEXA_CKSUM_ERR_TOOL;
    }

    // The totals take the offset as listed. The sample call below replaces its own copy, position,
    // with the place really read.
    totals.offset += ChecksumNumber(offsetText);
    long position = std::atol(offsetText.c_str());
    unsigned long sample = 0, size = 0;
    if (const int rc = VEXAChecksumSampleSum(path, &position, &sample, &size); rc != 0) {
        return rc;
    }
    if (ChecksumNumber(sampleText) != static_cast<uint32_t>(sample) ||
        ChecksumNumber(sizeText) != static_cast<uint32_t>(size)) {
        return VEXA_CKSUM_ERR_MISMATCH;
    }
    totals.sample += static_cast<uint32_t>(sample);
    // The size has already matched as a number; here its text has to match the output as well,
    // together with the CRC.
    if (const int rc = VEXAChecksumLineCompare(out.c_str(), crc.c_str(), sizeText.c_str()); rc != 0) {
        return rc;
    }
    totals.size += static_cast<uint32_t>(size);
    return 0;
}

} // namespace

// Returns 0 only if the list has at least one data line and every line read agrees; a nonzero
// fTotalsRequired also demands the totals line.
int VEXAChecksumListCheck(const char *szDir, int fTotalsRequired)
{
    if (szDir == nullptr || szDir[0] == '\0') {
        return VEXA_CKSUM_ERR_NO_DIR;
    }
    char listPath[kPathSize];
    const int n = std::snprintf(listPath, sizeof(listPath), "%s/%s", szDir, VEXA_CHECKSUM_LIST);
    // The buffer holds 255 characters and the terminator; a longer path is refused rather than
    // opened in cut form.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof(listPath)) {
        return VEXA_CKSUM_ERR_OPEN;
    }
    const vlibc::UniqueFile list(std::fopen(listPath, "re"));
    if (!list) {
        return VEXA_CKSUM_ERR_OPEN;
    }
    const vlibc::ScratchFile out("/tmp/cksum.XXXXXX");
    if (!out.Ok()) {
        return VEXA_CKSUM_ERR_OPEN;
    }

    ChecksumTotals totals;
    bool sawData = false, sawTotals = false;
    char line[kChecksumLineSize];
    while (std::fgets(line, sizeof(line), list.get()) != nullptr) {
        const std::string_view text(line);
        const std::size_t first = text.find_first_not_of(" \t");
        if (first != std::string_view::npos && text[first] == '#') {
            if (const int rc = CheckTotalsLine(std::string(text.substr(first + 1)), totals); rc != 0) {
                return rc;
            }
            sawTotals = true;
            // Nothing after the totals line is read, so data lines placed there would go
            // unchecked.
            break;
        }
        const std::vector<std::string> tokens = ChecksumDataTokens(text);
        // A blank line has no tokens and therefore fails the whole list.
        if (tokens.size() < 5) {
            return VEXA_CKSUM_ERR_MISMATCH;
        }
        if (const int rc = CheckDataLine(szDir, tokens, out, totals); rc != 0) {
            return rc;
        }
        sawData = true;
    }
    // A list with nothing but a totals line fails even if its numbers agree.
    if ((fTotalsRequired && !sawTotals) || !sawData) {
        return VEXA_CKSUM_ERR_MISMATCH;
    }
    return 0;
}

int VEXAChecksumVerify(const char *szDir)
{
    if (szDir == nullptr || szDir[0] == '\0') {
        return VEXA_CKSUM_ERR_NO_DIR;
    }
    // A totals line may be absent here, but one that is present still has to agree.
    return VEXAChecksumListCheck(szDir, 0);
}
