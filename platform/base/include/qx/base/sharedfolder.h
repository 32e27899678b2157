#pragma once
// Folders that several accounts share.  A data folder an administrator made for a group
// (group read-write, often setgid) is used by every member in turn: what one member's
// run makes in it (the run lock, the work folder, journals, lock files, tables, settings,
// queued jobs) must stay usable by the next.  So a file or folder made inside a
// registered shared folder takes that folder's own group rights and, when the folder is
// setgid, its group, whatever the umask of the account that made it.  Outside every
// shared folder the creators below behave as open(2) and mkdir(2) do.
//
// Every creator of files and folders in the data folder goes through here.
#include <sys/types.h>

#include <filesystem>
#include <system_error>

namespace qx::base {

// Registers a folder as shared (kept as its absolute, normalized form; a path counts as
// inside it only lexically, as with scratch folders).  Registering twice counts once.
void addSharedFolder(const std::filesystem::path& folder);
void removeSharedFolder(const std::filesystem::path& folder);

// Opens path with flags | O_CREAT and mode as open(2) does.  A file this call makes
// inside a shared folder then gets that folder's group read and write rights (its owner
// and other rights stay as mode and the umask give them) and, in a setgid folder, the
// folder's group.  -1 with errno on failure.
int openCreating(const std::filesystem::path& path, int flags, mode_t mode);

// Makes folder and any missing parents (as std::filesystem::create_directories).
// Inside a shared folder each folder made gets the shared folder's group rights (read,
// write, enter) and setgid bit and group; a folder on the way that this account owns and
// that grants its group less than the shared folder does (made by an earlier run under
// a narrower umask) is widened to it.  False with ec set on failure.
bool makeFolders(const std::filesystem::path& folder, std::error_code& ec);
void makeFolders(const std::filesystem::path& folder);  // raises std::filesystem::filesystem_error

// A file of this account's inside a shared folder that another library made (the PDF
// writer's) or an earlier run made under a narrower umask: it gets at least the
// folder's group read and write rights, and its group when the folder is setgid.
void shareOwnFile(const std::filesystem::path& path);

// Registers a folder for its own lifetime.
class SharedFolder {
 public:
  explicit SharedFolder(std::filesystem::path folder) : folder_(std::move(folder)) { addSharedFolder(folder_); }
  ~SharedFolder() { removeSharedFolder(folder_); }
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;

 private:
  std::filesystem::path folder_;
};

}  // namespace qx::base
