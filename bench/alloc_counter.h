// Counts the heap allocations of the benchmark binary, for the allocations-per-iteration figures.
#pragma once

#include <cstdint>

namespace bench {

/// Allocations made through any global operator new since the binary started. Take the
/// difference around the code being measured; the benchmark library allocates as well.
uint64_t allocation_count();

/// Counts the allocations made while it lives.
class AllocationScope {
 public:
  AllocationScope() : start_(allocation_count()) {}
  uint64_t allocations() const { return allocation_count() - start_; }

 private:
  uint64_t start_;
};

}  // namespace bench
