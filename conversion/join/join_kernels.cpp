/*
 * Holds the table of joining kernels, best first, and picks one from it. ChooseJoinKernel walks
 * the table by name or by support, and SelectedJoinKernel makes that choice once from
 * PARAFOLD_KERNEL and keeps it. The vector kernels exist only in x86-64 builds, and "plain" is
 * always last.
 */
#include "conversion/join/join_kernels.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "conversion/base/quoted_path.h"
#include "conversion/join/block_join.h"
#include "conversion/join/kernels_x86.h"
#include "conversion/join/units.h"

namespace parafold {

namespace {

// JoinUnitsWith with no block type: the byte loop.
JoinedCopy CopyPlain(const char* begin, const char* end, char* out,
                     join::JoinState& state) noexcept {
  return join::JoinUnitsWith<join::ByteUnits>(begin, end, out, state);
}

bool Always() noexcept { return true; }

// The order matters: with no name, the first supported entry wins, so avx512 is tried before avx2
// and sse2.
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
  // A null name, from an unset variable, is turned into the empty name.
  const std::string_view wanted = name == nullptr ? "" : name;
  // The value is quoted as names are, so that no terminal escape in it reaches the terminal.
  const auto failure = [&](const std::string& reason) {
    return std::runtime_error(
        "PARAFOLD_KERNEL=" + QuotedPath(std::filesystem::path(std::string(wanted))) + ": " +
        reason);
  };
  // The list names only the kernels passed over. A match returns or throws, so this list is
  // complete only when no name matched, for example "avx512, avx2, sse2, plain".
  std::string names;
  for (const JoinKernel& kernel : kKernels) {
    // A named kernel the processor cannot run throws instead of falling back to another one.
    if (wanted.empty() ? kernel.supported() : kernel.name == wanted) {
      if (kernel.supported()) return kernel;
      throw failure("this processor cannot run that kernel");
    }
    names += names.empty() ? "" : ", ";
    names += kernel.name;
  }
  throw failure("no such kernel (there are " + names + ")");
}

const JoinKernel& SelectedJoinKernel() {
  // The static is set on the first call only. If that call throws, the static stays uninitialized
  // and the next call chooses again.
  static const JoinKernel& selected = ChooseJoinKernel(std::getenv("PARAFOLD_KERNEL"));
  return selected;
}

}  // namespace parafold
