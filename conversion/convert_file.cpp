#include "conversion/convert_file.h"

#include "conversion/files/file.h"
#include "conversion/files/replacement_file.h"
#include "conversion/join/chunked_join.h"
#include "conversion/join/line_joining.h"
#include "conversion/output_path.h"

namespace parafold {

std::filesystem::path ConvertFile(const std::filesystem::path& source, const JoinOptions& options) {
  std::filesystem::path output = OutputPathFor(source);
  File input = File::OpenForReading(source);
  ReplacementFile replacement(output, input);
  JoinFile(input, input, replacement.file(), options);
  input.Close();
  replacement.Commit();
  return output;
}

}  // namespace parafold
