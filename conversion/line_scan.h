#pragma once

namespace parafold {

// The joining pass copies bytes straight through until a line end that it must rewrite: a lone
// CR or LF (written as CR LF or dropped), or a CR LF before 'a'..'z' (dropped). These return the
// first byte in [begin, end) that the pass has to look at one by one: such a line end, or one
// whose following byte lies past `end`. The byte before `begin` must not be a CR.
// Everything before the result, except a CR LF or CR right in front of it, is copied unchanged.
const char* FindLineEndToRewrite(const char* begin, const char* end) noexcept;

// The plain loop the vector scans are held against.
const char* FindLineEndToRewritePlain(const char* begin, const char* end) noexcept;

#if defined(__x86_64__) || defined(_M_X64)
#define PARAFOLD_HAVE_X86_SCAN 1
const char* FindLineEndToRewriteSse2(const char* begin, const char* end) noexcept;
const char* FindLineEndToRewriteAvx2(const char* begin, const char* end) noexcept;
bool CpuHasAvx2() noexcept;
#endif

}  // namespace parafold
