// The text of one space's entry, "NAME:value" items joined with commas,
// into a hash and, when asked, a list of items.
#include <cstdlib>
#include <cstring>
#include <string>

#include "vspace_int.h"

// Cuts an entry at its commas and each item at its first colon, and stores the pairs in the
// caller's hash, in a new linked list, or in both. VEXAVirtualSpaceLayerEntryParse walks the text
// and keeps the list's head and tail between the calls for single items, so the list follows the
// order of the text. The caller releases the list with VEXAVirtualSpaceLayerEntryFree.
int VEXAVirtualSpaceLayerEntryParseOne(const char *szItem, VLIBC_SZ_HASH **ppHash, VSPACE_LAYER_ENTRY **ppTail,
                                       VSPACE_LAYER_ENTRY **ppHead)
{
    if (!szItem) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Only the first colon splits: a value may hold colons of its own.
    const char *colon = std::strchr(szItem, ':');
    if (!colon) {
        VLIBC_LOG("bad entry [%s]", szItem);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    // For "SPACE:a:b" the name is "SPACE" and the value "a:b".
    const std::string name(szItem, static_cast<std::size_t>(colon - szItem));
    const char *value = colon + 1;
    if (ppHash && *ppHash && VLIBCSzHashSetValue(ppHash, name.c_str(), value) < 0) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (ppTail && ppHead) {
        VSPACE_LAYER_ENTRY *pItem = static_cast<VSPACE_LAYER_ENTRY *>(std::calloc(1, sizeof(VSPACE_LAYER_ENTRY)));
        // The item is zeroed and not yet linked, so a partly filled one can go to the free
        // function, which also accepts null, without touching the list built so far.
        if (!pItem || !(pItem->szName = strdup(name.c_str())) || !(pItem->szValue = strdup(value))) {
            VEXAVirtualSpaceLayerEntryFree(pItem);
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        pItem->kind = storage::internal::VspaceKindOfName(name);
        if (*ppTail) {
            (*ppTail)->pNext = pItem;
        } else {
            *ppHead = pItem;
        }
        *ppTail = pItem;
    }
    return 0;
}

// A non-null ppHash must already point to an allocated hash. The result is 0 even when parsing
// ends early, so callers have to check for the items they need.
int VEXAVirtualSpaceLayerEntryParse(const char *szEntry, VLIBC_SZ_HASH **ppHash, VSPACE_LAYER_ENTRY **ppList)
{
    if (!szEntry || (ppHash && !*ppHash)) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    VSPACE_LAYER_ENTRY *pHead = nullptr;
    VSPACE_LAYER_ENTRY *pTail = nullptr;
    const std::string_view entry(szEntry);
    std::size_t start = 0;
    // For "A:1,B:2", 7 characters long, start goes from 0 to 4 to 8 and the loop ends. An empty
    // entry or a trailing comma gives one empty item, which has no colon and stops the walk.
    while (start <= entry.size()) {
        std::size_t comma = entry.find(',', start);
        if (comma == std::string_view::npos) {
            comma = entry.size();
        }
        const std::string item(entry.substr(start, comma - start));
        // An item without its colon ends the entry; what came before stays.
        if (VEXAVirtualSpaceLayerEntryParseOne(item.c_str(), ppHash, ppList ? &pTail : nullptr,
                                               ppList ? &pHead : nullptr) != 0) {
            break;
        }
        start = comma + 1;
    }
    if (ppList) {
        *ppList = pHead;
    }
    return 0;
}

void VEXAVirtualSpaceLayerEntryFree(VSPACE_LAYER_ENTRY *pList)
{
    while (pList) {
        // The link is read before its item is freed.
        VSPACE_LAYER_ENTRY *pNext = pList->pNext;
        std::free(pList->szName);
        std::free(pList->szValue);
        std::free(pList);
        pList = pNext;
    }
}
