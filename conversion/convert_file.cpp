#include "conversion/convert_file.h"

#include <system_error>

#include "conversion/chunked_join.h"
#include "conversion/conversion_error.h"
#include "conversion/file.h"
#include "conversion/line_joining.h"
#include "conversion/output_path.h"
#include "conversion/replacement_file.h"

namespace parafold {

namespace {

namespace fs = std::filesystem;

// True when the source, once its links are followed, is the very entry at the output path, so
// that replacing the output would replace the source's text. (A link standing at the output
// path is only replaced, and another name of the same file keeps it, so neither counts.)
bool SourceIsTheOutputEntry(const fs::path& source, const fs::path& output) {
  std::error_code error;
  const fs::path resolvedSource = fs::weakly_canonical(source, error);
  if (error) return false;
  const fs::path outputFolder =
      fs::weakly_canonical(fs::absolute(output, error).parent_path(), error);
  if (error) return false;
  return resolvedSource == outputFolder / output.filename();
}

}  // namespace

fs::path ConvertFile(const fs::path& source, const JoinOptions& options) {
  fs::path output = OutputPathFor(source);
  File input = File::OpenForReading(source);
  if (SourceIsTheOutputEntry(source, output)) {
    throw ConversionError("replace", output, "", "It is the source itself, reached through a link");
  }
  ReplacementFile replacement(output);
  JoinFile(input, replacement.file(), options);
  input.Close();
  replacement.Commit();
  return output;
}

}  // namespace parafold
