// Fixed-width integer names used throughout the system (the machine's registers are
// described in these), plus the pointer-sized integers of the 32-bit host.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::uint8_t u8;
typedef std::uint16_t u16;
typedef std::uint32_t u32;
typedef std::uint64_t u64;
typedef std::int8_t s8;
typedef std::int16_t s16;
typedef std::int32_t s32;
typedef std::int64_t s64;
typedef std::uintptr_t uptr;
typedef std::intptr_t sptr;
