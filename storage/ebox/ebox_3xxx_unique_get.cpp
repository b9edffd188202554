// The model name of a 3xxx unit from the chip's "Unique".
#include <cstring>

#include "ebox_int.h"
#include "vexa/ebox.h"

namespace storage::internal {

// Shared by both chip families, each passing its own table. The answer is the matching row's name
// pointer, or EBOX_MODEL_UNKNOWN for a null handle, an unreadable key or a name without a row.
const char *EBoxUniqueName(EBOX_HANDLE *pHandle, const EBoxModelName *pTable)
{
    char unique[kEBoxKeyBytes];
    if (!pHandle || VEXAEBoxInfoKeyGet("Unique", pHandle->szInfoFile, unique, sizeof(unique)) != 1) {
        return EBOX_MODEL_UNKNOWN;
    }
    // The row with a null key ends the walk; a table without one would be read past its end.
    for (const EBoxModelName *row = pTable; row->unique; ++row) {
        // Whole strings are compared, so "QF632" does not match the "QF6" row, whatever the order.
        if (std::strcmp(row->unique, unique) == 0) {
            return row->name;
        }
    }
    return EBOX_MODEL_UNKNOWN;
}

} // namespace storage::internal

const char *VEXAEBox3xxxUniqueGet(EBOX_HANDLE *pHandle)
{
    // Compared exactly, in this order.
    static constexpr storage::internal::EBoxModelName kNames[] = {
        {"QF632", "Vexamark-QF632"},       {"QF6", "Vexamark-QF6"},
        {"QE732", "Vexamark-QE732"},       {"QE735", "Vexamark-QE735"},
        {"QE7", "Vexamark-QE7"},           {"QE3433", "Vexamark-QE3433"},
        {"QF3433rp", "Vexamark-QF3433rp"}, {"QF3433", "Vexamark-QF3433"},
        {"QE435", "Vexamark-QE435"},       {nullptr, nullptr},
    };
    return storage::internal::EBoxUniqueName(pHandle, kNames);
}
