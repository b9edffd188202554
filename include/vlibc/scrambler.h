// The password scrambler: a reversible rotor machine for passwords and other
// settings that configuration files must keep in a recoverable form.
#pragma once

extern "C" {

// Passes iLen bytes through the machine into the destination, whose whole
// capacity *piDstLen is zeroed first; *piDstLen then holds iLen. The machine
// is its own inverse. 0, or -1 for NULL arguments or a capacity below iLen.
int VEXABufCrypt(const void *pSrc, int iLen, void *pDst, int *piDstLen);
int VEXABufEncrypt(const void *pSrc, int iLen, void *pDst, int *piDstLen);
int VEXABufDecrypt(const void *pSrc, int iLen, void *pDst, int *piDstLen);

// Base64 of the scrambled text. The capacity must hold the encoding and its
// NUL: ((length + 2) / 3) x 4 + 1 bytes. The destination, or NULL (VLIBC_ERR_BAD_ARGUMENT,
// VLIBC_ERR_BUFFER_TOO_SMALL, VLIBC_ERR_OUT_OF_MEMORY).
char *VLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, int iCap);

// The plain text of a result of VLIBCryptSzEncrypt. The capacity must be at
// least ((length + 3) / 4) x 3 + 1. The destination, or NULL (VLIBC_ERR_BAD_ARGUMENT,
// VLIBC_ERR_BUFFER_TOO_SMALL, VLIBC_ERR_OUT_OF_MEMORY, VLIBC_ERR_BAD_FORMAT for a text that is not whole Base64).
char *VLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, int iCap);
}
