#include "conversion/conversion_batch.h"

#include <functional>
#include <system_error>
#include <utility>

#include "conversion/convert_file.h"
#include "conversion/output_path.h"
#include "conversion/text/spelling_shelf.h"

namespace parafold {

namespace {

// The identity of the regular file at `path` itself. A link there is none of this run's outputs
// (the run replaces links, never writes through them); an entry that cannot be looked at is not
// either, and replacing it is then refused on its own account.
std::optional<FileIdentity> IdentityOfEntry(const std::filesystem::path& path) {
  std::error_code error;
  const std::optional<FileStatus> status = StatusOfEntry(path, error);
  if (!status || !status->regular) return std::nullopt;
  return status->identity;
}

}  // namespace

std::size_t ConversionBatch::IdentityHash::operator()(const FileIdentity& identity) const noexcept {
  return std::hash<std::uint64_t>()(identity.file * 31 + identity.volume);
}

ConversionBatch::ConversionBatch(std::span<const std::filesystem::path> sources,
                                 const JoinOptions& options, const SourceRules& rules,
                                 DictionaryShelf* dictionaries)
    : sources_(sources),
      options_(options),
      rules_(rules),
      ownShelf_(dictionaries == nullptr ? std::make_unique<DictionaryShelf>() : nullptr),
      dictionaries_(dictionaries == nullptr ? ownShelf_.get() : dictionaries) {}

ConversionBatch::~ConversionBatch() = default;

ConversionResult ConversionBatch::Convert(std::size_t index) {
  ConversionResult result;
  try {
    result.output = ConvertOrThrow(index, result.stats);
  } catch (const ConversionError& failure) {
    result = {.output = {}, .failure = failure};
  }
  return result;
}

std::filesystem::path ConversionBatch::ConvertOrThrow(std::size_t index, TextStats& stats) {
  const std::filesystem::path& source = sources_[index];
  std::filesystem::path output = OutputPathFor(source);
  if (rules_.outputStream) {
    std::error_code error;
    const std::optional<FileStatus> status = StatusOf(source, error);
    if (status && status->regular && status->identity == *rules_.outputStream) {
      throw InputIsOutputError(source);
    }
  }
  if (const std::optional<FileIdentity> there = IdentityOfEntry(output)) {
    if (const auto earlier = written_.find(*there); earlier != written_.end()) {
      throw OutputWrittenInThisRunError(source, output, sources_[earlier->second]);
    }
  }
  ConvertFile(source, output, options_, rules_.sources, dictionaries_, &stats);
  if (const std::optional<FileIdentity> identity = IdentityOfEntry(output)) {
    written_.emplace(*identity, index);
  }
  return output;
}

}  // namespace parafold
