// A task as the string hash that the task file stores: one value per stored
// attribute, each on one line; and the section of the task file made from
// the same texts without the hash.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "enum/enum_int.h"
#include "task_int.h"
#include "vexa/sched_task.h"
#include "vlibc/base64.h"
#include "vlibc/log.h"
#include "vlibc/str.h"

using namespace scheduler::internal;

namespace scheduler::internal {

int TaskStoredTexts::Make(const VEXA_SCHED_TASK *pTask)
{
    for (int i = 0; parm_table[i].key; ++i) {
        const ParmRow &row = parm_table[i];
        values_[i] = {};
        if (!row.stored) {
            continue;
        }
        const void *field = ParmField(pTask, row);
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
            if (row.fnToHashStr(field, numbers_[i], sizeof(numbers_[i])) < 0) {
                VLIBC_LOG("parm_table[%d].ToHashStr failed.", i);
                return -1;
            }
            value = numbers_[i];
        } else {
            const char *text = static_cast<const char *>(field);
            value = std::string_view(text, strnlen(text, row.size));
        }
        // Every value on one line of a sectioned file: line feeds, and the
        // carriage returns that the section writer refuses, become spaces.
        // The command keeps them: it is stored in Base64, which has none.
        if (static_cast<size_t>(i) != kCmdRow && vlibc::HasLineBreak(value)) {
            spaced_[i].assign(value);
            for (char &c : spaced_[i]) {
                if (c == '\n' || c == '\r') {
                    c = ' ';
                }
            }
            value = spaced_[i];
        }
        values_[i] = value;
    }
    // The command in Base64: the value may hold line breaks and any byte,
    // and still has to come back exactly as it was.
    const std::string_view cmd = values_[kCmdRow];
    const size_t encodedLen = (cmd.size() + 2) / 3 * 4;
    encoded_.assign(encodedLen + 1, '\0');
    if (!VEXAEncodingBase64Encode(cmd.data(), static_cast<int>(cmd.size()), encoded_.data(),
                                  static_cast<int>(encoded_.size()), 0, 0) ||
        std::strlen(encoded_.c_str()) != encodedLen) {
        VLIBC_ERR(VEXA_SCHED_TASK_ERR_BAD_FORMAT);
        VLIBC_LOG("Base64 encoding failed. [%s] " VLIBC_ERR_SUFFIX, std::string(cmd).c_str(), VLIBC_ERR_ARGS);
        return -1;
    }
    encoded_.resize(encodedLen);
    return 0;
}

int TaskSectionText(const VEXA_SCHED_TASK *pTask, std::string_view section, std::string *pText)
{
    TaskStoredTexts texts;
    if (texts.Make(pTask) != 0) {
        return -1;
    }
    // The order of the lines is the order of a new hash of kTaskHashArea
    // that VEXASchedTaskToHash fills: each stored row in turn, then the
    // command again in Base64.
    static const struct Keys {
        std::vector<std::string_view> keys;
        std::vector<size_t> rows;
        size_t cmd = 0;
        std::unique_ptr<vlibc::TableOrder> order;
        Keys()
        {
            for (int i = 0; parm_table[i].key; ++i) {
                if (parm_table[i].stored) {
                    cmd = static_cast<size_t>(i) == kCmdRow ? keys.size() : cmd;
                    keys.push_back(parm_table[i].key);
                    rows.push_back(static_cast<size_t>(i));
                }
            }
            order = std::make_unique<vlibc::TableOrder>(keys);
        }
    } k;
    vlibc::TableSet sets[VEXA_SCHED_PARM_ROWS + 1];
    size_t n = 0;
    for (size_t key = 0; key < k.keys.size(); ++key) {
        sets[n++] = {key, texts.Value(k.rows[key]).size()};
    }
    sets[n++] = {k.cmd, texts.Encoded().size()};
    std::vector<size_t> order;
    if (!k.order->Order(kTaskHashArea, std::span(sets, n), &order)) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Made in room of its exact size: the text is kept as the section's
    // piece of the task file in memory, and a file of many tasks holds one
    // such piece for each task it writes.
    const auto value = [&](size_t key) { return key == k.cmd ? texts.Encoded() : texts.Value(k.rows[key]); };
    size_t size = section.size() + 3;
    for (const size_t key : order) {
        size += k.keys[key].size() + value(key).size() + 2;
    }
    std::string &text = *pText;
    text.clear();
    text.reserve(size);
    text.append("[").append(section).append("]\n");
    for (const size_t key : order) {
        text.append(k.keys[key]).append("=").append(value(key)).append("\n");
    }
    return 0;
}

} // namespace scheduler::internal

int VEXASchedTaskToHash(VLIBC_SZ_HASH **ppHash, const VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(NULL != pTask, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppHash, -1);
    VLIBC_CHECK_ARG(((void *)0) != *ppHash, -1);

    VLIBCSzHashReset(*ppHash);
    TaskStoredTexts texts;
    if (texts.Make(pTask) != 0) {
        return -1;
    }
    for (int i = 0; parm_table[i].key; ++i) {
        const ParmRow &row = parm_table[i];
        if (!row.stored) {
            continue;
        }
        const std::string_view value = texts.Value(static_cast<size_t>(i));
        if (vlibc::HashSetValue(ppHash, row.key, value) < 0) {
            VLIBC_LOG("Set hash value failed. key:[%s], val:[%s]. " VLIBC_ERR_SUFFIX, row.key,
                      std::string(value).c_str(), VLIBC_ERR_ARGS);
            return -1;
        }
    }
    if (vlibc::HashSetValue(ppHash, "cmd", texts.Encoded()) < 0) {
        VLIBC_LOG("set hash failed. key:[cmd], val:[%s] " VLIBC_ERR_SUFFIX, std::string(texts.Encoded()).c_str(),
                  VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
