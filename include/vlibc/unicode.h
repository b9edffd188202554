// Case mapping, caseless comparison and code-point counting of UTF-8 names
// (user, group and share names), through ICU; the checks of text that goes
// into JSON and XML documents.
#pragma once

struct UCollator;

extern "C" {

// -1, 0 or 1 as the process collation orders upper(a) against upper(b);
// -2 when either text is NULL (VLIBC_ERR_BAD_ARGUMENT) or cannot be converted (VLIBC_ERR_CHILD,
// VLIBC_ERR_OUT_OF_MEMORY), or when there is no collator (VLIBC_ERR_OPEN).
int VLIBCUnicodeUTF8StrCaseCmp(const char *szA, const char *szB);

// Byte length of the upper-cased UTF-8 text, -1 on failure. With a positive
// capacity the text is written when it fits with its NUL, else the empty
// text: a caller detects the cut by comparing the result with its capacity.
// A capacity of 0 measures only.
int VLIBCUnicodeUTF8StrUpper(const char *szSrc, char *szDst, int cbDst);

// Number of code points (a surrogate pair counts once); -1 on failure.
int VLIBCUnicodeUTF8StrCountChar(const char *szSrc);

// Upper-cases a NUL-terminated UTF-16 text into the heap buffer *ppDst of
// cchDst code units, reallocating it when the result does not fit. Length in
// code units, or -1.
int VLIBCUnicodeUTF16StrUpper(const char16_t *pSrc, char16_t **ppDst, int cchDst);

// The process collator, opened on the first call and kept; NULL (VLIBC_ERR_OPEN).
UCollator *VLIBCUnicodeOpenCollator(void);

// 1 and the process locale name in *pszLocale, -1 (VLIBC_ERR_NOT_FOUND) when the name
// is not a supported one. A non-NULL first argument forces the check again.
int VLIBCUnicodeGetLocale(const char *szRecheck, const char **pszLocale);
}

namespace vlibc {

// Whether the text is well-formed UTF-8 (shortest forms only, no
// surrogates, nothing above U+10FFFF), as JSON and XML documents must be.
// False for NULL.
bool Utf8Valid(const char *szText);

// Whether it is, and every character is one an XML 1.0 document can carry:
// tab, line feed, carriage return, and from U+0020 on all but U+FFFE and
// U+FFFF. False for NULL.
bool Utf8XmlText(const char *szText);

} // namespace vlibc
