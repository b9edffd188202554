// What the lvm2 tools ("vgs", "pvs", "lvs") may print, also from broken
// metadata: every reader of their output, in process, with the input as
// each tool's answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lvm/lvm_int.h"
#include "vexa/lvm.h"

namespace {

// The input cut into lines as the tool runner hands a tool's output to its
// reader: at each line break, which is dropped; a last line without a break
// is kept unless empty.
std::vector<std::string> ToolLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
        lines.emplace_back(text.substr(start, nl - start));
    }
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace storage::internal;
    const std::vector<std::string> lines = ToolLines(std::string_view(reinterpret_cast<const char *>(data), size));
    LVM_PV_SB_LIST *pPvs = nullptr;
    if (LvmPvSbListParse(lines, &pPvs) >= 0) {
        VEXALvmPvSbListFree(pPvs);
    }
    // Each group's volume listings get the same answer.
    LVM_VG_SB_LIST *pVgs = nullptr;
    LvmVgSbListParse(
        lines,
        [&lines](const std::string &line, LVM_VG_SB *pVg) {
            if (LvmVgSbFieldsParse(line.c_str(), static_cast<int>(line.size() + 1), pVg) != 0) {
                return -1;
            }
            LvmVgPvNamesParse(lines, &pVg->pPvList);
            LvmVgLvListParse(pVg->path, lines, &pVg->pLvList);
            return 0;
        },
        &pVgs);
    VEXALvmVgSbListFree(pVgs);
    char buf[256] = "";
    LvmLvpathFind(lines, "/dev/md2", buf, sizeof(buf));
    LvmLvUuidParse(lines, buf, sizeof(buf));
    LvmLvUuidParse(lines, buf, 8);
    LVM_LV_INFO *pLvs = nullptr;
    LvmVgLvListParse("/dev/vg1", lines, &pLvs);
    VEXALvmLvInfoListFree(pLvs);
    // The first line alone, as the line parsers take it.
    const std::string line = lines.empty() ? std::string() : lines.front().substr(0, 512);
    LVM_VG_SB *pVg = VEXALvmVgSbAlloc();
    if (pVg) {
        LvmVgSbFieldsParse(line.c_str(), static_cast<int>(line.size() + 1), pVg);
        VEXALvmVgSbFree(pVg);
    }
    LVM_PV_SB pv{};
    VEXALvmPvParseLine(line.c_str(), &pv);
    return 0;
}
