#include "conversion/convert_file.h"

#include "conversion/files/file.h"
#include "conversion/files/replacement_file.h"
#include "conversion/join/chunked_join.h"
#include "conversion/join/line_joining.h"

namespace parafold {

void ConvertFile(const std::filesystem::path& source, const std::filesystem::path& output,
                 const JoinOptions& options) {
  File input = File::OpenForReading(source);
  ReplacementFile replacement(output, input.Status());
  JoinFile(input, input, replacement.file(), options);
  input.Close();
  replacement.Commit();
}

}  // namespace parafold
