// What the file-index functions share: the store's file names, the support
// flags, the queue's rebuild test and the exchange with the daemon.
#pragma once

#include <string>

#include "vexa/index.h"
#include "vexa/share.h"
#include "vlibc/error_state.h"
#include "vlibc/log.h"

namespace shares::internal {

inline constexpr char kFindexDbStream[] = "VEXA@.fileindexdb";
inline constexpr char kFindexQueueStream[] = "VEXA@file_index_queue";
inline constexpr char kFindexJournalSuffix[] = "-journal";
inline constexpr char kFindexCompanionSuffix[] = ".tmp";
inline constexpr char kFindexSocket[] = "/tmp/fileindexd.sck";
// The store paths, with their NUL.
inline constexpr int kFindexPathMax = 4096;

// Whether the platform supports file indexing (the flags are read once).
bool FindexIsSupported();
// Forgets the flags read, so that the next call reads the defaults again
// (for a process that changed them, such as a test).
void FindexSupportFlagsForget();

// The stream path (folder form) of the share path into the buffer: true;
// false with the builder's code.
bool FindexStorePath(const char *szSharePath, const char *szStream, char *szBuf, int cbBuf);

// Whether the companion file or the queue already asks for a rebuild of
// the whole share: a line that ends with "R:" in any case.
bool FindexQueueHasRebuild(const std::string &queue, const std::string &companion);

// Sends the request on the connected socket and reads the reply: 0 with it
// in *pReply; -1 with VLIBC_ERR_WRITE (not written whole) or
// VLIBC_ERR_READ (not read whole) recorded.
int FindexRequestExchange(int fd, const VEXA_FINDEX_REQUEST &request, int *pReply);

} // namespace shares::internal
