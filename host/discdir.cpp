#include "host/discdir.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "host/dvd.h"
#include "host/os.h"

namespace fs = std::filesystem;

namespace host {

namespace {

// The disc transfers in 32-byte units: a file is padded to a multiple of 32
// bytes, and a read of its last bytes may go one unit further (the tail of a
// synchronous read, core/dvdcontentmgr.h).
constexpr u64 kTransferPadding = 32;
// Pieces of a scattered read handed to one preadv call.
constexpr int kPiecesPerCall = 256;
static_assert(kPiecesPerCall <= IOV_MAX);
// Start addresses are in 4-byte units in 32 bits.
constexpr u64 kDiscCapacity = u64{0xFFFFFFFF} * 4;

struct DiscFile {
  std::string name;        // lower case, '/' between components
  std::string targetPath;  // where the bytes are: a path from the root with no links, '/' between components
  u32 length;
  u32 startAddr;           // 4-byte units
};

struct Disc {
  std::mutex mutex;
  bool mounted = false;
  int rootFd = -1;  // the folder, opened at mount; reads go beneath it
  std::vector<DiscFile> files;  // by entry number, in name order
  std::unordered_map<std::string, s32> byName;
};

// Never destroyed: the drive's thread may still read while the program exits.
Disc& TheDisc() {
  static Disc* disc = new Disc;
  return *disc;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsPlainRelativePath(const char* path) {
  if (path == nullptr || path[0] == '\0' || path[0] == '/') return false;
  if (std::strchr(path, '\\') != nullptr || std::strchr(path, ':') != nullptr) return false;
  const char* component = path;
  for (const char* p = path;; ++p) {
    if (*p == '/' || *p == '\0') {
      const size_t n = static_cast<size_t>(p - component);
      if (n == 0) return false;
      if (n == 1 && component[0] == '.') return false;
      if (n == 2 && component[0] == '.' && component[1] == '.') return false;
      if (*p == '\0') return true;
      component = p + 1;
    }
  }
}

// True when path lies inside root (both canonical).
bool IsInside(const fs::path& path, const fs::path& root) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return p != path.end();
}

// Opens a regular file at a link-free path beneath the root, one component at
// a time and following no link: a file or folder replaced by a link after the
// mount is refused at the read, so no read leaves the disc folder. -1 when the
// path does not lead to a regular file that way.
int OpenBeneath(int rootFd, const std::string& targetPath) {
  int dirFd = rootFd;
  size_t start = 0;
  for (;;) {
    const size_t slash = targetPath.find('/', start);
    const std::string component = targetPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const bool last = slash == std::string::npos;
    // O_NONBLOCK: a FIFO put in a file's place must not stall the reader.
    const int flags = last ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC
                           : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int fd = openat(dirFd, component.c_str(), flags);
    if (dirFd != rootFd) close(dirFd);
    if (fd < 0) return -1;
    if (last) {
      struct stat info {};
      if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
      }
      return fd;
    }
    dirFd = fd;
    start = slash + 1;
  }
}

}  // namespace

bool DiscDir_Mount(const char* dir, std::string* error) {
  std::error_code ec;
  const fs::path root = fs::canonical(dir != nullptr ? dir : "", ec);
  if (ec || !fs::is_directory(root, ec)) {
    if (error != nullptr) *error = "the folder does not exist";
    DiscDir_Unmount();
    return false;
  }

  std::vector<DiscFile> files;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    if (error != nullptr) *error = "the folder cannot be read: " + ec.message();
    DiscDir_Unmount();
    return false;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec)) continue;
    // A link that leads out of the folder is not part of the disc.
    const fs::path target = fs::canonical(it->path(), ec);
    if (ec || !IsInside(target, root)) continue;
    const u64 size = it->file_size(ec);
    if (ec) continue;
    const std::string name = Lower(it->path().lexically_relative(root).generic_string());
    if (size > 0x7FFFFFFF) {
      OSReport("DVD: %s is too large for the disc (%llu bytes) and is left out\n", name.c_str(),
               static_cast<unsigned long long>(size));
      continue;
    }
    files.push_back({name, target.lexically_relative(root).generic_string(), static_cast<u32>(size), 0});
  }
  std::sort(files.begin(), files.end(), [](const DiscFile& a, const DiscFile& b) { return a.name < b.name; });

  std::unordered_map<std::string, s32> byName;
  std::vector<DiscFile> laidOut;
  u64 cursor = 0;
  for (DiscFile& file : files) {
    if (byName.count(file.name) != 0) {
      OSReport("DVD: %s is on the disc twice (names differ only in case); the second is left out\n",
               file.name.c_str());
      continue;
    }
    if (cursor + file.length > kDiscCapacity) {
      OSReport("DVD: the disc is full at %s; it and the files after it are left out\n", file.name.c_str());
      break;
    }
    file.startAddr = static_cast<u32>(cursor / 4);
    cursor = (cursor + file.length + kDiscFileAlign - 1) / kDiscFileAlign * kDiscFileAlign;
    byName.emplace(file.name, static_cast<s32>(laidOut.size()));
    laidOut.push_back(std::move(file));
  }

  const int rootFd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) {
    if (error != nullptr) *error = std::string("the folder cannot be opened: ") + std::strerror(errno);
    DiscDir_Unmount();
    return false;
  }
  Disc& disc = TheDisc();
  std::lock_guard<std::mutex> lock(disc.mutex);
  if (disc.rootFd >= 0) close(disc.rootFd);
  disc.rootFd = rootFd;
  disc.files = std::move(laidOut);
  disc.byName = std::move(byName);
  disc.mounted = true;
  return true;
}

void DiscDir_Unmount() {
  Disc& disc = TheDisc();
  std::lock_guard<std::mutex> lock(disc.mutex);
  disc.files.clear();
  disc.byName.clear();
  disc.mounted = false;
  if (disc.rootFd >= 0) close(disc.rootFd);
  disc.rootFd = -1;
}

bool DiscDir_IsMounted() {
  Disc& disc = TheDisc();
  std::lock_guard<std::mutex> lock(disc.mutex);
  return disc.mounted;
}

s32 DiscDir_Find(const char* path) {
  if (!IsPlainRelativePath(path)) return -1;
  Disc& disc = TheDisc();
  std::lock_guard<std::mutex> lock(disc.mutex);
  const auto found = disc.byName.find(Lower(path));
  return found != disc.byName.end() ? found->second : -1;
}

bool DiscDir_Info(s32 entry, u32* startAddr, u32* length) {
  Disc& disc = TheDisc();
  std::lock_guard<std::mutex> lock(disc.mutex);
  if (entry < 0 || static_cast<size_t>(entry) >= disc.files.size()) return false;
  *startAddr = disc.files[static_cast<size_t>(entry)].startAddr;
  *length = disc.files[static_cast<size_t>(entry)].length;
  return true;
}

u32 DiscDir_NumEntries() {
  Disc& disc = TheDisc();
  std::lock_guard<std::mutex> lock(disc.mutex);
  return static_cast<u32>(disc.files.size());
}

s32 DiscDir_Read(s32 entry, void* out, s32 length, s32 offset) {
  if (length < 0) return DVD_RESULT_FAILED;
  const DiscReadPiece piece{out, static_cast<u32>(length)};
  return DiscDir_ReadScattered(entry, &piece, 1, offset);
}

s32 DiscDir_ReadScattered(s32 entry, const DiscReadPiece* pieces, u32 count, s32 offset) {
  if (offset < 0 || (pieces == nullptr && count > 0)) return DVD_RESULT_FAILED;
  u64 length = 0;
  for (u32 i = 0; i < count; ++i) {
    if (pieces[i].to == nullptr && pieces[i].length > 0) return DVD_RESULT_FAILED;
    length += pieces[i].length;
  }
  if (length > 0x7FFFFFFF) return DVD_RESULT_FAILED;

  std::string targetPath;
  u64 fileLength = 0;
  int rootFd = -1;
  {
    Disc& disc = TheDisc();
    std::lock_guard<std::mutex> lock(disc.mutex);
    if (entry < 0 || static_cast<size_t>(entry) >= disc.files.size()) return DVD_RESULT_FAILED;
    targetPath = disc.files[static_cast<size_t>(entry)].targetPath;
    fileLength = disc.files[static_cast<size_t>(entry)].length;
    // A copy of the root: a mount on another thread may close the original.
    rootFd = fcntl(disc.rootFd, F_DUPFD_CLOEXEC, 0);
  }
  if (rootFd < 0) return DVD_RESULT_FAILED;
  const u64 start = static_cast<u64>(offset);
  const u64 end = start + length;
  const u64 paddedEnd = (fileLength + kTransferPadding - 1) / kTransferPadding * kTransferPadding;
  const bool refused = start > paddedEnd || end > paddedEnd + kTransferPadding;
  const int fd = refused || length == 0 ? -1 : OpenBeneath(rootFd, targetPath);
  close(rootFd);
  if (refused) return DVD_RESULT_FAILED;
  if (length == 0) return 0;
  if (fd < 0) {
    OSReport("DVD: %s cannot be read inside the disc folder (replaced or removed since the mount)\n",
             targetPath.c_str());
    return DVD_RESULT_FAILED;
  }
  // The bytes the file has go in by preadv, kPiecesPerCall pieces at most a
  // call; (piece, at) is the first byte not yet filled.
  const u64 wanted = start < fileLength ? std::min(end, fileLength) - start : 0;
  u32 piece = 0;
  u64 at = 0;
  u64 done = 0;
  iovec vectors[kPiecesPerCall];
  while (done < wanted) {
    int n = 0;
    u64 asked = 0;
    for (u32 i = piece; i < count && n < kPiecesPerCall && asked < wanted - done; ++i) {
      const u64 skip = i == piece ? at : 0;
      const u64 take = std::min<u64>(pieces[i].length - skip, wanted - done - asked);
      if (take == 0) continue;
      vectors[n++] = {static_cast<u8*>(pieces[i].to) + skip, static_cast<size_t>(take)};
      asked += take;
    }
    const ssize_t got = preadv(fd, vectors, n, static_cast<off_t>(start + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // an error, or the file became shorter since the mount
    done += static_cast<u64>(got);
    for (u64 left = static_cast<u64>(got); left > 0;) {
      const u64 step = std::min<u64>(pieces[piece].length - at, left);
      at += step;
      left -= step;
      if (at == pieces[piece].length) {
        ++piece;
        at = 0;
      }
    }
  }
  close(fd);
  if (done < wanted) return DVD_RESULT_FAILED;
  // The transfer unit's bytes past the end of the file read as zeros.
  for (; piece < count; ++piece, at = 0) {
    if (pieces[piece].length > at) {
      std::memset(static_cast<u8*>(pieces[piece].to) + at, 0, static_cast<size_t>(pieces[piece].length - at));
    }
  }
  return static_cast<s32>(length);
}

}  // namespace host
