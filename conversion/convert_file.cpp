#include "conversion/convert_file.h"

#include <atomic>

#include "conversion/base/conversion_error.h"
#include "conversion/base/refusal.h"
#include "conversion/files/file.h"
#include "conversion/files/replacement_file.h"
#include "conversion/join/restore_text.h"

namespace parafold {

namespace {

// The source as the pass reads it, both ways, noting how far into it any read reached.
class WatchedSource final : public ByteSource, public PositionalSource {
 public:
  explicit WatchedSource(File& file) : file_(file) {}

  std::size_t ReadSome(std::span<char> buffer) override {
    const std::size_t count = file_.ReadSome(buffer);
    streamed_ += count;
    Reached(streamed_);
    return count;
  }
  std::optional<std::uint64_t> RegularFileSize() const override { return file_.RegularFileSize(); }
  std::size_t ReadAt(std::span<char> buffer, std::uint64_t offset) override {
    const std::size_t count = file_.ReadAt(buffer, offset);
    Reached(offset + count);
    return count;
  }

  std::uint64_t reached() const noexcept { return reached_.load(); }

 private:
  void Reached(std::uint64_t end) noexcept {  // the threads of the pass read at once
    std::uint64_t seen = reached_.load();
    while (seen < end && !reached_.compare_exchange_weak(seen, end)) {
    }
  }

  File& file_;
  std::uint64_t streamed_ = 0;  // only one thread reads the stream
  std::atomic<std::uint64_t> reached_{0};
};

// A file changed while it was read gives a text that never existed whole, as GNU tar knows:
// its size or modification time differ from those at the start. Reads that ended before the
// size it had then are its end where nothing more can be read there now: a sysfs file, or a
// FUSE file, can say it is larger than what it holds (cat reads them too). Anything there now
// was put there as it was read: cut, then grown again.
void ThrowIfChanged(File& source, const FileStatus& before, const WatchedSource& watched) {
  if (!before.regular) return;  // a pipe or a device has no size to keep
  const FileStatus after = source.Status();
  bool changed = after.size != before.size || after.modified != before.modified;
  if (!changed && watched.reached() < before.size) {
    char probe = 0;
    changed = source.ReadAt({&probe, 1}, watched.reached()) != 0;
  }
  if (changed) throw ConversionError(Operation::kRead, source.name(), Refusal::kSourceChanged);
}

}  // namespace

void ConvertFile(const std::filesystem::path& source, const std::filesystem::path& output,
                 const JoinOptions& options, Sources sources, DictionaryShelf* dictionaries,
                 TextStats* stats) {
  File input =
      sources == Sources::kAny ? File::OpenForReading(source) : File::OpenRegularForReading(source);
  const FileStatus before = input.Status();
  ReplacementFile replacement(output, input);
  if (before.regular) replacement.ReserveRoom(before.size);  // the output is rarely larger
  WatchedSource watched(input);
  RestoreText(watched, &watched, replacement.file(), options,
              {.threads = FileThreads(),
               .onlyOnIdleProcessors = true,
               .dictionaries = dictionaries,
               .stats = stats});
  ThrowIfChanged(input, before, watched);
#ifdef _WIN32
  // Windows renames nothing over a file held open, and the entry at the output path may be a
  // hard link to the source; the output takes its folder's access there, not the source's.
  input.Close();
  replacement.Commit();
#else
  replacement.Commit();  // takes the source's access again, so it is still open
  input.Close();
#endif
}

}  // namespace parafold
