// The items of a string list as text, in list order: what the tests of every
// function that fills a list compare.
#pragma once

#include <string>
#include <vector>

#include "vlibc/list.h"

namespace listtest {

inline std::vector<std::string> Items(const VLIBC_SZ_LIST *pList)
{
    std::vector<std::string> items;
    for (int i = 0; i < pList->count; ++i) {
        items.emplace_back(VLIBCSzListGet(pList, i));
    }
    return items;
}

} // namespace listtest
