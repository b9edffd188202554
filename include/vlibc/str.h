// String utilities shared by every library: trimming, splitting into string
// lists, replacement, printf into growable heap buffers, appending, ASCII
// lower-casing, the colon escapes of the account files, backslash escaping
// and the line-break test. A growable buffer is a heap block and its byte
// count, both owned by the caller; functions that may grow one take the
// addresses of both.
#pragma once

#include <stdarg.h>
#include <stddef.h>

#include <string_view>

#include "vlibc/list.h"

#define VLIBC_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))

extern "C" {

// Trims TAB, LF, CR and SPACE from both ends and then one pair of enclosing
// double quotes. With szDst NULL (or the text itself) the text is trimmed in
// place and cbDst is not used; otherwise the result and its NUL must fit in
// cbDst bytes (else VLIBC_ERR_BUFFER_TOO_SMALL, -1, and the destination gets the empty text).
// Length of the trimmed text, or -1.
int VLIBCStrTrimSpace(char *szText, char *szDst, int cbDst);

// Fields cut at any delimiter character, pushed in order: VLIBCStrSep keeps
// empty fields, VLIBCStrTok skips them. Number pushed, or -1.
int VLIBCStrSep(const char *szText, const char *szDelim, VLIBC_SZ_LIST **ppList);
int VLIBCStrTok(const char *szText, const char *szDelim, VLIBC_SZ_LIST **ppList);
// Next non-empty field at the cursor (cut in place), or NULL.
char *VLIBCStrSepToken(char **pszCursor, const char *szDelim);
// Pushes the trimmed key and the trimmed value of "key=value": 0 or -1.
int VLIBCStrSepPair(const char *szText, VLIBC_SZ_LIST **ppList);

// Replaces the first occurrence of the pattern, into szDst or (NULL) in the
// text itself; cbDst is the capacity of whichever is written. 1 replaced,
// 0 no occurrence, -1 (VLIBC_ERR_BAD_ARGUMENT, VLIBC_ERR_BUFFER_TOO_SMALL).
int VLIBCStrReplace(char *szText, const char *szPattern, const char *szReplace, char *szDst, int cbDst);
int VLIBCStrRemove(char *szText, const char *szPattern, char *szDst, int cbDst);

// A new heap string with the formatted text, or NULL. Release with
// VLIBCStrFree.
char *VLIBCStrGet(const char *format, ...) VLIBC_PRINTF_FORMAT(1, 2);
// Formats into the heap buffer szBuf of *pcbAlloc bytes (a fresh one when
// NULL), growing it as needed; the buffer to use from now on, or NULL.
char *VLIBCStrSet(char *szBuf, size_t *pcbAlloc, int *pcchLen, const char *format, ...) VLIBC_PRINTF_FORMAT(4, 5);
// One formatting pass: 0 done, 1 buffer grown (call again with the same
// arguments), -1 failed (a buffer it freed is left NULL).
int VLIBCStrVFormat(char **pszNew, size_t *pcbAlloc, int *pcchLen, const char *format, va_list args)
    VLIBC_PRINTF_FORMAT(4, 0);
void VLIBCStrFree(char *sz);

// Appends the text to the heap buffer *pszBuf of *pcbBuf bytes, creating or
// growing it: 0 or -1.
int VLIBCStrCat(char **pszBuf, int *pcbBuf, const char *szText);

// ASCII lower-casing in place (szDst NULL) or into szDst of cbDst bytes; the
// lower-cased text, or NULL. The second argument is not used.
char *VLIBCStrCaseLower(char *szText, int unused, char *szDst, int cbDst);

// Undoes the colon escapes of the account files (";," for ":", ";;" for
// ";"); any other ";" ends the text. Decoded length, or -1.
int VLIBCStrDecodeColon(const char *szSrc, char *szDst, int cbDst);

// Every character preceded by a backslash; 0, or -1 when the destination
// (which needs 2 x length + 1 bytes) is too small: the output is then cut,
// still terminated.
int VLIBCStrBackslashEscape(const char *szSrc, char *szDst, int cbDst);

// Makes *ppData hold at least cbNeed bytes (a NULL buffer is allocated
// zeroed, a smaller one reallocated to exactly cbNeed): 0 or -1.
int VLIBCCheckAndRealloc(void **ppData, size_t *pcbAlloc, size_t cbNeed);
// realloc that frees the old block when it fails; size 0 frees and gives NULL.
void *VLIBCReallocOrFree(void *pData, size_t cbNew);
}

namespace vlibc {

// Whether the text holds a line feed or a carriage return: two searches of
// a byte each, which for texts of many bytes cost less than a look at each
// byte for either of the two.
bool HasLineBreak(std::string_view text);

// The text without the blanks at its two ends: by default spaces, tabs,
// carriage returns and line feeds (nothing left of a text of blanks alone);
// no quote is taken off, unlike TrimQuoted. A view into the same bytes.
// Defined here, so that the simulated kernel's models below core read
// their files with the same rule.
inline std::string_view TrimBlank(std::string_view text, std::string_view blanks = " \t\r\n")
{
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        // Empty, and still a view into the text (as every result is), which
        // a copy of its no bytes may be handed.
        return text.substr(text.size());
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The trim of keys and values read from configuration files, which
// VLIBCStrTrimSpace makes in place: TAB, LF, CR and SPACE off both ends,
// then one pair of enclosing double quotes. A view into the same bytes.
inline std::string_view TrimQuoted(std::string_view text)
{
    text = TrimBlank(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

} // namespace vlibc
