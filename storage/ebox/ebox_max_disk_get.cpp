// The model table: disks per chip and fans of every expansion-unit model.
#include <cstring>

#include "ebox_int.h"
#include "vexa/ebox.h"

namespace storage::internal {

namespace {

// Names as UniqueGet answers them; the last row has no name.
constexpr EBoxModel kModels[] = {
    {"Vexamark-QE7", 5, 1},   {"Vexamark-QE732", 5, 1},  {"Vexamark-QE735", 5, 2},
    {"Vexamark-QE435", 2, 1}, {"Vexamark-QE3433", 3, 4}, {"Vexamark-QF6", 4, 1},
    {"Vexamark-QF632", 4, 1}, {"Vexamark-QF3433", 3, 4}, {"Vexamark-QF3433rp", 3, 4},
    {"Vexamark-QF635", 4, 3}, {"Vexamark-QF3436", 3, 4}, {"Vexamark-QF3436rp", 3, 4},
    {nullptr, 0, 0},
};

// The chip's model, or NULL for a chip that cannot say or is in
// error-handling mode (whose answers are not the model's).
const EBoxModel *ChipModel(EBOX_HANDLE *pHandle)
{
    if (!pHandle || !pHandle->UniqueGet || EBoxErrorMode(pHandle) != 0) {
        return nullptr;
    }
    return EBoxModelFind(pHandle->UniqueGet(pHandle));
}

} // namespace

const EBoxModel *EBoxModelFind(const char *szName)
{
    for (const EBoxModel *model = kModels; szName && model->name; ++model) {
        if (std::strcmp(model->name, szName) == 0) {
            return model;
        }
    }
    return nullptr;
}

} // namespace storage::internal

int VEXAEBoxMaxDiskGet(EBOX_HANDLE *pHandle)
{
    const storage::internal::EBoxModel *model = storage::internal::ChipModel(pHandle);
    return model ? model->disks : -1;
}

int VEXAEBoxMaxFanGet(EBOX_HANDLE *pHandle)
{
    const storage::internal::EBoxModel *model = storage::internal::ChipModel(pHandle);
    return model ? model->fans : -1;
}
