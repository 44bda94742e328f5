#include "conversion/files/access_linux.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

#include "conversion/base/conversion_error.h"

namespace parafold {

namespace {

constexpr unsigned kRwx = 07;

struct AclFree {
  void operator()(void* acl) const noexcept { acl_free(acl); }
};
using Acl = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;

bool Unsupported(int error) { return error == ENOTSUP || error == ENOSYS; }

struct stat StatusOf(const File& file, Operation operation) {
  struct stat status {};
  if (::fstat(file.handle(), &status) != 0) {
    throw ConversionError(operation, file.name(), LastSystemError());
  }
  return status;
}

unsigned BitsOf(acl_entry_t entry) {
  acl_permset_t permissions = nullptr;
  acl_get_permset(entry, &permissions);
  return (acl_get_perm(permissions, ACL_READ) == 1 ? 4u : 0u) |
         (acl_get_perm(permissions, ACL_WRITE) == 1 ? 2u : 0u) |
         (acl_get_perm(permissions, ACL_EXECUTE) == 1 ? 1u : 0u);
}

void Narrow(acl_entry_t entry, unsigned bits) {
  acl_permset_t permissions = nullptr;
  acl_get_permset(entry, &permissions);
  if ((bits & 4) == 0) acl_delete_perm(permissions, ACL_READ);
  if ((bits & 2) == 0) acl_delete_perm(permissions, ACL_WRITE);
  if ((bits & 1) == 0) acl_delete_perm(permissions, ACL_EXECUTE);
  acl_set_permset(entry, permissions);
}

// The entries of an ACL by their kind, and the least access it gives anyone who is not the owner.
struct Entries {
  acl_entry_t owner = nullptr, group = nullptr, mask = nullptr, other = nullptr;

  explicit Entries(acl_t acl) {
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
      acl_tag_t tag = ACL_UNDEFINED_TAG;
      acl_get_tag_type(entry, &tag);
      switch (tag) {
        case ACL_USER_OBJ:
          owner = entry;
          break;
        case ACL_GROUP_OBJ:
          group = entry;
          break;
        case ACL_MASK:
          mask = entry;
          break;
        case ACL_OTHER:
          other = entry;
          break;
        default:
          named.push_back(entry);  // users and groups by name; the mask bounds them
          namedGroup.push_back(tag == ACL_GROUP);
      }
    }
  }

  // The least any group (and, with `users`, any named user) or the others get.
  unsigned Least(bool users) const {
    const unsigned bound = mask != nullptr ? BitsOf(mask) : kRwx;
    unsigned least = BitsOf(other) & BitsOf(group) & bound;
    for (std::size_t i = 0; i < named.size(); ++i) {
      if (users || namedGroup[i]) least &= BitsOf(named[i]) & bound;
    }
    return least;
  }

  std::vector<acl_entry_t> named;
  std::vector<bool> namedGroup;
};

void ChangeMode(File& made, mode_t mode) {
  if (::fchmod(made.handle(), mode) != 0) {
    throw ConversionError(Operation::kCreate, made.name(), LastSystemError());
  }
}

}  // namespace

void GiveNoMoreAccessThan(File& made, const File& original, unsigned reach) {
  const struct stat source = StatusOf(original, Operation::kRead);
  const struct stat created = StatusOf(made, Operation::kCreate);
  // Already within the source's mode bits as they were when `made` was made; taken again, they
  // may have been narrowed since, and those its folders keep out get nothing.
  const unsigned bits = created.st_mode & source.st_mode & reach & 0777;
  // The group class of the source is meant for the source's group, not for another.
  const bool otherGroup = created.st_gid != source.st_gid &&
                          ::fchown(made.handle(), static_cast<uid_t>(-1), source.st_gid) != 0;

  Acl acl(acl_get_fd(original.handle()));
  if (!acl && !Unsupported(errno)) {
    throw ConversionError(Operation::kRead, original.name(), LastSystemError());
  }
  mode_t equivalent = 0;
  const bool sourcePlain = !acl || acl_equiv_mode(acl.get(), &equivalent) == 0;
  const int inherited = acl_extended_fd(made.handle());
  if (inherited < 0 && !Unsupported(errno)) {
    throw ConversionError(Operation::kCreate, made.name(), LastSystemError());
  }
  if (sourcePlain && inherited != 1) {  // permission bits alone, as almost always
    unsigned narrowed = bits;
    if (otherGroup) {
      const unsigned least = (source.st_mode >> 3) & source.st_mode & kRwx;
      narrowed = (bits & ~070u) | (bits & (least << 3));
    }
    if (narrowed != (created.st_mode & 0777)) ChangeMode(made, narrowed);
    return;
  }
  if (!acl) acl.reset(acl_from_mode(source.st_mode & 0777));
  if (!acl) throw ConversionError(Operation::kCreate, made.name(), LastSystemError());

  Entries entries(acl.get());
  Narrow(entries.owner, bits >> 6);
  Narrow(entries.mask != nullptr ? entries.mask : entries.group, (bits >> 3) & kRwx);
  Narrow(entries.other, bits & kRwx);
  if (otherGroup) Narrow(entries.group, entries.Least(false));
  // Whether a user or group named in the ACL can reach the source is known only where everyone
  // can.
  if ((reach & kRwx) == 0) {
    for (acl_entry_t entry : entries.named) Narrow(entry, 0);
  }
  if (acl_set_fd(made.handle(), acl.get()) == 0) return;
  // The output's file system holds no ACL, or not this one: too many entries for it (ENOSPC on
  // ext4, E2BIG on FUSE), extended attributes kept read-only (EPERM). The permission bits alone
  // cannot say what the source's named entries do, so everyone but the owner gets the least
  // the source gives anyone but its owner: never more than the ACL would give, as cp leaves it.
  const unsigned least = entries.Least(true);
  ChangeMode(made, (BitsOf(entries.owner) << 6) | (least << 3) | least);
}

unsigned FolderReach(const File& original, int outputFolder) {
  struct stat entry {};
  // Not a link: the output is in the source's own folder, which lets the same people reach it.
  if (::lstat(original.name().c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return 0777;
  constexpr unsigned kOwnerOnly = 0700;  // where the folders cannot be looked at
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(original.name(), error);
  struct stat output {};
  struct stat source {};
  struct stat folder {};
  if (error || ::fstat(outputFolder, &output) != 0 || ::fstat(original.handle(), &source) != 0 ||
      ::stat(real.parent_path().c_str(), &folder) != 0) {
    return kOwnerOnly;
  }
  if (folder.st_dev == output.st_dev && folder.st_ino == output.st_ino) return 0777;
  bool group = true, others = true;
  for (std::filesystem::path at = real.parent_path();; at = at.parent_path()) {
    if (::stat(at.c_str(), &folder) != 0) return kOwnerOnly;
    // Each class must be let through whichever of the folder's classes its people fall in: its
    // owner, its group or the others. An ACL can keep out someone its bits let in: such a folder
    // is taken to let nobody through.
    const bool acl = ::getxattr(at.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
    const unsigned searchable = acl ? 0 : folder.st_mode & 0111;
    others = others && searchable == 0111;
    group = group && (searchable == 0111 || (folder.st_gid == source.st_gid && searchable == 0110));
    if (at == at.root_path() || at.parent_path() == at) break;
  }
  return 0700 | (group ? 070u : 0u) | (others ? 07u : 0u);
}

}  // namespace parafold
