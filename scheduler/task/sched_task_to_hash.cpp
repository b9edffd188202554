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
// still has to come back exactly as it was. It is the command as the row
// loop set it, the field's text.
int EncodeCommand(VLIBC_SZ_HASH **ppHash, std::string_view cmd)
{
    const size_t encodedLen = (cmd.size() + 2) / 3 * 4;
    std::string encoded(encodedLen + 1, '\0');
    if (!VEXAEncodingBase64Encode(cmd.data(), static_cast<int>(cmd.size()), encoded.data(),
                                  static_cast<int>(encoded.size()), 0, 0) ||
        std::strlen(encoded.c_str()) != encodedLen) {
        VLIBC_ERR(VEXA_SCHED_TASK_ERR_BAD_FORMAT);
        VLIBC_LOG("Base64 encoding failed. [%s] " VLIBC_ERR_SUFFIX, std::string(cmd).c_str(), VLIBC_ERR_ARGS);
        return -1;
    }
    encoded.resize(encodedLen);
    if (vlibc::HashSetValue(ppHash, "cmd", encoded) < 0) {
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
    std::string spaced;
    for (int i = 0; parm_table[i].key; ++i) {
        const ParmRow &row = parm_table[i];
        if (!row.stored) {
            continue;
        }
        const void *field = ParmField(pTask, row);
        char buf[4095];
        std::string_view value;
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
            if (row.fnToHashStr(field, buf, sizeof(buf)) < 0) {
                VLIBC_LOG("parm_table[%d].ToHashStr failed.", i);
                return -1;
            }
            value = buf;
        } else {
            const char *text = static_cast<const char *>(field);
            value = std::string_view(text, strnlen(text, row.size));
        }
        // Every value on one line of a sectioned file: line feeds, and the
        // carriage returns that the section writer refuses, become spaces.
        // The command keeps them: it is stored in Base64, which has none.
        if (static_cast<size_t>(i) != kCmdRow && value.find_first_of("\n\r") != std::string_view::npos) {
            spaced.assign(value);
            for (char &c : spaced) {
                if (c == '\n' || c == '\r') {
                    c = ' ';
                }
            }
            value = spaced;
        }
        if (vlibc::HashSetValue(ppHash, row.key, value) < 0) {
            VLIBC_LOG("Set hash value failed. key:[%s], val:[%s]. " VLIBC_ERR_SUFFIX, row.key,
                      std::string(value).c_str(), VLIBC_ERR_ARGS);
            return -1;
        }
    }
    return EncodeCommand(ppHash, std::string_view(pTask->cmd, strnlen(pTask->cmd, sizeof(pTask->cmd))));
}
