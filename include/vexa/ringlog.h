// The logs of older releases, kept as ring files of binary records, turned
// into the text logs of the new release; the event-text catalogue that
// gives each record its message, and the time format of the log lines.
#pragma once

#include <stdio.h>
#include <time.h>

extern "C" {

// Writes the text line of one record body ("severity\ttime\tsource:\tmessage")
// when its event has a message in the catalogue; a record too short for its
// fields or texts gives no line. Always 0.
int LogRecordToText(FILE *fp, const void *pRecord, int cbRecord);

// The message of the event in the language's catalogue
// ("/usr/vexa/vexasdk/texts/<language>/events"), each "@1" to "@4" replaced
// by the non-empty parameter of that number: a new heap text the caller
// frees with free, or NULL when the event has no message. Every event
// looked up is remembered for the rest of the process, a missing one too.
char *VEXAEventTextGet(unsigned long ulCode, const char *szLang, const char *szParam1, const char *szParam2,
                       const char *szParam3, const char *szParam4);

// The local time as "%Y/%m/%d %H:%M:%S", in one static buffer that each
// call overwrites.
const char *VEXAEventTimeFormat(time_t tTime);
}
