/*
 * Turns old backup settings into the pieces of the new configuration: task commands, JSON tokens,
 * JSON arrays and flag words. HashSet stores its text unchanged, so a caller hands it finished
 * JSON, while HashSetString and CopyStringIfPresent pass plain text through JsonStringToken first.
 * ListToJsonArray takes a converter for single items and joins their tokens in a heap buffer that
 * stays the caller's, also after a failure.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backup_int.h"
#include "step/step_int.h"
#include "vexa/migration_step.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"

namespace migration::internal {

// The name goes in unescaped, since the result has to match what the crontab already holds: a
// local task Daily gives /usr/vexa/bin/vexalocalbkp -a "Daily".
std::string BackupCrontabCommand(const BackupKind &kind, std::string_view name)
{
    std::string command = std::string(kind.tool) + " " + kind.option + " \"";
    command.append(name);
    return command + "\"";
}

std::string BackupTaskCommand(const BackupKind &kind, std::string_view name)
{
    return std::string(kind.tool) + " " + kind.option + " " + ShellWord(name);
}

bool JsonStringToken(const char *szText, std::string &token)
{
    if (!szText) {
        return false;
    }
    // Every character may double: the escaped text always fits.
    std::vector<char> escaped(2 * std::strlen(szText) + 1);
    if (EscapeQuoteString(szText, escaped.data(), static_cast<int>(escaped.size())) != 0) {
        MIGRATION_LOG("Not enough memory.");
        return false;
    }
    // A control character would end the token for a JSON reader; the old
    // files may hold a tab in a name or a folder.
    std::string text;
    for (const char *p = escaped.data(); *p; ++p) {
        // Unsigned, because a UTF-8 byte of 0x80 or more is negative where char is signed and
        // would pass for a control character.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof(code), "\\u%04x", c);
            text += code;
        } else {
            text += *p;
        }
    }
    vlibc::UniqueMalloc<char> buf;
    int cbBuf = 0;
    if (JsonStrQuote(text.c_str(), buf.ptr(), &cbBuf) != 0) {
        return false;
    }
    token = buf.get();
    return true;
}

// A list with no usable item gives "[]". After -1 the buffer may hold an unfinished array, and the
// caller still has to free it.
int ListToJsonArray(const char *szList, const char *szSep,
                    const std::function<int(const char *szItem, std::string &token)> &item, char **pszOut, int *pcbOut)
{
    if (!szList || !pszOut || !pcbOut) {
        return -1;
    }
    vlibc::OwnedList items(VLIBCSzListAlloc(1024));
    if (!items || VLIBCStrSep(szList, szSep, items.ptr()) < 0) {
        MIGRATION_LOG("Out of memory.");
        return -1;
    }
    // The array is written from the start of the buffer, which is made
    // here when the caller has none yet.
    if (!*pszOut || *pcbOut < 1024) {
        std::free(*pszOut);
        *pszOut = static_cast<char *>(std::calloc(1, 1024));
        if (!*pszOut) {
            *pcbOut = 0;
            MIGRATION_LOG("Out of memory.");
            return -1;
        }
        *pcbOut = 1024;
    }
    std::strcpy(*pszOut, "[");
    bool first = true;
    for (int i = 0; i < items->count; ++i) {
        const char *text = VLIBCSzListGet(items.get(), i);
        if (!*text) {
            continue;
        }
        std::string token;
        const int made = item(text, token);
        if (made < 0) {
            return -1;
        }
        if (made == 0) {
            continue;
        }
        // The comma goes in front of a token, and first is cleared only after an append, so items
        // left out at the start leave no stray comma.
        if (!first) {
            token.insert(0, ",");
        }
        if (VLIBCStrCat(pszOut, pcbOut, token.c_str()) != 0) {
            MIGRATION_LOG("VLIBCStrCat failed. [%s | %s]", *pszOut, token.c_str());
            return -1;
        }
        first = false;
    }
    if (VLIBCStrCat(pszOut, pcbOut, "]") != 0) {
        MIGRATION_LOG("VLIBCStrCat failed. [%s | %s]", *pszOut, "]");
        return -1;
    }
    return 0;
}

namespace {

// Only the exact text "0" counts: an absent key, an empty value or "00" is not zero.
bool IsZero(const char *value)
{
    return value && std::strcmp(value, "0") == 0;
}

} // namespace

const char *FlagOffWhenZero(const VLIBC_SZ_HASH *pSection, const char *szKey)
{
    return IsZero(VLIBCSzHashGetValue(pSection, szKey)) ? "false" : "true";
}

const char *FlagOnUnlessZero(const VLIBC_SZ_HASH *pSection, const char *szKey)
{
    const char *value = VLIBCSzHashGetValue(pSection, szKey);
    return !value || IsZero(value) ? "false" : "true";
}

const char *FlagDelete(const VLIBC_SZ_HASH *pSection, const char *szKey)
{
    const char *value = VLIBCSzHashGetValue(pSection, szKey);
    return !value || IsZero(value) ? "true" : "false";
}

const char *NonEmpty(const VLIBC_SZ_HASH *pSection, const char *szKey)
{
    const char *value = VLIBCSzHashGetValue(pSection, szKey);
    return value && *value ? value : nullptr;
}

bool HashSet(VLIBC_SZ_HASH **ppHash, const char *szKey, const std::string &value)
{
    return VLIBCSzHashSetValue(ppHash, szKey, value.c_str()) >= 0;
}

bool HashSetString(VLIBC_SZ_HASH **ppHash, const char *szKey, const char *szText)
{
    std::string token;
    return JsonStringToken(szText, token) && HashSet(ppHash, szKey, token);
}

// An absent key is a success with nothing set; an empty value is still copied, as an empty JSON
// string.
bool CopyStringIfPresent(const VLIBC_SZ_HASH *pSection, const char *szOld, VLIBC_SZ_HASH **ppHash, const char *szNew)
{
    const char *value = VLIBCSzHashGetValue(pSection, szOld);
    return !value || HashSetString(ppHash, szNew, value);
}

} // namespace migration::internal
