#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "conversion/base/conversion_error.h"
#include "conversion/convert_file.h"
#include "conversion/files/file.h"
#include "conversion/join/join_options.h"
#include "conversion/join/text_stats.h"

namespace parafold {

class DictionaryShelf;

// What became of one source.
struct ConversionResult {
  std::filesystem::path output;            // the file written, when there is no failure
  std::optional<ConversionError> failure;  // why nothing was written; what() is the message
  TextStats stats{};                       // what the text gave, when there is no failure
};

// What a front end refuses beyond what every batch refuses.
struct SourceRules {
  // Sources::kRegularFilesOnly for a front end that must never wait on a source (the window).
  Sources sources = Sources::kAny;
  // The regular file that the front end's own output stream writes to (parafold-cli's standard
  // output, `>> f.txt`): a source that is this file is refused, as cat refuses it, since the
  // stream would write into the text being read.
  std::optional<FileIdentity> outputStream{};
};

// The conversions of one run, each source into a new file beside it (OutputPathFor): the one
// place that decides what a source gives and what is refused, for every front end. Refused:
// - a source whose output this run already wrote from an earlier source (paper.txt, then
//   paper.csv): the first result stays;
// - a source that is a link to its own output, however reached: replacing the output would take
//   away the only name of the source's text (see ReplacementFile);
// - a source that changed while it was read (see ConvertFile);
// - what a front end asks to refuse besides (SourceRules).
// An output appears whole or not at all, and the source is only read.
class ConversionBatch {
 public:
  // The sources are kept by reference, not copied (a run can be given thousands), so they must
  // outlive the batch. Spelling dictionaries stay open from one source to the next, on
  // `dictionaries` where given (it must outlive the batch), else on the batch's own shelf.
  explicit ConversionBatch(std::span<const std::filesystem::path> sources,
                           const JoinOptions& options = {}, const SourceRules& rules = {},
                           DictionaryShelf* dictionaries = nullptr);
  ~ConversionBatch();
  ConversionBatch(const ConversionBatch&) = delete;
  ConversionBatch& operator=(const ConversionBatch&) = delete;

  std::size_t size() const noexcept { return sources_.size(); }
  const std::filesystem::path& source(std::size_t index) const { return sources_[index]; }

  // Converts source(index). A failure of that source, refusals included, is returned, not
  // thrown; only what stops every conversion alike (no memory left) is thrown.
  ConversionResult Convert(std::size_t index);

 private:
  std::filesystem::path ConvertOrThrow(std::size_t index, TextStats& stats);

  struct IdentityHash {
    std::size_t operator()(const FileIdentity& identity) const noexcept;
  };

  std::span<const std::filesystem::path> sources_;
  JoinOptions options_;
  SourceRules rules_;
  std::unique_ptr<DictionaryShelf> ownShelf_;  // opened when no shelf is given
  DictionaryShelf* dictionaries_;
  // The outputs written so far, by identity, with the index of the source each came from.
  std::unordered_map<FileIdentity, std::size_t, IdentityHash> written_;
};

}  // namespace parafold
