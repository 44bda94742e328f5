#include "conversion/join/line_joining.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "conversion/join/join_kernels.h"
#include "conversion/join/joiner.h"
#include "conversion/join/paragraph_pass.h"

namespace parafold {

namespace {

using join::ByteOrderMark;
using join::ByteUnits;
using join::Encoding;
using join::FindByteOrderMark;
using join::Joiner;
using join::OutputBuffer;
using join::OutputSizeFor;
using join::ScratchBuffer;
using join::Utf16Units;

// Joins the rest of the text, after the `have` bytes at the start of `buffer`.
template <class Units>
void Run(std::span<char> buffer, std::size_t have, ByteSource& source, OutputBuffer& out,
         const JoinKernel& kernel, const JoinOptions& options) {
  Joiner<Units> joiner(out, kernel, options);
  joiner.Feed(buffer.data(), have);  // the first reads may have filled more than `buffer`
  while (const std::size_t count = source.ReadSome(buffer)) joiner.Feed(buffer.data(), count);
  joiner.Finish();
}

thread_local ScratchBuffer inputScratch, outputScratch;

}  // namespace

void JoinContinuationLines(ByteSource& source, ByteSink& output, std::size_t bufferSize,
                           const JoinOptions& options) {
  if (options.paragraphs) {
    join::RestoreParagraphs(nullptr, source, output,
                            {.language = options.language,
                             .dropPageFurniture = options.dropPageFurniture});
    return;
  }
  const JoinKernel& kernel = SelectedJoinKernel();
  bufferSize = std::max<std::size_t>(bufferSize, 1);
  // Room for three bytes at least, so that the first reads hold any byte order mark.
  const std::span<char> room = inputScratch.Get(std::max<std::size_t>(bufferSize, 3));
  const std::span<char> buffer = room.first(bufferSize);
  OutputBuffer out(output, outputScratch.Get(OutputSizeFor(bufferSize)));

  // The first bytes tell the encoding by its byte order mark.
  std::size_t have = 0;
  while (have < 3) {
    const std::size_t count =
        source.ReadSome(room.subspan(have, std::min(bufferSize, room.size() - have)));
    if (count == 0) break;
    have += count;
  }
  const ByteOrderMark mark = FindByteOrderMark({room.data(), have});
  out.Put(room.data(), mark.size);
  // The text after the mark is moved to the front, where the next reads go.
  have -= mark.size;
  std::memmove(room.data(), room.data() + mark.size, have);
  switch (mark.encoding) {
    case Encoding::kUtf16Le:
      Run<Utf16Units<false>>(buffer, have, source, out, kernel, options);
      break;
    case Encoding::kUtf16Be:
      Run<Utf16Units<true>>(buffer, have, source, out, kernel, options);
      break;
    case Encoding::kBytes:
      Run<ByteUnits>(buffer, have, source, out, kernel, options);
      break;
  }
  out.Flush();
}

}  // namespace parafold
