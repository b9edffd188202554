// The interface counters of "/proc/net/dev", sorted by name.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "net_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace services::internal {

namespace {

// A line of the kernel's table is far shorter.
constexpr int kLineBytes = 512;

// One line into the buffer; the rest of a longer line is passed over, so
// that its tail is never read as a row of its own.
bool ReadLine(FILE *fp, char *line, int cbLine)
{
    if (!fgets(line, cbLine, fp)) {
        return false;
    }
    if (!strchr(line, '\n')) {
        for (int c = fgetc(fp); c != EOF && c != '\n'; c = fgetc(fp)) {
        }
    }
    return true;
}

} // namespace

int NetStatParse(FILE *fp, VEXA_NET_STAT *pStat, int nItem)
{
    char line[kLineBytes];
    for (int header = 0; header < 2; ++header) {
        if (!ReadLine(fp, line, sizeof(line))) {
            return ferror(fp) ? -1 : 0;
        }
    }
    int rows = 0;
    while (rows < nItem && ReadLine(fp, line, sizeof(line))) {
        char *colon = strchr(line, ':');
        if (!colon) {
            continue;
        }
        *colon = '\0';
        std::string_view name(line);
        name.remove_prefix(std::min(name.find_first_not_of(" \t"), name.size()));
        // Monitor-mode companions of wireless interfaces carry no traffic of
        // their own; a name longer than an interface name is no interface.
        if (name.empty() || name.find("mon.") != std::string_view::npos || name.size() >= sizeof(pStat[rows].name)) {
            continue;
        }
        VEXA_NET_STAT &row = pStat[rows];
        memset(&row, 0, sizeof(row));
        memcpy(row.name, name.data(), name.size());
        sscanf(colon + 1, "%lld %lld %*s %*s %*s %*s %*s %*s %lld %lld", &row.rx_bytes, &row.rx_packets, &row.tx_bytes,
               &row.tx_packets);
        row.valid = 1;
        ++rows;
    }
    return ferror(fp) ? -1 : rows;
}

} // namespace services::internal

int NetStatCompareName(const void *pLeft, const void *pRight)
{
    return strcmp(static_cast<const VEXA_NET_STAT *>(pLeft)->name, static_cast<const VEXA_NET_STAT *>(pRight)->name);
}

int VLIBNetStatGetAll(VEXA_NET_STAT *pStat, int nItem)
{
    VLIBC_CHECK_ARG(((void *)0) != pStat, -1);
    VLIBC_CHECK_ARG(1 <= nItem, -1);

    vlibc::UniqueFile in(fopen(services::internal::kNetProcDev, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    const int rows = services::internal::NetStatParse(in.get(), pStat, nItem);
    if (rows < 0) {
        VLIBC_ERR(VEXA_ERR_NET_STAT_READ);
        return -1;
    }
    qsort(pStat, static_cast<size_t>(rows), sizeof(*pStat), NetStatCompareName);
    return rows;
}
