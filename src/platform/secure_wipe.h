// Overwriting secrets (passwords, keys, hash states) with zeros in a way the compiler may not drop, even right
// before the memory is freed or goes out of scope.
#pragma once

#include <stddef.h>
#include <string.h>

inline void SecureWipe(void* data, size_t size) {
  memset(data, 0, size);
  // The barrier tells the compiler that the zeros may be read, so the stores above must happen.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}
