#pragma once

#include <system_error>

namespace parafold {

// The reasons Parafold itself gives for not converting a file, where the system reported no
// error. They are std::error_code values of RefusalCategory().
enum class Refusal {
  kNoFileChosen = 1,
  // The entry at the output path is the only name of the source's text.
  kSourceIsItsOwnOutput,
  kNoFreeTemporaryName,
  // The output was written from another source earlier in the same run.
  kOutputWrittenInThisRun,
  // The source's size or modification time changed while it was read, or it ended early.
  kSourceChanged,
  // A FIFO, a terminal or a device, where only a regular file is taken.
  kNotARegularFile,
  // The source is the file the run's own output stream writes to.
  kInputIsOutput,
  // The output's folder is there but takes no new file (/proc, /dev/fd: a pipe's name).
  kFolderHoldsNoFiles,
};

const std::error_category& RefusalCategory() noexcept;

inline std::error_code make_error_code(Refusal refusal) noexcept {
  return {static_cast<int>(refusal), RefusalCategory()};
}

}  // namespace parafold

template <>
struct std::is_error_code_enum<parafold::Refusal> : std::true_type {};
