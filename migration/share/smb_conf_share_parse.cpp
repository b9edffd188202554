// The share sections of an smb.conf read back into the share database.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "share_int.h"
#include "vexa/migration_share.h"
#include "vexa/smb.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"
#include "vlibc/str.h"

using namespace migration::internal;

namespace {

// The section being read: its name and, while it is a share, its pairs.
struct Section {
    bool share = false;
    char name[kSectionNameMax + 1] = "";
};

void Store(VEXA_SHARE_DB *pShareDb, Section &section, vlibc::OwnedHash &pairs)
{
    if (section.share && ShareDBSetOne(pShareDb, pairs.get(), section.name) != 0) {
        MIGRATION_LOG("ShareDBSetOne() failed! vexaerr=0x%04X", static_cast<unsigned>(VLIBCErrorCodeGet()));
    }
    VLIBCSzHashReset(pairs.get());
}

void Begin(const char *szLine, Section &section)
{
    section.share = false;
    // A name cut to the buffer would be another share's name.
    if (VEXAShareParseSectionName(szLine, section.name, sizeof(section.name)) != 0 ||
        std::strlen(section.name) >= static_cast<size_t>(kSectionNameMax)) {
        MIGRATION_LOG("Failed to parse section name[%s], vexaerr=0x%04X", szLine,
                      static_cast<unsigned>(VLIBCErrorCodeGet()));
        section.name[0] = '\0';
        return;
    }
    // The share library's reserved sections are never shares; "homes", the
    // system share of the users' folders, is one like any other.
    section.share = VEXAShareSectionTypeGet(section.name) == 0;
}

// One line of a share section into the pairs: false when it is no pair.
bool AddPair(char *szLine, vlibc::OwnedHash &pairs, vlibc::OwnedList &fields)
{
    const int len = VLIBCStrTrimSpace(szLine, nullptr, 0);
    if (len == 0) {
        return true;
    }
    VLIBCSzListReset(fields.get());
    return len > 0 && VLIBCStrSepPair(szLine, fields.ptr()) == 0 &&
           VLIBCSzHashSetValue(pairs.ptr(), VLIBCSzListGet(fields.get(), 0), VLIBCSzListGet(fields.get(), 1)) >= 0;
}

} // namespace

int SmbConfShareParse(FILE *fp, VEXA_SHARE_DB *pShareDb)
{
    if (!fp || !pShareDb) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        MIGRATION_LOG("fstat() failed!! errno=%d/%m", errno);
        return -1;
    }
    vlibc::OwnedHash pairs(VLIBCSzHashAlloc(1024));
    vlibc::OwnedList fields(VLIBCSzListAlloc(1024));
    if (!pairs || !fields) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }

    Section section;
    char *raw = nullptr;
    size_t cbRaw = 0;
    while (getline(&raw, &cbRaw, fp) >= 0) {
        // The line ends at its first NUL for every reader below, so that
        // the header test and the name see the same text.
        const int len = static_cast<int>(std::strlen(raw));
        if (VLIBCFileLineIsSection(raw, len) == 1) {
            Store(pShareDb, section, pairs);
            Begin(raw, section);
            continue;
        }
        if (!section.share) {
            continue;
        }
        if (!AddPair(raw, pairs, fields)) {
            MIGRATION_LOG("Failed to set section data. section[%s], vexaerr=0x%04X", section.name,
                          static_cast<unsigned>(VLIBCErrorCodeGet()));
            section.share = false;
            VLIBCSzHashReset(pairs.get());
        }
    }
    std::free(raw);
    Store(pShareDb, section, pairs);
    if (!feof(fp) || ferror(fp)) {
        MIGRATION_LOG("Fail to read the end of the file. errno=%d/%m", errno);
        return -1;
    }
    return 0;
}
