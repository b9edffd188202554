/*
 * Turns a name into the value of the first row that matches it exactly. A miss records an error
 * and gives -1, the same result as a row holding -1.
 */
#include <cstddef>

#include "enum_int.h"
#include "vexa/sched_enum.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

int VEXASchedEnumValueGet(const VEXA_SCHED_ENUM *enum_list, const char *szName)
{
    VLIBC_CHECK_ARG(((void *)0) != enum_list, -1);
    VLIBC_CHECK_ARG(NULL != szName, -1);

    const VEXA_SCHED_ENUM *row = EnumFindName(enum_list, szName);
    if (!row) {
        VLIBC_ERR(VEXA_SCHED_ENUM_ERR_NOT_FOUND);
        return -1;
    }
    return row->value;
}
