#pragma once

#include <filesystem>
#include <span>

#include "conversion/conversion_batch.h"
#include "conversion/join/restore_text.h"

namespace parafold::test {

// Converts `source` in a batch of its own, as the window does, and returns the output written;
// a failure is thrown, for the tests to match its operation, file and reason.
inline std::filesystem::path ConvertAlone(const std::filesystem::path& source,
                                          const JoinOptions& options = {}) {
  ConversionBatch batch(std::span(&source, 1), options);
  ConversionResult result = batch.Convert(0);
  if (result.failure) throw *result.failure;
  return result.output;
}

}  // namespace parafold::test
