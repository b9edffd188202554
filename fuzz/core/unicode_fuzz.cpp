// UTF-8 names (users, groups, shares) from account and share files:
// upper-casing, counting, the caseless comparison and the caseless order of
// string lists.
//
// Input: two names on the first two lines, then more names, one a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "vlibc/list.h"
#include "vlibc/unicode.h"

namespace {

void OneName(const std::string &name)
{
    const int need = VLIBCUnicodeUTF8StrUpper(name.c_str(), nullptr, 0);
    for (int cap : {1, need, need + 1}) {
        if (cap <= 0) {
            continue;
        }
        std::vector<char> out(static_cast<size_t>(cap));
        const int got = VLIBCUnicodeUTF8StrUpper(name.c_str(), out.data(), cap);
        // The text is written only whole, or the destination left empty.
        if (got != need) {
            std::abort();
        }
        if (got < 0) {
            continue;
        }
        if ((got < cap && std::strlen(out.data()) != static_cast<size_t>(got)) || (got >= cap && out[0] != '\0')) {
            std::abort();
        }
    }
    VLIBCUnicodeUTF8StrCountChar(name.c_str());

    // The same bytes as UTF-16 code units.
    std::vector<char16_t> units(name.size() / 2 + 1, u'\0');
    std::memcpy(units.data(), name.data(), name.size() / 2 * 2);
    char16_t *dst = static_cast<char16_t *>(std::malloc(2 * sizeof(char16_t)));
    if (dst) {
        VLIBCUnicodeUTF16StrUpper(units.data(), &dst, 2);
        std::free(dst);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const std::string a = in.Line(256);
    const std::string b = in.Line(256);
    OneName(a);
    OneName(b);

    const int ab = VLIBCUnicodeUTF8StrCaseCmp(a.c_str(), b.c_str());
    const int ba = VLIBCUnicodeUTF8StrCaseCmp(b.c_str(), a.c_str());
    const int aa = VLIBCUnicodeUTF8StrCaseCmp(a.c_str(), a.c_str());
    // An order: the same verdict both ways, and every name equals itself.
    if ((ab != -2 && ba != -2 && ab != -ba) || (aa != 0 && aa != -2)) {
        std::abort();
    }

    // The names in a list kept in the caseless order, then looked up.
    VLIBC_SZ_LIST *list = VLIBCSzListAlloc(512);
    if (!list) {
        return 0;
    }
    VLIBCSzListSort(list, VLIBC_SZ_LIST_SORT_CASE);
    VLIBCSzListPush(&list, a.c_str());
    VLIBCSzListPush(&list, b.c_str());
    for (int i = 0; i < 16 && !in.Rest().empty(); ++i) {
        VLIBCSzListPush(&list, in.Line(64).c_str());
    }
    VLIBCSzListCaseFind(list, a.c_str());
    VLIBCSzListCaseFind(list, b.c_str());
    VLIBC_SZ_LIST *other = VLIBCSzListAlloc(512);
    if (other) {
        VLIBCSzListPush(&other, b.c_str());
        VLIBCSzListSort(other, VLIBC_SZ_LIST_SORT_CASE);
        VLIBC_SZ_LIST *both = VLIBCSzListOr(&list, other, VLIBC_SZ_LIST_NEW);
        VLIBCSzListFree(both);
        VLIBC_SZ_LIST *common = VLIBCSzListAnd(list, other, VLIBC_SZ_LIST_NEW);
        VLIBCSzListFree(common);
        VLIBCSzListFree(other);
    }
    VLIBCSzListFree(list);
    return 0;
}
