// A sorted string list of the two items a and b, and the exact 512 bytes
// of its stored form (header words and item offsets little-endian), which
// the record-database tests compare with what is packed and stored.
#pragma once

#include <cstdint>
#include <string>

#include "vlibc/list.h"

namespace listtest {

inline VLIBC_SZ_LIST *ListOfAB()
{
    VLIBC_SZ_LIST *list = VLIBCSzListAlloc(100);
    VLIBCSzListSort(list, VLIBC_SZ_LIST_SORT_BYTE);
    VLIBCSzListPush(&list, "a");
    VLIBCSzListPush(&list, "b");
    return list;
}

inline std::string ExpectedImageOfAB()
{
    std::string image(512, '\0');
    const uint32_t words[] = {512, 2, 476, 1, 508, 511, 510, 508};
    for (int w = 0; w < 8; ++w) {
        for (int b = 0; b < 4; ++b) {
            image[4 * w + b] = static_cast<char>(words[w] >> (8 * b));
        }
    }
    image.replace(508, 4, std::string("b\0a\0", 4));
    return image;
}

} // namespace listtest
