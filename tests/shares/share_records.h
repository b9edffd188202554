// Share records as the share tests write them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vexa/share.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace sharetest {

using OwnedShare = vlibc::Owned<VEXA_SHARE, VEXAShareFree>;

// A share as a test writes it; Desc() lends it as a caller-built record.
struct Rec {
    std::string name = "music";
    std::string comment = "";
    std::string path = "/volume1/music";
    std::string invalid = "";
    std::string write = "";
    std::string read = "";
    int browseable = 1;
    int ftpFlags = 0;
    int status = 0;
    int keyLength = 32;
};

inline VEXA_SHARE Desc(Rec &r)
{
    VEXA_SHARE d = {};
    d.szName = r.name.data();
    d.szComment = r.comment.data();
    d.szPath = r.path.data();
    d.szInvalidUsers = r.invalid.data();
    d.szWriteList = r.write.data();
    d.szReadList = r.read.data();
    d.version = 7; // never kept: every stored record is version 2
    d.browseable = r.browseable;
    d.ftpFlags = r.ftpFlags;
    d.status = r.status;
    d.keyLength = r.keyLength;
    return d;
}

inline OwnedShare Alloc(Rec r)
{
    const VEXA_SHARE d = Desc(r);
    return OwnedShare(VEXAShareAlloc(&d));
}

inline std::string Pack(const VEXA_SHARE *share)
{
    vlibc::UniqueMalloc<char> value(static_cast<char *>(VEXAShareDBPack(share)));
    return value ? std::string(value.get(), share->cbPacked) : "<failed>";
}

// The packed value of the record, or "<failed>".
inline std::string PackOf(Rec r)
{
    OwnedShare share = Alloc(std::move(r));
    return share ? Pack(share.get()) : "<failed>";
}

// Stores the shares as new records of the share database.
inline void StoreShares(const std::vector<Rec> &recs)
{
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    ASSERT_NE(nullptr, db);
    for (Rec r : recs) {
        const VEXA_SHARE d = Desc(r);
        EXPECT_EQ(0, VEXAShareDBSet(db, nullptr, &d)) << r.name << " code " << std::hex << VLIBCErrorCodeGet();
    }
    ASSERT_EQ(0, VEXAShareDBClose(db));
}

// The status bits of the stored share, or -1 when it cannot be read.
inline int StoredStatus(const char *name)
{
    VEXA_SHARE *raw = nullptr;
    if (VEXAShareGet(name, &raw) != 0) {
        return -1;
    }
    const OwnedShare share(raw);
    return share->status;
}

} // namespace sharetest
