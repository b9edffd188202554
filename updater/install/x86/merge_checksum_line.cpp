// A repair run of the installed build replaces one image's line of the
// installed checksum list, keeping the list verifiable.
#include <unistd.h>

#include <cstdio>

#include "checksum/checksum_int.h"
#include "install/install_int.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

using namespace updater::internal;

namespace {

// The sums the totals line gives for the data lines: their own size, offset
// and sample tokens, which are what the verification finds for files that
// match them. False when a line lacks them: such a list fails the
// verification at that line whatever its totals, and the boot partition's
// verification does not require the totals line, so it is left out then.
bool SumDataLines(const std::vector<std::string> &lines, ChecksumTotals *pTotals)
{
    for (const std::string &text : lines) {
        const std::vector<std::string> t = ChecksumDataTokens(text);
        if (t.size() < 5) {
            return false;
        }
        pTotals->size += ChecksumNumber(t[1]);
        pTotals->offset += ChecksumNumber(t[3]);
        pTotals->sample += ChecksumNumber(t[4]);
    }
    return true;
}

} // namespace

int UPDTMergeChecksumLine(const char *szNewList, const char *szInstalledList, const char *szName)
{
    if (!szNewList || !szInstalledList || !szName) {
        VLIBC_LOG("Bad parameter");
        return -1;
    }
    std::vector<std::string> found;
    if (!ChecksumLinesOf(szNewList, szName, &found)) {
        VLIBC_LOG("Failed to open %s [%m]", szNewList);
        return -1;
    }
    if (found.empty()) {
        VLIBC_LOG("Pattern [%s] doesn't present in [%s]", szName, szNewList);
        return -1;
    }

    const vlibc::UniqueFile installed(std::fopen(szInstalledList, "re"));
    if (!installed) {
        VLIBC_LOG("Failed to open %s [%m]", szInstalledList);
        return -1;
    }
    // The other images' lines stay as they are, in their order; the new
    // line follows them. A totals line closes the list: the verification
    // stops there and compares it with the sums of the lines before it, so
    // the new line goes before it and the sums are written again.
    std::vector<std::string> kept;
    std::vector<std::string> afterTotals;
    bool hadTotals = false;
    char line[kChecksumLineSize];
    while (std::fgets(line, sizeof(line), installed.get())) {
        std::string text(line);
        // A line that starts with a NUL byte reads as empty: no image's
        // line, and nothing of it to keep.
        if (text.empty()) {
            continue;
        }
        if (text.back() != '\n') {
            text += '\n';
        }
        if (IsLineOf(line, szName)) {
            continue;
        }
        if (hadTotals) {
            afterTotals.push_back(text);
        } else if (IsChecksumTotalsLine(text)) {
            hadTotals = true;
        } else {
            kept.push_back(text);
        }
    }
    kept.push_back(found.front());
    ChecksumTotals totals;
    if (hadTotals && SumDataLines(kept, &totals)) {
        kept.push_back(ChecksumTotalsLine(totals));
    }
    kept.insert(kept.end(), afterTotals.begin(), afterTotals.end());

    vlibc::ScratchFile scratch(std::string(szInstalledList) + ".tmp.XXXXXX");
    if (!scratch.Ok() || !WriteLines(scratch, kept)) {
        VLIBC_LOG("Failed to open %s [%m]", scratch.Path().c_str());
        return -1;
    }
    // The step runs /bin/mv -f itself; the log line names the command.
    const int ret = VLIBCExec("/bin/mv", "-f", scratch.Path().c_str(), szInstalledList, nullptr);
    if (ret != 0) {
        VLIBC_LOG("Cmd [%s] fail, ret = %d", ("/bin/mv -f " + scratch.Path() + " " + szInstalledList).c_str(), ret);
        return -1;
    }
    return 0;
}
