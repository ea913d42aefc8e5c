// Save folders a write cannot change, for the plays that meet them: the
// immutable flag of a folder, and save data on a full disk.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

namespace brisvane_test {

// Sets or clears the immutable flag of a folder; false where the file system
// or the user may not.
inline bool SetImmutable(const std::string& dir, bool on) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// Save data on a full disk: every write into its folder fails with no space
// left (each write's temporary file is a link to /dev/full; the folder is
// made read-only, and immutable where the user may write read-only folders
// anyway, so that the links stay). Undone when it goes.
class FullSaveDisk {
 public:
  explicit FullSaveDisk(std::string root) : mSave(std::move(root) + "/save") {
    for (const char* file : kSaveFiles) std::filesystem::create_symlink("/dev/full", Link(file));
    ::chmod(mSave.c_str(), 0555);
    if (!Full()) SetImmutable(mSave, true);
    mFull = Full();
  }
  ~FullSaveDisk() {
    SetImmutable(mSave, false);
    ::chmod(mSave.c_str(), 0700);
    for (const char* file : kSaveFiles) std::filesystem::remove(Link(file));
  }
  bool IsFull() const { return mFull; }

 private:
  static constexpr const char* kSaveFiles[] = {"globals.dat", "game1.dat", "game2.dat",
                                               "game3.dat",   "game4.dat", "banner.bin"};
  std::string Link(const char* file) const { return mSave + "/." + file + ".part"; }
  // A link that cannot be taken away: the host's write finds it again.
  bool Full() const {
    const std::string probe = mSave + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }
  std::string mSave;
  bool mFull = false;
};

}  // namespace brisvane_test
