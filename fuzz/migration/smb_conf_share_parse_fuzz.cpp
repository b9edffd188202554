// An smb.conf of an older release as the share-database rebuild reads it:
// headers without their bracket, names too long for the buffer, reserved
// names in any case, lines without "=", NUL bytes inside lines and a last
// section that ends with the file. Each input is stored into a database of
// its own.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/migration_share.h"
#include "vlibc/bdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnterAppliance();
    constexpr char kConf[] = "/tmp/smb.conf";
    constexpr char kDb[] = "/tmp/vexashare.db";
    fuzz::WriteBytes(kConf, data, size);
    FILE *fp = std::fopen(kConf, "re");
    VLIBC_BDB *bdb = VLIBCBdbOpen(kDb, O_RDWR | O_CREAT | O_TRUNC, 0);
    auto *db = static_cast<VEXA_SHARE_DB *>(std::calloc(1, sizeof(VEXA_SHARE_DB)));
    if (!fp || !bdb || !db) {
        std::abort();
    }
    db->pDb = bdb;
    SmbConfShareParse(fp, db);
    VEXAShareDBClose(db);
    std::fclose(fp);
    unlink(kConf);
    unlink(kDb);
    fuzz::ForgetLog();
    return 0;
}
