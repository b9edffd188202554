// The system's memory figures.
#pragma once

// In kB, as the kernel's memory table gives them.
typedef struct _tag_MEM_INFO {
    unsigned long total;
    unsigned long free;
    unsigned long buffers;
    unsigned long cached;
} MEM_INFO;

extern "C" {

// 0 with the figures found filled (the others left as they were); -1.
int VEXASystemMemInfoGet(MEM_INFO *pMemInfo);
}
