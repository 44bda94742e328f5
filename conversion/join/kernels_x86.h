#pragma once

// The x86 kernels: the rule's blocks found and moved with SSE2, AVX2 or AVX-512.

#include "conversion/join/join_kernels.h"
#include "conversion/join/line_scan.h"

#if defined(__x86_64__) || defined(_M_X64)
#define PARAFOLD_X86_KERNELS 1

namespace parafold::kernel {

JoinedCopy CopySse2(const char* begin, const char* end, char* out, join::JoinState& state) noexcept;
JoinedCopy CopyAvx2(const char* begin, const char* end, char* out, join::JoinState& state) noexcept;
JoinedCopy CopyAvx512(const char* begin, const char* end, char* out,
                      join::JoinState& state) noexcept;
bool HasAvx2() noexcept;
std::size_t ScanLinesAvx2(const char* p, const char* end, join::ScannedLine* lines,
                          std::size_t most) noexcept;
bool HasAvx512Vbmi2() noexcept;

}  // namespace parafold::kernel

#endif
