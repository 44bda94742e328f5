#include "conversion/convert_file.h"

#include "conversion/chunked_join.h"
#include "conversion/file.h"
#include "conversion/line_joining.h"
#include "conversion/output_path.h"
#include "conversion/replacement_file.h"

namespace parafold {

std::filesystem::path ConvertFile(const std::filesystem::path& source, const JoinOptions& options) {
  std::filesystem::path output = OutputPathFor(source);
  File input = File::OpenForReading(source);
  ReplacementFile replacement(output, input.Status());
  JoinFile(input, replacement.file(), options);
  input.Close();
  replacement.Commit();
  return output;
}

}  // namespace parafold
