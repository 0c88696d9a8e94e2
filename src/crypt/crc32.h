// CRC-32 (reflected, polynomial 0xEDB88320) shared by headers, file data, filters and message keys.
#pragma once

#include <stdint.h>

// Continues a running CRC over size bytes. Callers start with 0xFFFFFFFF and complement the final value
// themselves; a size of 0 returns crc unchanged.
uint32_t Crc32Update(uint32_t crc, const void* data, uint32_t size);
