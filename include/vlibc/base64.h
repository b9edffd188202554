// Base64 with the standard alphabet and "=" padding, for binary values kept
// in text configuration files.
#pragma once

extern "C" {

// Encodes whole three-byte groups while they fit, with their NUL, into the
// destination (which is zeroed first). With fStopAtNul the encoding ends
// before a group whose first byte is 0. 1, or 0 for a NULL source or
// destination; a destination that is too small ends the output early.
int VEXAEncodingBase64Encode(const void *pSrc, int iSrcLen, char *szDst, int iDstCap, int iUnused, int fStopAtNul);

// The encoding in a process-wide buffer of 3072 bytes, valid until the next
// call (one thread only). NULL for a NULL source, and with VLIBC_ERR_BUFFER_TOO_SMALL when the
// whole encoding does not fit.
char *VEXAEncodingBase64EncodeStatic(const void *pSrc, int iSrcLen, int fStopAtNul);
char *VEXAEncodingBase64EncodeStr(const char *szSrc, int iSrcLen);
char *VEXAEncodingBase64EncodeBuf(const void *pSrc, int iSrcLen);

// The alphabet character of the low 6 bits of the value.
char VEXAEncodingBase64Char(int iValue);

// Decodes as far as the text is valid and the destination has room;
// *piDstCap receives the number of bytes written. 1 only when the whole text
// was consumed (padding only in its last group), else 0.
int VEXAEncodingBase64Decode(const char *szSrc, int iSrcLen, void *pDst, int *piDstCap);
}
