// Memory kept for a process's later uses and out of its forked children.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "proc_int.h"

namespace core::internal {

char *KeptBuffer::Take(size_t size)
{
    const pid_t self = getpid();
    if (owner_ != self) {
        // Inherited addresses name nothing here, or another mapping by now.
        owner_ = self;
        base_ = nullptr;
        capacity_ = 0;
        taken_ = false;
    }
    if (taken_) {
        return nullptr;
    }
    if (size > capacity_) {
        if (base_) {
            munmap(base_, capacity_);
            base_ = nullptr;
            capacity_ = 0;
        }
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t want = (std::max(size, size_t{1} << 20) + page - 1) / page * page;
        void *made = mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (made == MAP_FAILED) {
            return nullptr;
        }
        madvise(made, want, MADV_DONTFORK);
        base_ = made;
        capacity_ = want;
    }
    taken_ = true;
    return static_cast<char *>(base_);
}

void KeptBuffer::Give()
{
    if (owner_ == getpid()) {
        taken_ = false;
    }
}

} // namespace core::internal
