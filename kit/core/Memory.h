// Memory blocks, with clean-up registration for blocks taken inside guarded
// code so that a raised status frees them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/core/Status.h"

// Size 0 stores null and succeeds. Otherwise stores a new block, or stores
// null and returns the constant out-of-memory status.
Status Memory_Alloc(void** out, size_t size);

// Size 0 returns null and registers nothing. Otherwise returns a new block
// whose clean-up (Memory_FreeTracked, block) is registered; raises the
// out-of-memory status when there is no memory.
void* Memory_AllocOrThrow(size_t size);

// Frees a block that has no registered clean-up (null ignored); always success.
Status Memory_Free(void* block);

// Cancels the block's clean-up and frees it (null ignored). It is also the
// clean-up function that a raise calls.
void Memory_FreeTracked(void* block);

// Sets count bytes to value.
void Memory_Fill(void* destination, uint8_t value, size_t count);

Status MemoryModule_Open();
void MemoryModule_Close();
