// A task read from the string hash of its section in the task file.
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

int TaskFromHashRows(VEXA_SCHED_TASK *pTask, const VLIBC_SZ_HASH *pHash)
{
    for (int i = 0; parm_table[i].key; ++i) {
        const ParmRow &row = parm_table[i];
        if (!row.stored) {
            continue;
        }
        const char *value = VLIBCSzHashGetValue(pHash, row.key);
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

} // namespace scheduler::internal

int VEXASchedTaskFromHash(VEXA_SCHED_TASK *pTask, const VLIBC_SZ_HASH *pHash)
{
    VLIBC_CHECK_ARG(((void *)0) != pHash, -1);
    VLIBC_CHECK_ARG(NULL != pTask, -1);

    if (TaskFromHashRows(pTask, pHash) != 0) {
        return -1;
    }
    // The whole stored text is decoded, not only what fits the field: the
    // Base64 form of the longest command is a third longer than the command.
    const std::string encoded = VLIBCSzHashGetValue(pHash, "cmd");
    char decoded[VEXA_SCHED_CMD_SIZE];
    int cbDecoded = VEXA_SCHED_CMD_SIZE - 1;
    if (!VEXAEncodingBase64Decode(encoded.data(), static_cast<int>(encoded.size()), decoded, &cbDecoded)) {
        VLIBC_ERR(VEXA_SCHED_TASK_ERR_BAD_FORMAT);
        VLIBC_LOG("Base64 decoding failed. [%s] " VLIBC_ERR_SUFFIX, encoded.c_str(), VLIBC_ERR_ARGS);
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
