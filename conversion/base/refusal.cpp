/*
 * Gives the Refusal values their std::error_category, named "parafold". Its message() is the text
 * that ConversionError puts after the colon.
 */
#include "conversion/base/refusal.h"

#include <string>

namespace parafold {

namespace {

class RefusalCategoryImpl final : public std::error_category {
 public:
  const char* name() const noexcept override { return "parafold"; }
  std::string message(int code) const override {
    switch (static_cast<Refusal>(code)) {
      case Refusal::kNoFileChosen:
        return "No file was chosen";
      case Refusal::kSourceIsItsOwnOutput:
        return "It is the source itself, reached through a link";
      case Refusal::kNoFreeTemporaryName:
        return "No free temporary name in its folder";
      case Refusal::kOutputWrittenInThisRun:
        return "Its output was written from another file in this run";
      case Refusal::kSourceChanged:
        return "File changed as we read it";
      case Refusal::kNotARegularFile:
        return "Not a regular file";
      case Refusal::kInputIsOutput:
        return "Input file is output file";
      case Refusal::kFolderHoldsNoFiles:
        return "Its folder cannot hold files";
    }
    // Any value that no case names, 0 included, gets this text.
    return "Refused";
  }
};

}  // namespace

const std::error_category& RefusalCategory() noexcept {
  // std::error_category compares by address, so every Refusal code must refer to this one
  // function-local instance.
  static const RefusalCategoryImpl category;
  return category;
}

}  // namespace parafold
