#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "conversion/files/file.h"

namespace parafold {

// A new file that takes the place of `target` only on Commit(): it is written in the target's
// folder, without a name where the system allows it or else under a short temporary one, and
// then renamed over the target in one step. Until then the target, or a link standing there, is
// untouched; without a Commit the file is removed.
//
// The new file is made like `original`, the file it is made from: its permission bits are the
// original's, narrowed by the umask and by those of an earlier file at the target, so that a
// result is never more open than its source or than the file it replaces; on Linux the
// original's ACL and group are taken into account too (see GiveNoMoreAccessThan), and so are
// those the original's own folders keep out where it is reached through a link from another
// folder; its access is taken again just before Commit puts the file in place, so that a source
// narrowed meanwhile narrows its output too. `original` must stay open until then. A file that
// stands at the target when the new one takes its place is flushed to disk first, so that a
// crash leaves the old file or the new one.
// The constructor refuses a target whose entry is the only name of the original's data, and
// fails closed when it cannot tell.
class ReplacementFile {
 public:
  ReplacementFile(std::filesystem::path target, const File& original);
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  File& file() noexcept { return file_; }
  // Asks the file system to set aside room for `bytes` of output at once, so that the writes
  // need not find it piece by piece; Commit gives back what was not used. Only a hint: where the
  // system cannot, or the disk has less room, the writes find their room as they go.
  void ReserveRoom(std::uint64_t bytes) noexcept;
  void Commit();

 private:
  std::filesystem::path target_;
  std::string temporary_;  // the file name in the target's folder; empty while it has none
#ifndef _WIN32
  bool MoveIntoEmptyPlace(const std::string& targetName);
  void RemoveTemporary() noexcept;
  void TakeAccessAgain();
  const File& original_;
  unsigned reach_ = 0777;             // what the original's folders let others reach
  std::int64_t originalChanged_ = 0;  // its status change time when its access was taken
  File folder_;                       // the target's folder, open to make every name in it
  bool reserved_ = false;             // room past the end may have been set aside
#endif
  File file_;
  bool committed_ = false;
};

}  // namespace parafold
