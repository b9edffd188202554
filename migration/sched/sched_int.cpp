#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "sched_int.h"
#include "vlibc/owner.h"

namespace migration::internal {

namespace {

constexpr std::string_view kBlanks = " \t";

// What follows the five time fields and the user of a job line, without
// the line break and the blanks at either end; empty for anything else.
std::string_view JobCommand(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    size_t at = line.find_first_not_of(kBlanks);
    if (at == std::string_view::npos || line[at] == '#' || line[at] == ';') {
        return {};
    }
    for (int field = 0; field < 6; ++field) {
        at = line.find_first_of(kBlanks, at);
        at = at == std::string_view::npos ? at : line.find_first_not_of(kBlanks, at);
        if (at == std::string_view::npos) {
            return {};
        }
    }
    std::string_view command = line.substr(at);
    return command.substr(0, command.find_last_not_of(kBlanks) + 1);
}

} // namespace

int CrontabCommandsHolding(const char *szText, std::vector<std::string> &commands)
{
    commands.clear();
    vlibc::UniqueFile in(std::fopen("/etc/crontab", "re"));
    if (!in) {
        return errno == ENOENT ? 0 : -1;
    }
    vlibc::UniqueMalloc<char> buf;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(buf.ptr(), &cap, in.get())) > 0) {
        const std::string_view command = JobCommand(std::string_view(buf.get(), static_cast<size_t>(n)));
        if (!command.empty() && command.find(szText) != std::string_view::npos) {
            commands.emplace_back(command);
        }
    }
    return std::ferror(in.get()) ? -1 : 0;
}


namespace {

// The block of an earlier batch, its pages made, kept for the next one: the backup steps of one update each make
// hundreds of records, and on a virtual machine making a page costs several times more than clearing it.
struct SpareBlock {
    void *block = nullptr;
    size_t bytes = 0;
};

SpareBlock &Spare()
{
    static SpareBlock spare;
    return spare;
}

} // namespace

TaskRecords::TaskRecords(size_t capacity)
{
    if (capacity == 0 || capacity > SIZE_MAX / sizeof(VEXA_SCHED_TASK)) {
        return;
    }
    const size_t bytes = capacity * sizeof(VEXA_SCHED_TASK);
    {
        SpareBlock &spare = Spare();
        if (spare.block && spare.bytes >= bytes) {
            block_ = static_cast<VEXA_SCHED_TASK *>(std::exchange(spare.block, nullptr));
            bytes_ = std::exchange(spare.bytes, 0);
            capacity_ = capacity;
            return;
        }
    }
    // Pages of their own, which the kernel gives zero-filled (heap memory
    // that calloc takes from an earlier batch it must clear), all made at
    // once and in pages of 2 MB where the kernel has them: a block of
    // hundreds of records is megabytes, and on a virtual machine each
    // 4 KB page made costs far more than clearing it (a block of 500 took
    // 45 ms in small pages made by MAP_POPULATE, 4 ms in large ones). Each
    // advice is only a hint: without it the pages are made as they are
    // first written.
    void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        return;
    }
    madvise(block, bytes, MADV_HUGEPAGE);
    // A process made by fork gets the range zero-filled instead of sharing
    // its pages: a page shared that way costs a fault (and a flush of every
    // processor's view of it) at the next write of this process, page after
    // page of a kept block.
    madvise(block, bytes, MADV_WIPEONFORK);
    madvise(block, bytes, MADV_POPULATE_WRITE);
    block_ = static_cast<VEXA_SCHED_TASK *>(block);
    bytes_ = bytes;
    capacity_ = capacity;
}

TaskRecords::~TaskRecords()
{
    if (!block_) {
        return;
    }
    // Nothing is cleared for the next batch: a record there is a copy of
    // its source in every number and up to the end of every text, whatever
    // this batch left in the block.
    SpareBlock &spare = Spare();
    void *block = block_;
    size_t bytes = bytes_;
    if (spare.bytes < bytes) {
        std::swap(spare.block, block);
        std::swap(spare.bytes, bytes);
    }
    if (block) {
        munmap(block, bytes);
    }
}

VEXA_SCHED_TASK *TaskRecords::Add(const VEXA_SCHED_TASK &source)
{
    if (used_ == capacity_) {
        return nullptr;
    }
    VEXA_SCHED_TASK *record = block_ + used_++;
    scheduler::CopyTask(record, source);
    return record;
}

std::string WeekText(int mask)
{
    std::string week;
    for (int day = 0; day < 7; ++day) {
        week += (mask & (1 << day)) ? '1' : '0';
    }
    return week;
}

} // namespace migration::internal
