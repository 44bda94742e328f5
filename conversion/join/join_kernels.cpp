#include "conversion/join/join_kernels.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "conversion/join/join_block.h"

namespace parafold {

namespace kernel {

JoinedCopy PlainFrom(const char* begin, const char* p, const char* end, char* out,
                     JoinFill fill) noexcept {
  // The LF of a pair whose CR came before `p` goes or stays with it.
  if (p > begin && p < end && p[-1] == kCr && *p == kLf) {
    if (p + 1 < end && IsLower(p[1])) {
      ++p;
    } else {
      *out++ = *p++;
    }
  }
  while (p < end) {
    const char c = *p;
    if (c != kCr && c != kLf) {
      *out++ = c;
      ++p;
      continue;
    }
    const char* next = p + 1;
    if (c == kCr && next < end && *next == kLf) ++next;
    if (next == end) break;  // the next byte decides
    if (!IsLower(*next)) {
      *out++ = kCr;
      *out++ = kLf;
    } else if (fill == JoinFill::kSpace || (fill == JoinFill::kSpaceNotAtBegin && p > begin)) {
      if (p == begin || !EndsWithoutSpace(p[-1])) *out++ = ' ';
    }
    p = next;
  }
  return {p, out};
}

}  // namespace kernel

namespace {

JoinedCopy CopyPlain(const char* begin, const char* end, char* out, JoinFill fill) noexcept {
  return kernel::PlainFrom(begin, begin, end, out, fill);
}

bool Always() noexcept { return true; }

constexpr JoinKernel kKernels[] = {
#ifdef PARAFOLD_X86_KERNELS
    {"avx512", kernel::CopyAvx512, kernel::HasAvx512Vbmi2},
    {"avx2", kernel::CopyAvx2, kernel::HasAvx2},
    {"sse2", kernel::CopySse2, Always},
#endif
    {"plain", CopyPlain, Always},
};

}  // namespace

std::span<const JoinKernel> JoinKernels() noexcept { return kKernels; }

const JoinKernel& ChooseJoinKernel(const char* name) {
  const std::string_view wanted = name == nullptr ? "" : name;
  std::string names;
  for (const JoinKernel& kernel : kKernels) {
    if (wanted.empty() ? kernel.supported() : kernel.name == wanted) {
      if (kernel.supported()) return kernel;
      throw std::runtime_error("PARAFOLD_KERNEL=" + std::string(wanted) +
                               ": this processor cannot run that kernel");
    }
    names += names.empty() ? "" : ", ";
    names += kernel.name;
  }
  throw std::runtime_error("PARAFOLD_KERNEL=" + std::string(wanted) +
                           ": no such kernel (there are " + names + ")");
}

const JoinKernel& SelectedJoinKernel() {
  static const JoinKernel& selected = ChooseJoinKernel(std::getenv("PARAFOLD_KERNEL"));
  return selected;
}

}  // namespace parafold
