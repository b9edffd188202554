// The checksum list "checksum.vexa" of a set of boot images: each image's
// CRC and size as the appliance's cksum tool prints them, and a sample of a
// few of its bytes; an optional totals line "# Vexacksum" closes it.
#pragma once

extern "C" {

#define VEXA_CHECKSUM_LIST "checksum.vexa"
#define VEXA_CHECKSUM_TOOL "/usr/bin/cksum"

// Result codes of the check.
enum : int {
    VEXA_CKSUM_OK = 0,
    VEXA_CKSUM_ERR_OPEN = 0x0900,
    VEXA_CKSUM_ERR_READ = 0x0A00,
    VEXA_CKSUM_ERR_SEEK = 0x2600,
    VEXA_CKSUM_ERR_STAT = 0x2700,
    VEXA_CKSUM_ERR_NO_DIR = 0x3100,
    VEXA_CKSUM_ERR_POSITION = 0x3200,
    VEXA_CKSUM_ERR_MISMATCH = 0x3800,
    VEXA_CKSUM_ERR_TOOL = 0x8100,
};

// The list of szDir checked with the totals line optional.
int VEXAChecksumVerify(const char *szDir);
// The list of szDir checked; fTotalsRequired makes a missing totals line a
// mismatch.
int VEXAChecksumListCheck(const char *szDir, int fTotalsRequired);
// The sample of one file: *plPos holds the listed offset on entry and the
// sampled position on return.
int VEXAChecksumSampleSum(const char *szPath, long *plPos, unsigned long *pulSample, unsigned long *pulSize);
// Compares the first line of the checksum output in szOutPath with the
// listed CRC and size texts: 0, VEXA_CKSUM_ERR_OPEN or VEXA_CKSUM_ERR_MISMATCH.
int VEXAChecksumLineCompare(const char *szOutPath, const char *szCrc, const char *szSize);
}
