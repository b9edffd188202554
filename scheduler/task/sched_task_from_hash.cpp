// A task read from the string hash of its section in the task file, or
// from the section's own pairs: the same rows either way.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "enum/enum_int.h"
#include "task_int.h"
#include "vexa/sched_task.h"
#include "vlibc/base64.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

namespace scheduler::internal {

namespace {

// The rows' keys with their lengths, in row order.
const std::array<std::string_view, VEXA_SCHED_PARM_ROWS> &RowKeys()
{
    static const std::array<std::string_view, VEXA_SCHED_PARM_ROWS> keys = [] {
        std::array<std::string_view, VEXA_SCHED_PARM_ROWS> k;
        for (size_t i = 0; i < k.size(); ++i) {
            k[i] = parm_table[i].key;
        }
        return k;
    }();
    return keys;
}

} // namespace

int TaskRowsFrom(VEXA_SCHED_TASK *pTask, const char *const values[VEXA_SCHED_PARM_ROWS])
{
    for (int i = 0; parm_table[i].key; ++i) {
        const ParmRow &row = parm_table[i];
        if (!row.stored) {
            continue;
        }
        const char *value = values[i];
        if (!value) {
            if (row.required) {
                VLIBC_ERR(VEXA_SCHED_TASK_ERR_NOT_FOUND);
                VLIBC_LOG("Get hash value failed. key:[%s]. " VLIBC_ERR_SUFFIX, row.key, VLIBC_ERR_ARGS);
                return -1;
            }
            value = row.defaultValue;
        }
        void *field = ParmField(pTask, row);
        if (row.enumList) {
            // A name outside the list (a state of a later release, say)
            // leaves the field as it was.
            if (const VEXA_SCHED_ENUM *entry = EnumFindName(row.enumList, value)) {
                std::memcpy(field, &entry->value, sizeof(entry->value));
            }
        } else if (row.fnFromHashStr) {
            if (row.fnFromHashStr(value, field) < 0) {
                VLIBC_LOG("parm_table[%d].fnFromHashStr failed.", i);
                return -1;
            }
        } else {
            TextFieldSet(static_cast<char *>(field), row.size, value);
        }
    }
    return 0;
}

int TaskFromHashRows(VEXA_SCHED_TASK *pTask, const VLIBC_SZ_HASH *pHash)
{
    const char *values[VEXA_SCHED_PARM_ROWS] = {};
    for (int i = 0; parm_table[i].key; ++i) {
        if (parm_table[i].stored) {
            values[i] = VLIBCSzHashGetValue(pHash, parm_table[i].key);
        }
    }
    return TaskRowsFrom(pTask, values);
}

int TaskCommandDecode(VEXA_SCHED_TASK *pTask, std::string_view encoded)
{
    // The whole stored text is decoded, not only what fits the field: the
    // Base64 form of the longest command is a third longer than the command.
    char decoded[VEXA_SCHED_CMD_SIZE];
    int cbDecoded = VEXA_SCHED_CMD_SIZE - 1;
    if (!VEXAEncodingBase64Decode(encoded.data(), static_cast<int>(encoded.size()), decoded, &cbDecoded)) {
        VLIBC_ERR(VEXA_SCHED_TASK_ERR_BAD_FORMAT);
        VLIBC_LOG("Base64 decoding failed. [%s] " VLIBC_ERR_SUFFIX, std::string(encoded).c_str(), VLIBC_ERR_ARGS);
        return -1;
    }
    // The row loop left the encoded text in the field: none of it stays
    // behind the command. Only the bytes it wrote are cleared, not the
    // whole 16 KB field: what lies past them this load never wrote.
    const size_t written = strnlen(pTask->cmd, sizeof(pTask->cmd) - 1);
    std::memcpy(pTask->cmd, decoded, static_cast<size_t>(cbDecoded));
    if (written > static_cast<size_t>(cbDecoded)) {
        std::memset(pTask->cmd + cbDecoded, 0, written - static_cast<size_t>(cbDecoded));
    }
    pTask->cmd[cbDecoded] = '\0';
    return 0;
}

void TaskRowTexts::Clear()
{
    std::fill(std::begin(values_), std::end(values_), nullptr);
    pairs_ = 0;
}

void TaskRowTexts::Take(std::string_view key, std::string_view value)
{
    ++pairs_;
    const auto &keys = RowKeys();
    // The writer puts the keys of every section in the same order: the row
    // that followed the last one found is tried first.
    size_t row = next_[last_];
    if (row >= keys.size() || keys[row] != key) {
        row = static_cast<size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
        next_[last_] = row;
    }
    last_ = row < keys.size() ? row : keys.size();
    if (row >= keys.size() || !parm_table[row].stored) {
        return;
    }
    // A key written twice reads as its last value, as a hash keeps it.
    texts_[row].assign(value);
    values_[row] = texts_[row].c_str();
}

int TaskFromRowTexts(VEXA_SCHED_TASK *pTask, const TaskRowTexts &rows)
{
    if (TaskRowsFrom(pTask, rows.Values()) != 0) {
        return -1;
    }
    return TaskCommandDecode(pTask, rows.Values()[kCmdRow]);
}

} // namespace scheduler::internal

int VEXASchedTaskFromHash(VEXA_SCHED_TASK *pTask, const VLIBC_SZ_HASH *pHash)
{
    VLIBC_CHECK_ARG(((void *)0) != pHash, -1);
    VLIBC_CHECK_ARG(NULL != pTask, -1);

    if (TaskFromHashRows(pTask, pHash) != 0) {
        return -1;
    }
    return TaskCommandDecode(pTask, VLIBCSzHashGetValue(pHash, "cmd"));
}
