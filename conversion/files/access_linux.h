#pragma once

#include "conversion/files/file.h"

namespace parafold {

// Linux only. Gives `made`, a file just made beside `original` to hold its output, no more
// access than `original` gives anyone, so that whoever cannot read the source cannot read the
// output either. Called again on a file it was called on, it narrows it to the source's access
// as it is then.
// - the source's ACL is carried over, each class narrowed to the bits `made` has (the source's,
//   narrowed by the umask or the folder's default ACL, and by an earlier output) and to the
//   source's bits as they are now; what a folder's default ACL added to `made` is dropped;
// - `made` is given the source's group where the user may set it; where not (a setgid folder
//   gave it the folder's group, say), that group gets no more than the least the source gives
//   any group or the others;
// - where `made`'s file system holds no ACL, or cannot hold this one, everyone but the owner gets
//   no more than the least the source's ACL gives anyone but its owner;
// - `reach` (from FolderReach) takes away what those the source's folders keep out would get.
// Throws ConversionError naming `made` when its access cannot be set.
void GiveNoMoreAccessThan(File& made, const File& original, unsigned reach = 0777);

// The permission bits that those who can reach `original` through its own folders may be given,
// where its output goes to the folder open as `outputFolder`: all of them when that is the
// source's own folder. For a source reached through a link from another folder, the group and
// others get nothing unless every folder from the source's own up to / lets them through (a
// folder's group counts where it is the source's group; a folder with an ACL lets nobody
// through).
unsigned FolderReach(const File& original, int outputFolder);

}  // namespace parafold
