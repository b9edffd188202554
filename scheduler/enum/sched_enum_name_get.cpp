/*
 * Turns a value into its row's name, which points into the caller's list and is no copy; a miss
 * records an error and gives nullptr.
 */
#include "enum_int.h"
#include "vexa/sched_enum.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

const char *VEXASchedEnumNameGet(const VEXA_SCHED_ENUM *enum_list, int value)
{
    VLIBC_CHECK_ARG(((void *)0) != enum_list, nullptr);

    const VEXA_SCHED_ENUM *row = EnumFindValue(enum_list, value);
    if (!row) {
        VLIBC_ERR(VEXA_SCHED_ENUM_ERR_NOT_FOUND);
        return nullptr;
    }
    return row->name;
}
