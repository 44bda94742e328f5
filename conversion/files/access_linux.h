#pragma once

#include "conversion/files/file.h"

namespace parafold {

// Linux only. Gives `made`, a file just made beside `original` to hold its output, no more
// access than `original` gives anyone, so that whoever cannot read the source cannot read the
// output either:
// - the source's ACL is carried over, each class narrowed to the bits `made` was created with
//   (the source's, narrowed by the umask or the folder's default ACL, and by an earlier output);
//   what a folder's default ACL added to `made` is dropped;
// - `made` is given the source's group where the user may set it; where not (a setgid folder
//   gave it the folder's group, say), that group gets no more than the least the source gives
//   any group or the others;
// - where `made`'s file system holds no ACL, everyone but the owner gets no more than the least
//   the source's ACL gives anyone but its owner.
// Throws ConversionError naming `made` when its access cannot be set.
void GiveNoMoreAccessThan(File& made, const File& original);

}  // namespace parafold
