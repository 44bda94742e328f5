#include "conversion/join/stream_pass.h"

#include <algorithm>
#include <span>

#include "conversion/join/join_kernels.h"

namespace parafold::join {

std::uint64_t JoinStream(std::string_view head, TextStart start, ByteSource& rest, ByteSink& output,
                         const JoinOptions& options, std::size_t bufferSize, ScratchBuffer& input,
                         ScratchBuffer& outputBuffer) {
  const JoinKernel& kernel = SelectedJoinKernel();
  bufferSize = std::max<std::size_t>(bufferSize, 1);
  const std::span<char> buffer = input.Get(bufferSize);
  OutputBuffer out(output, outputBuffer.Get(OutputSizeFor(bufferSize)));
  out.Put(head.data(), start.markSize);
  head.remove_prefix(start.markSize);
  const std::uint64_t joins = WithUnitsOf(start.encoding, [&]<class Units>(Units) {
    Joiner<Units> joiner(out, kernel, options);
    // The start as if it had been read in buffers of the same size (a small buffer size is how
    // the tests feed a text in pieces).
    for (std::size_t at = 0; at < head.size(); at += bufferSize) {
      joiner.Feed(head.data() + at, std::min(bufferSize, head.size() - at));
    }
    while (const std::size_t count = rest.ReadSome(buffer)) joiner.Feed(buffer.data(), count);
    joiner.Finish();
    return joiner.joins();
  });
  out.Flush();
  return joins;
}

}  // namespace parafold::join
