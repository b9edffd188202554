// A task as the string hash that the task file stores: one value per stored
// attribute, each on one line.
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

namespace {

// The command in Base64: the value may hold line breaks and any byte, and
// still has to come back exactly as it was.
int EncodeCommand(VLIBC_SZ_HASH **ppHash)
{
    const char *value = VLIBCSzHashGetValue(*ppHash, "cmd");
    if (!value) {
        VLIBC_LOG("Failed to get cmd in hash");
        return -1;
    }
    const std::string cmd(value);
    const size_t encodedLen = (cmd.size() + 2) / 3 * 4;
    std::string encoded(encodedLen + 1, '\0');
    if (!VEXAEncodingBase64Encode(cmd.data(), static_cast<int>(cmd.size()), encoded.data(),
                                  static_cast<int>(encoded.size()), 0, 0) ||
        std::strlen(encoded.c_str()) != encodedLen) {
        VLIBC_ERR(VEXA_SCHED_TASK_ERR_BAD_FORMAT);
        VLIBC_LOG("Base64 encoding failed. [%s] " VLIBC_ERR_SUFFIX, cmd.c_str(), VLIBC_ERR_ARGS);
        return -1;
    }
    if (VLIBCSzHashSetValue(ppHash, "cmd", encoded.c_str()) < 0) {
        VLIBC_LOG("set hash failed. key:[cmd], val:[%s] " VLIBC_ERR_SUFFIX, encoded.c_str(), VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

} // namespace

int VEXASchedTaskToHash(VLIBC_SZ_HASH **ppHash, const VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(NULL != pTask, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppHash, -1);
    VLIBC_CHECK_ARG(((void *)0) != *ppHash, -1);

    VLIBCSzHashReset(*ppHash);
    for (int i = 0; parm_table[i].key; ++i) {
        const ParmRow &row = parm_table[i];
        if (!row.stored) {
            continue;
        }
        const void *field = ParmField(pTask, row);
        std::string value;
        if (row.enumList) {
            // A value without a name would be left out of the file, and the
            // task could then never be read back: refuse it here.
            int32_t number;
            std::memcpy(&number, field, sizeof(number));
            const VEXA_SCHED_ENUM *entry = EnumFindValue(row.enumList, number);
            if (!entry) {
                VLIBC_ERR(VEXA_SCHED_TASK_ERR_NOT_FOUND);
                VLIBC_LOG("parm_table[%d].ToHashStr failed.", i);
                return -1;
            }
            value = entry->name;
        } else if (row.fnToHashStr) {
            char buf[4095];
            if (row.fnToHashStr(field, buf, sizeof(buf)) < 0) {
                VLIBC_LOG("parm_table[%d].ToHashStr failed.", i);
                return -1;
            }
            value = buf;
        } else {
            const char *text = static_cast<const char *>(field);
            value.assign(text, strnlen(text, row.size));
        }
        // Every value on one line of a sectioned file: line feeds, and the
        // carriage returns that the section writer refuses, become spaces.
        // The command keeps them: it is stored in Base64, which has none.
        if (std::strcmp(row.key, "cmd") != 0) {
            for (char &c : value) {
                if (c == '\n' || c == '\r') {
                    c = ' ';
                }
            }
        }
        if (VLIBCSzHashSetValue(ppHash, row.key, value.c_str()) < 0) {
            VLIBC_LOG("Set hash value failed. key:[%s], val:[%s]. " VLIBC_ERR_SUFFIX, row.key, value.c_str(),
                      VLIBC_ERR_ARGS);
            return -1;
        }
    }
    if (EncodeCommand(ppHash) != 0) {
        return -1;
    }
    return 0;
}
