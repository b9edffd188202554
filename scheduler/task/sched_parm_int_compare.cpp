// Orders of the parameter table's numbers, for sorting task lists.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexa/sched_task.h"
#include "vlibc/log.h"

namespace {

// Compared rather than subtracted: INT32_MIN minus 1 overflows, and an unsigned 0 minus 1 wraps to
// a large number. The copies make any alignment of the fields acceptable.
template <typename T> int Order(const void *p1, const void *p2)
{
    T a, b;
    std::memcpy(&a, p1, sizeof(a));
    std::memcpy(&b, p2, sizeof(b));
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

int VEXASchedParmIntCompare(const void *p1, const void *p2)
{
    VLIBC_CHECK_ARG(((void *)0) != p1, -1);
    VLIBC_CHECK_ARG(NULL != p2, -1);
    return Order<int32_t>(p1, p2);
}

// Kept apart from the signed order because 4294967295 must sort after 1, while the same bits read
// as signed are -1.
int VEXASchedParmUIntCompare(const void *p1, const void *p2)
{
    VLIBC_CHECK_ARG(((void *)0) != p1, -1);
    VLIBC_CHECK_ARG(NULL != p2, -1);
    return Order<uint32_t>(p1, p2);
}
