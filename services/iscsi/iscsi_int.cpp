// The fields of a LUN backup task from its section.
#include "iscsi_int.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace services::internal {

namespace {

// The array's size N is deduced from the field, so a long value is cut and still terminated:
// "abcdef" in a field of 4 becomes "abc". An absent key leaves the field as it was.
template <size_t N> void Text(const VLIBC_SZ_HASH *pSection, const char *szKey, char (&field)[N])
{
    if (const char *value = VLIBCSzHashGetValue(pSection, szKey)) {
        snprintf(field, N, "%s", value);
    }
}

// A decimal integer as the file writes it; text that is none reads as 0,
// one out of range as the nearest bound.
long long Decimal(const char *szValue, long long low, long long high)
{
    errno = 0;
    const long long value = strtoll(szValue, nullptr, 10);
    // For an int field "3000000000" becomes 2147483647. strtoll itself stops at the bounds of long
    // long, so wider values are held there too.
    return value < low ? low : value > high ? high : value;
}

void Int(const VLIBC_SZ_HASH *pSection, const char *szKey, int *pField)
{
    if (const char *value = VLIBCSzHashGetValue(pSection, szKey)) {
        *pField = static_cast<int>(Decimal(value, INT_MIN, INT_MAX));
    }
}

// The match is exact and case-sensitive: "Network" gives VEXA_LUNBKP_DEST_NONE, as an absent key
// does.
int DestType(const char *szValue)
{
    if (!szValue) {
        return VEXA_LUNBKP_DEST_NONE;
    }
    if (strcmp(szValue, "network") == 0) {
        return VEXA_LUNBKP_DEST_NETWORK;
    }
    if (strcmp(szValue, "internal") == 0) {
        return VEXA_LUNBKP_DEST_INTERNAL;
    }
    if (strcmp(szValue, "external") == 0) {
        return VEXA_LUNBKP_DEST_EXTERNAL;
    }
    return VEXA_LUNBKP_DEST_NONE;
}

} // namespace

// Does not clear the record first, so fields whose keys are absent keep what the caller put there.
void IscsiLunbkpTaskFill(const VLIBC_SZ_HASH *pSection, VEXA_LUNBKP_TASK *pTask)
{
    Text(pSection, "lunname", pTask->lunname);
    Text(pSection, "full_path", pTask->full_path);
    Text(pSection, "backup_user", pTask->backup_user);
    Text(pSection, "last_bkp_time", pTask->last_bkp_time);
    Text(pSection, "bkp_server", pTask->bkp_server);
    Text(pSection, "bkp_ip", pTask->bkp_ip);
    Text(pSection, "server_passwd", pTask->server_passwd);
    Int(pSection, "last_bkp_result", &pTask->last_bkp_result);
    Int(pSection, "stage", &pTask->stage);
    pTask->dest_type = DestType(VLIBCSzHashGetValue(pSection, "dest_type"));
    // Read apart from the Int fields because the size may exceed an int: "5000000000" is kept in
    // full here.
    if (const char *value = VLIBCSzHashGetValue(pSection, "lunsize")) {
        pTask->lunsize = Decimal(value, LLONG_MIN, LLONG_MAX);
    }
    Int(pSection, "schedule_id", &pTask->schedule_id);
}

} // namespace services::internal
