#pragma once
// Heap allocations of the benchmark program, counted by its own replacement of the global
// operator new (AllocationCount.cpp).
#include <cstdint>

/// Calls of the plain global operator new (and new[]) so far, all threads.
uint64_t BenchAllocations();
