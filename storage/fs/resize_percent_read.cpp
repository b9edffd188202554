/*
 * Parses up to seven characters of a stream's next line as a number, 0 when there is none.
 */
#include <cstdio>
#include <cstdlib>

#include "fs_int.h"

double storage::internal::ResizePercentRead(FILE *fp)
{
    char text[8] = "";
    if (!std::fgets(text, sizeof(text), fp)) {
        text[0] = '\0';
    }
    return std::atof(text);
}
