// The message file that the user interface reads beside the progress record.
#pragma once

extern "C" {

#define UPDT_MESSAGE_FILE "/tmp/update.message"

// Writes key="value" at the start of the message file, under its flock:
// 0; -1 open failed; -2 lock not obtained; -3 write failed.
int UPDTMessageSet(const char *szKey, const char *szValue);

}
