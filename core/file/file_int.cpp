// The helpers of file_int.h.
#include "file_int.h"

#include "hash/hash_int.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vlibc/file.h"
#include "vlibc/section.h"

namespace core::internal {

// The views in the result point into the line, so they last no longer than its text. For
// "==a=b=c\n" start is 2 and eq is 3, which gives rawKey "==a", key "a" and value "b=c".
KeyLine ParseKeyLine(std::string_view line)
{
    KeyLine parsed;
    std::string_view text = LineText(line);
    size_t start = text.find_first_not_of('=');
    // A line of nothing but '=' ends up with an empty key and hasEquals false. Without this step
    // substr would be given npos and throw.
    if (start == std::string_view::npos) {
        start = text.size();
    }
    size_t eq = text.find('=', start);
    if (eq == std::string_view::npos) {
        parsed.rawKey = text;
        parsed.key = vlibc::TrimQuoted(text.substr(start));
        return parsed;
    }
    parsed.rawKey = text.substr(0, eq);
    parsed.key = vlibc::TrimQuoted(text.substr(start, eq - start));
    parsed.hasEquals = true;
    std::string_view rest = text.substr(eq + 1);
    // Taken before trimming, so "k= " has a value, though an empty one, while "k=" has none.
    parsed.hasValue = !rest.empty();
    parsed.value = vlibc::TrimQuoted(rest);
    return parsed;
}

OpenResult OpenExisting(const char *path, const char *mode, vlibc::UniqueFile &out)
{
    // Close-on-exec: no program started while the file is open inherits it.
    const std::string modeCloexec = std::string(mode) + "e";
    FILE *f = fopen(path, modeCloexec.c_str());
    if (f) {
        out.reset(f);
        return OpenResult::Opened;
    }
    // errno must be read before any other call can change it.
    return errno == ENOENT ? OpenResult::Missing : OpenResult::Failed;
}

bool TextIsStorable(const char *text)
{
    return strpbrk(text, "\r\n") == nullptr;
}

bool SectionNameIsStorable(const char *name)
{
    return strpbrk(name, "\r\n") == nullptr;
}

bool KeyIsStorable(const char *key)
{
    const std::string_view text(key);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // The empty test comes first because front() and back() need at least one character.
    return !text.empty() && TextIsStorable(key) && text.find('=') == std::string_view::npos && !blank(text.front()) &&
           !blank(text.back());
}

bool PairKeyIsStorable(const char *key)
{
    // A key that trimming would change cannot be read back as written: "a" in double quotes would
    // come back without them.
    return KeyIsStorable(key) && !IsCommentLine(key) && vlibc::TrimQuoted(key) == key;
}

bool HashKeysAreStorable(const VLIBC_SZ_HASH *hash)
{
    // A null hash is refused here, so a caller that allows one has to test for it first, as
    // VLIBCFileModifySection does.
    if (!hash) {
        return false;
    }
    for (int slot = 0; slot < hash->slotCount; ++slot) {
        if (SlotUsed(hash, slot) && !KeyIsStorable(Text(hash, hash->slots[slot].key))) {
            return false;
        }
    }
    return true;
}

int ReadSection(const char *file, const char *section, vlibc::OwnedHash &hash, Where where)
{
    hash.reset(VLIBCSzHashAlloc(1024));
    if (!hash) {
        return -1;
    }
    int pairs = VLIBCFileGetSection(file, section, hash.ptr());
    // An absent section and one without pairs both come back as 0 and cannot be told apart. A
    // negative count is passed on below as it is, with no further error recorded.
    if (pairs == 0) {
        RecordError(VLIBC_ERR_SECTION_NOT_FOUND, where);
        return -1;
    }
    return pairs;
}

bool HashIsStorable(const VLIBC_SZ_HASH *hash)
{
    if (!hash) {
        return false;
    }
    for (int slot = 0; slot < hash->slotCount; ++slot) {
        // Looks for line breaks only; the stricter rules for keys, such as no '=', are in
        // HashKeysAreStorable.
        if (SlotUsed(hash, slot) && (!TextIsStorable(Text(hash, hash->slots[slot].key)) ||
                                     !TextIsStorable(Text(hash, hash->slots[slot].value)))) {
            return false;
        }
    }
    return true;
}

bool LineIsSection(std::string_view line)
{
    std::string_view text = TrimTrailingWhite(line);
    // The size test keeps front() and back() off an empty text and guarantees both brackets that
    // HeaderName cuts away. "[]" passes, with an empty name.
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

bool HeaderMatches(std::string_view line, std::string_view name)
{
    std::string_view text = TrimTrailingWhite(line);
    // Comparing the length first lets a name hold brackets itself: "[a]b]" has 5 characters and
    // matches the name "a]b" of 3.
    return text.size() == name.size() + 2 && text.front() == '[' && text.back() == ']' &&
           text.substr(1, name.size()) == name;
}

bool SplitPair(std::string_view line, std::string_view &key, std::string_view &value)
{
    const std::string_view text = LineText(line);
    // Unlike ParseKeyLine, this does not skip leading '=': "=a=b" has an empty key here and gives
    // false, where ParseKeyLine finds key "a".
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    key = vlibc::TrimQuoted(text.substr(0, eq));
    value = vlibc::TrimQuoted(text.substr(eq + 1));
    return !key.empty();
}

bool SplitPair(std::string_view line, std::string &key, std::string &value)
{
    std::string_view k, v;
    const bool split = SplitPair(line, k, v);
    // Without a '=' the caller's strings keep their old content. With one they are overwritten
    // even when the key is empty and the result is false.
    if (line.find('=') != std::string_view::npos) {
        key.assign(k);
        value.assign(v);
    }
    return split;
}

void WritePair(FILE *out, const char *format, std::string_view key, std::string_view value)
{
    // The "%s" of the format need NUL-terminated text, hence the copies of the views.
    std::string k(key), v(value);
    fprintf(out, format ? format : kDefaultFormat, k.c_str(), v.c_str());
}

void EndLastLine(FILE *out, const LineReader &reader)
{
    if (!reader.EndedInNewline()) {
        fputc('\n', out);
    }
}

long FindMatchingLine(FILE *in, const char *pattern, int flags)
{
    long found = 0;
    long number = 0;
    {
        // The inner block ends the reader's life before the stream is rewound.
        LineReader reader(in);
        while (reader.Next()) {
            ++number;
            std::string line(reader.Line());
            if (VLIBCFileLineMatch(line.c_str(), pattern, flags)) {
                found = number;
                // With VLIBC_FILE_LINE_LAST the loop runs on to the end, and each later match
                // replaces the number.
                if (!(flags & VLIBC_FILE_LINE_LAST)) {
                    break;
                }
            }
        }
        if (reader.Failed()) {
            // On this path the stream is not rewound.
            return -1;
        }
    }
    rewind(in);
    return found;
}

void WriteLine(FILE *out, std::string_view text)
{
    fwrite(text.data(), 1, text.size(), out);
    fputc('\n', out);
}

} // namespace core::internal
