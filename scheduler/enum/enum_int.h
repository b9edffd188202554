// What the enumeration family shares: the row lookups, without recording an
// error, for callers to whom a miss is no failure.
#pragma once

#include <cstring>

#include "vexa/sched_enum.h"

namespace scheduler::internal {

// The first row of the list with the value, or nullptr.
inline const VEXA_SCHED_ENUM *EnumFindValue(const VEXA_SCHED_ENUM *list, int value)
{
    for (; list->name; ++list) {
        if (list->value == value) {
            return list;
        }
    }
    return nullptr;
}

// The first row of the list whose name equals the text exactly, or nullptr.
inline const VEXA_SCHED_ENUM *EnumFindName(const VEXA_SCHED_ENUM *list, const char *name)
{
    for (; list->name; ++list) {
        if (std::strcmp(list->name, name) == 0) {
            return list;
        }
    }
    return nullptr;
}

} // namespace scheduler::internal
