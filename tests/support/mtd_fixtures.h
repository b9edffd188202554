// Fixtures of the simulated appliance for the flash calls of the platform
// layer (include/platform/mtd.h): MTD partitions of the flash model and the
// MTD driver's buffer. Call them inside an appliance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexasim {

// --- MTD partitions of the flash model ----------------------------------

// Makes "/dev/mtdN" a lone partition of `size` bytes in erase blocks of
// `eraseSize`, holding `content` followed by erased bytes.
void AddMtdPartition(int number, const std::string &name, uint32_t size, uint32_t eraseSize,
                     const std::string &content = "");
// Makes a chip image of `size` erased bytes at `chipPath`, and "/dev/mtdN"
// a window of it.
void AddMtdChip(const std::string &chipPath, uint32_t size);
void AddMtdWindow(int number, const std::string &name, const std::string &chipPath, uint32_t offset, uint32_t size,
                  uint32_t eraseSize);
// The 256 bytes of one flash-directory entry (RedBoot's image descriptor):
// name, flash base, size and data length, with a memory base and entry point
// of 0x8000 standing for what the boot loader keeps.
std::string FisEntryBytes(const std::string &name, uint32_t flashBase, uint32_t size, uint32_t dataLength);

// The next `count` calls of `call` ("erase", "write", "setpart", ...) on
// "/dev/mtdN" fail with `err`.
void InjectMtdFault(int number, const std::string &call, int count, int err);
// A counter of the model ("unerased_bytes", "locked_bytes", "erase_count"),
// after folding in writes made around it; an attribute as text otherwise.
uint64_t MtdCounter(int number, const std::string &counter);
std::string MtdAttribute(int number, const std::string &attribute);
// The partition's bytes as the model holds them.
std::string MtdContent(int number);

// How the MTD driver's buffer call answers: reserve (op 1) or release (op 0)
// fails with `err`, or succeeds with 0. The calls made, oldest first.
void SetMtdBufferAnswer(int op, int err);
std::vector<int> MtdBufferCalls();

} // namespace vexasim
