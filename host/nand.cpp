/*
 * Emulates flash memory with two host folders, save and tmp, under a root that NANDSetRoot must
 * set before any path is accepted. The Async calls check their arguments at once, then Issue
 * queues the work as a closure. A detached thread takes requests from the front of the queue and
 * hands the results to the callbacks; in manual or synchronous mode NANDRunPending does so on the
 * calling thread. The threads share one Flash under its mutex, with event counts to wake the I/O
 * thread and those who wait for idle.
 */
#include "host/nand.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/eventcount.h"
#include "host/os.h"

namespace {

constexpr const char* kHomeDir = "/save";
constexpr const char* kDirs[] = {"save", "tmp"};

// An open file. Reads go to the host file; a file open for writing holds its
// whole contents, which each write commits.
struct OpenFile {
  std::string hostPath;
  u8 access = 0;
  // Stays -1 in a file open for writing, by which the seek and the close know that there is no
  // descriptor to use.
  int fd = -1;  // reading
  std::vector<u8> contents;  // writing
  u64 position = 0;
};

// One issued call, waiting in the queue. When injected is set, work is not run and injectedResult
// goes to the callback in its place. block is handed back to the callback, so the caller keeps it
// alive until then.
struct Request {
  std::function<s32()> work;
  NANDCallback callback;
  NANDCommandBlock* block;
  bool injected;
  s32 injectedResult;
};

struct Flash {
  std::mutex mutex;  // guards everything below
  host::EventCount work;  // a request was queued, or stop
  host::EventCount done;  // a request called back
  std::deque<Request> queue;
  // Requests taken from the queue whose callback has not returned yet; NANDWaitIdle needs it, as
  // the queue is already empty while the last one runs.
  u32 running = 0;
  bool manual = false;
  bool synchronous = false;  // each request runs as it is issued, on the caller's thread
  bool started = false;
  std::thread thread;
  // Empty while nothing is mounted, which makes HostPath refuse every path.
  std::string root;
  std::deque<s32> injected;
  // ~0u means that no answer is set and NANDCheckAsync works out a real one.
  u32 checkAnswer = ~0u;
  bool refuseChanges = false;  // a folder the host will not let be written
  u32 allowanceBlocks = 1024;  // 16 MB
  u32 allowanceInodes = 32;
};

// Never destroyed: the I/O thread may still wait on it while the program exits.
Flash& TheFlash() {
  static Flash* flash = new Flash;
  return *flash;
}

// Set (tests): what would change the folder is refused as the host refuses
// a folder it may not write.
bool RefusesChanges() {
  Flash& flash = TheFlash();
  std::lock_guard<std::mutex> lock(flash.mutex);
  return flash.refuseChanges;
}

// Gives a copy taken under the lock. Like RefusesChanges it locks the mutex itself, so a caller
// must not hold it already.
std::string Root() {
  Flash& flash = TheFlash();
  std::lock_guard<std::mutex> lock(flash.mutex);
  return flash.root;
}

// The host path of a flash path: a file ("/save/x") or, with wantDir, one of
// the two directories. Empty for a path that is refused.
std::string HostPath(const char* path, bool wantDir) {
  if (path == nullptr || path[0] != '/' || std::strlen(path) >= NAND_MAX_PATH) return {};
  std::vector<std::string> parts;
  std::string part;
  // Splits at each slash: "/save/x" gives "save" and "x". The ending zero closes the last part
  // too, so a trailing slash leaves an empty part and the path is refused.
  for (const char* c = path + 1;; ++c) {
    if (*c == '/' || *c == '\0') {
      // Refusing a leading dot keeps out "." and "..", and also the temporary files that
      // CommitAtomically makes.
      if (part.empty() || part[0] == '.') return {};
      parts.push_back(part);
      part.clear();
      if (*c == '\0') break;
    } else if (*c == '\\' || static_cast<unsigned char>(*c) < 0x20) {
      return {};
    } else {
      part += *c;
    }
  }
  if (parts.size() != (wantDir ? 1u : 2u)) return {};
  if (parts[0] != kDirs[0] && parts[0] != kDirs[1]) return {};
  const std::string root = Root();
  if (root.empty()) return {};
  std::string host = root + "/" + parts[0];
  if (!wantDir) host += "/" + parts[1];
  return host;
}

std::string DirOf(const std::string& hostPath) { return hostPath.substr(0, hostPath.rfind('/')); }

// Turns a host errno into a flash result; an error with no case here becomes NAND_RESULT_FATAL.
s32 ResultOf(int error) {
  switch (error) {
    case ENOENT:
      return NAND_RESULT_NOEXISTS;
    case EEXIST:
      return NAND_RESULT_EXISTS;
    case ENOSPC:
    case EDQUOT:
      return NAND_RESULT_MAXBLOCKS;
    case EIO:
      return NAND_RESULT_ECC_CRIT;
    case EACCES:
    case EPERM:
    case EROFS:
      return NAND_RESULT_ACCESS;
    default:
      return NAND_RESULT_FATAL;
  }
}

// A new, renamed or removed name is recorded in the folder, not in the file, so it is sure to last
// through a power loss only once the folder itself is synced.
bool SyncDir(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// write may take fewer bytes than asked, so this goes on from where it stopped, and a call that a
// signal interrupted is made again. A size of 0 succeeds without a write.
bool WriteAll(int fd, const u8* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Replaces the file with the bytes: a temporary file beside it, synced,
// renamed over it, and the folder synced.
s32 CommitAtomically(const std::string& hostPath, const u8* data, size_t size) {
  const std::string dir = DirOf(hostPath);
  // "/r/save/x" is written by way of "/r/save/.x.part". The same folder keeps both on one file
  // system, which rename needs, and RemoveEntries can find what is left over by the name.
  const std::string temp = dir + "/." + hostPath.substr(dir.size() + 1) + ".part";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return ResultOf(errno);
  // Synced before the rename, or a crash could leave the final name with contents that never
  // reached the disk.
  if (!WriteAll(fd, data, size) || ::fsync(fd) != 0) {
    // Kept aside, as close and unlink may change errno.
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return ResultOf(error);
  }
  ::close(fd);
  // rename swaps the whole file in one step, so whoever opens it finds either the old contents or
  // the new.
  if (::rename(temp.c_str(), hostPath.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return ResultOf(error);
  }
  return SyncDir(dir) ? NAND_RESULT_OK : ResultOf(errno);
}

// Blocks and files the title's directory holds now.
void Usage(const std::string& dir, u64* blocks, u32* files) {
  *blocks = 0;
  *files = 0;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* entry = ::readdir(d)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st{};
    // Only regular files count, each rounded up to whole blocks: 1 byte takes 1 block, an empty
    // file none.
    if (::stat((dir + "/" + entry->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    *blocks += (static_cast<u64>(st.st_size) + NAND_FS_BLOCK_SIZE - 1) / NAND_FS_BLOCK_SIZE;
    ++*files;
  }
  ::closedir(d);
}

// Removes the files of a folder, or with onlyTemporary just those named as CommitAtomically names
// them, such as ".x.part".
void RemoveEntries(const std::string& dir, bool onlyTemporary) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  // The names are gathered first, since it is unspecified whether readdir still returns entries
  // removed while it runs.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (onlyTemporary && !(name[0] == '.' && name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0))
      continue;
    names.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names) ::unlink((dir + "/" + name).c_str());
}

// Called without the mutex held, since the work may take it, and so does a callback that issues
// the next request.
void Run(Request& request) {
  const s32 result = request.injected ? request.injectedResult : request.work();
  if (request.callback != nullptr) request.callback(result, request.block);
}

void FlashIoThread() {
  Flash& flash = TheFlash();
  for (;;) {
    // Counted before the queue is looked at, so that a Notify between the look and the Wait is not
    // missed.
    const u32 seen = flash.work.Count();
    Request request{};
    bool have = false;
    {
      std::lock_guard<std::mutex> lock(flash.mutex);
      if (!flash.manual && !flash.queue.empty()) {
        request = std::move(flash.queue.front());
        flash.queue.pop_front();
        // Raised under the same lock as the pop, so NANDWaitIdle never sees an empty queue with
        // this request uncounted.
        ++flash.running;
        have = true;
      }
    }
    if (!have) {
      flash.work.Wait(seen);
      continue;
    }
    Run(request);
    {
      std::lock_guard<std::mutex> lock(flash.mutex);
      --flash.running;
    }
    flash.done.Notify();
  }
}

// The common end of the Async calls. NAND_RESULT_OK from here says only that the request was
// accepted; the result of the work goes to the callback.
s32 Issue(NANDCommandBlock* block, NANDCallback callback, std::function<s32()> work) {
  if (block == nullptr) return NAND_RESULT_INVALID;
  block->callback = callback;
  Flash& flash = TheFlash();
  bool synchronous = false;
  {
    std::lock_guard<std::mutex> lock(flash.mutex);
    if (!flash.started) {
      flash.thread = std::thread(FlashIoThread);
      flash.thread.detach();
      flash.started = true;
    }
    Request request{std::move(work), callback, block, false, 0};
    // An injected result is tied to a request as it is issued, not as it runs, so
    // NANDClearInjected does not change requests already queued.
    if (!flash.injected.empty()) {
      request.injected = true;
      request.injectedResult = flash.injected.front();
      flash.injected.pop_front();
    }
    flash.queue.push_back(std::move(request));
    // Copied under the lock but acted on after it, as NANDRunPending takes the same mutex.
    synchronous = flash.synchronous;
  }
  if (synchronous) {
    host::NANDRunPending();
    return NAND_RESULT_OK;
  }
  flash.work.Notify();
  return NAND_RESULT_OK;
}

// Logs the path and gives the result for the caller to return; nothing is queued, so no callback
// follows.
s32 Refuse(const char* what, const char* path) {
  OSReport("NAND: %s refused: the path \"%s\" is not a file of flash memory\n", what, path ? path : "(null)");
  return NAND_RESULT_INVALID;
}

OpenFile* FileOf(NANDFileInfo* info) { return info != nullptr ? static_cast<OpenFile*>(info->file) : nullptr; }

// A read or write of a file open for it, into or from a buffer, of a length a result can hold.
bool TransferAllowed(NANDFileInfo* info, u8 access, const void* buffer, u32 length) {
  // This looks at info->file as the call is made, so the open has to have completed by then.
  const OpenFile* open = FileOf(info);
  return open != nullptr && open->access == access && (buffer != nullptr || length == 0) && length <= 0x7FFFFFFFu;
}

}  // namespace

s32 NANDGetHomeDir(char* path) {
  if (path == nullptr) return NAND_RESULT_INVALID;
  std::snprintf(path, NAND_MAX_PATH, "%s", kHomeDir);
  return NAND_RESULT_OK;
}

s32 NANDGetStatusAsync(const char* path, NANDStatus* status, NANDCallback callback, NANDCommandBlock* block) {
  // Resolved at the call, so the closure holds its own copies and path may go away at once; status
  // has to live until the callback.
  const std::string host = HostPath(path, false);
  if (host.empty()) return Refuse("status", path);
  if (status == nullptr) return NAND_RESULT_INVALID;
  return Issue(block, callback, [host, status, flashPath = std::string(path)]() -> s32 {
    struct stat st{};
    if (::stat(host.c_str(), &st) != 0) return ResultOf(errno);
    // A path of flash memory names a file; anything else the host keeps
    // under that name (a folder) is no file of it, as flash memory answers
    // for a file it does not hold.
    if (!S_ISREG(st.st_mode)) {
      OSReport("NAND: status of \"%s\": the host holds %s there, not a file; it is answered as no such file\n",
               flashPath.c_str(), S_ISDIR(st.st_mode) ? "a folder" : "something else");
      return NAND_RESULT_NOEXISTS;
    }
    *status = NANDStatus{0, 0, 0, static_cast<u8>(NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE)};
    return NAND_RESULT_OK;
  });
}

// Answers whether fsBlocks more blocks and inodes more files would fit, as bits; 0 means that they
// do. The allowance gives the HOME bits, the host's file system the SYS bits.
s32 NANDCheckAsync(u32 fsBlocks, u32 inodes, u32* answer, NANDCallback callback, NANDCommandBlock* block) {
  if (answer == nullptr) return NAND_RESULT_INVALID;
  return Issue(block, callback, [fsBlocks, inodes, answer]() -> s32 {
    Flash& flash = TheFlash();
    u32 injected, allowanceBlocks, allowanceInodes;
    {
      std::lock_guard<std::mutex> lock(flash.mutex);
      injected = flash.checkAnswer;
      allowanceBlocks = flash.allowanceBlocks;
      allowanceInodes = flash.allowanceInodes;
    }
    if (injected != ~0u) {
      *answer = injected;
      return NAND_RESULT_OK;
    }
    const std::string root = Root();
    u64 blocks = 0;
    u32 files = 0;
    Usage(root + "/save", &blocks, &files);
    u32 bits = 0;
    // Reaching the allowance exactly is allowed: with 1024 blocks allowed and 1000 held, 24 more
    // pass and 25 do not.
    if (blocks + fsBlocks > allowanceBlocks) bits |= NAND_CHECK_HOME_NOSPACE;
    if (u64{files} + inodes > allowanceInodes) bits |= NAND_CHECK_HOME_NOINODE;
    struct statvfs vfs{};
    if (::statvfs(root.c_str(), &vfs) != 0) return NAND_RESULT_ALLOC_FAILED;
    if (static_cast<u64>(vfs.f_bavail) * vfs.f_frsize < u64{fsBlocks} * NAND_FS_BLOCK_SIZE) {
      bits |= NAND_CHECK_SYS_NOSPACE;
    }
    // Some file systems keep no inode count and report 0 files, which is not taken as full.
    if (vfs.f_files != 0 && vfs.f_favail < inodes) bits |= NAND_CHECK_SYS_NOINODE;
    *answer = bits;
    return NAND_RESULT_OK;
  });
}

s32 NANDCreateAsync(const char* path, u8, u8, NANDCallback callback, NANDCommandBlock* block) {
  const std::string host = HostPath(path, false);
  if (host.empty()) return Refuse("create", path);
  return Issue(block, callback, [host]() -> s32 {
    if (RefusesChanges()) return NAND_RESULT_ACCESS;
    // O_EXCL makes an existing file fail with EEXIST, so a create does not empty it.
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return ResultOf(errno);
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced && SyncDir(DirOf(host)) ? NAND_RESULT_OK : ResultOf(errno);
  });
}

// On success info->file owns an OpenFile, which NANDCloseAsync deletes. info has to stay in place
// until the close has run, as the queued work holds only its pointer.
s32 NANDOpenAsync(const char* path, NANDFileInfo* info, u8 access, NANDCallback callback, NANDCommandBlock* block) {
  const std::string host = HostPath(path, false);
  if (host.empty()) return Refuse("open", path);
  if (info == nullptr || (access != NAND_ACCESS_READ && access != NAND_ACCESS_WRITE)) return NAND_RESULT_INVALID;
  // The file information is written only here, on the I/O thread, in the
  // order of the requests: a close of it issued earlier (one not waited for)
  // still finds its file.
  return Issue(block, callback, [host, info, access]() -> s32 {
    info->file = nullptr;
    // Opened for reading in both modes, since CommitAtomically writes through a new file and not
    // through this descriptor. A missing file fails here, for writing too.
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ResultOf(errno);
    auto* file = new OpenFile;
    file->hostPath = host;
    file->access = access;
    if (access == NAND_ACCESS_READ) {
      file->fd = fd;
    } else {
      // The file's contents, which the writes change and commit whole.
      u8 chunk[16384];
      for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          const int error = errno;
          ::close(fd);
          delete file;
          return ResultOf(error);
        }
        if (n == 0) break;
        file->contents.insert(file->contents.end(), chunk, chunk + n);
      }
      ::close(fd);
    }
    info->file = file;
    return NAND_RESULT_OK;
  });
}

s32 NANDCloseAsync(NANDFileInfo* info, NANDCallback callback, NANDCommandBlock* block) {
  if (FileOf(info) == nullptr) return NAND_RESULT_INVALID;
  return Issue(block, callback, [info]() -> s32 {
    OpenFile* file = FileOf(info);
    // Checked again at its turn, since a close queued before this one may have cleared it.
    if (file == nullptr) return NAND_RESULT_INVALID;
    if (file->fd >= 0) ::close(file->fd);
    delete file;
    info->file = nullptr;
    return NAND_RESULT_OK;
  });
}

s32 NANDSeekAsync(NANDFileInfo* info, s32 offset, s32 origin, NANDCallback callback, NANDCommandBlock* block) {
  if (FileOf(info) == nullptr || origin < NAND_SEEK_SET || origin > NAND_SEEK_END) return NAND_RESULT_INVALID;
  return Issue(block, callback, [info, offset, origin]() -> s32 {
    OpenFile* file = FileOf(info);
    if (file == nullptr) return NAND_RESULT_INVALID;
    // A writer's size is that of the contents in memory, a reader's that of the open host file.
    s64 size = static_cast<s64>(file->contents.size());
    if (file->fd >= 0) {
      struct stat st{};
      if (::fstat(file->fd, &st) != 0) return ResultOf(errno);
      size = st.st_size;
    }
    const s64 base = origin == NAND_SEEK_SET ? 0 : origin == NAND_SEEK_CUR ? static_cast<s64>(file->position) : size;
    // With size 100 and position 40, an offset of -50 from the current position gives -10 and is
    // refused, while 60 gives 100, the end, and is allowed.
    const s64 to = base + offset;
    if (to < 0 || to > size) return NAND_RESULT_INVALID;
    file->position = static_cast<u64>(to);
    return NAND_RESULT_OK;
  });
}

// Reads up to length bytes from the file's position; the callback gets the count, which is short
// at the end of the file and 0 when already there.
s32 NANDReadAsync(NANDFileInfo* info, void* buffer, u32 length, NANDCallback callback, NANDCommandBlock* block) {
  if (!TransferAllowed(info, NAND_ACCESS_READ, buffer, length)) return NAND_RESULT_INVALID;
  return Issue(block, callback, [info, buffer, length]() -> s32 {
    OpenFile* file = FileOf(info);
    if (file == nullptr) return NAND_RESULT_INVALID;
    u32 done = 0;
    while (done < length) {
      const ssize_t n = ::pread(file->fd, static_cast<u8*>(buffer) + done, length - done,
                                static_cast<off_t>(file->position + done));
      if (n < 0 && errno == EINTR) continue;
      // position has not moved yet, so the same read can be issued again.
      if (n < 0) return ResultOf(errno);
      if (n == 0) break;
      done += static_cast<u32>(n);
    }
    file->position += done;
    return static_cast<s32>(done);
  });
}

// buffer is read when the request runs, not at the call, so it must stay unchanged until the
// callback.
s32 NANDWriteAsync(NANDFileInfo* info, const void* buffer, u32 length, NANDCallback callback,
                   NANDCommandBlock* block) {
  if (!TransferAllowed(info, NAND_ACCESS_WRITE, buffer, length)) return NAND_RESULT_INVALID;
  return Issue(block, callback, [info, buffer, length]() -> s32 {
    OpenFile* file = FileOf(info);
    if (file == nullptr) return NAND_RESULT_INVALID;
    if (RefusesChanges()) return NAND_RESULT_ACCESS;
    // Works on a copy, so that a failed commit leaves contents and position as they were.
    std::vector<u8> contents = file->contents;
    // Grown only when the write runs past the end: 10 bytes held, position 8 and length 5 give 13.
    if (contents.size() < file->position + length) contents.resize(file->position + length);
    if (length > 0) std::memcpy(contents.data() + file->position, buffer, length);
    const s32 result = CommitAtomically(file->hostPath, contents.data(), contents.size());
    if (result != NAND_RESULT_OK) return result;
    file->contents = std::move(contents);
    file->position += length;
    return static_cast<s32>(length);
  });
}

s32 NANDDeleteAsync(const char* path, NANDCallback callback, NANDCommandBlock* block) {
  const std::string host = HostPath(path, false);
  if (host.empty()) return Refuse("delete", path);
  return Issue(block, callback, [host]() -> s32 {
    if (RefusesChanges()) return NAND_RESULT_ACCESS;
    if (::unlink(host.c_str()) != 0) return ResultOf(errno);
    return SyncDir(DirOf(host)) ? NAND_RESULT_OK : ResultOf(errno);
  });
}

s32 NANDMoveAsync(const char* path, const char* dir, NANDCallback callback, NANDCommandBlock* block) {
  const std::string from = HostPath(path, false);
  if (from.empty()) return Refuse("move", path);
  const std::string toDir = HostPath(dir, true);
  if (toDir.empty()) return Refuse("move", dir);
  return Issue(block, callback, [from, toDir]() -> s32 {
    if (RefusesChanges()) return NAND_RESULT_ACCESS;
    // The file keeps its name: "/tmp/x" moved to "/save" becomes "/save/x".
    const std::string to = toDir + from.substr(from.rfind('/'));
    if (::rename(from.c_str(), to.c_str()) != 0) return ResultOf(errno);
    return SyncDir(toDir) && SyncDir(DirOf(from)) ? NAND_RESULT_OK : ResultOf(errno);
  });
}

namespace host {

// The string is made at the first call and kept, so the pointer stays good and later changes of
// the environment are not seen.
const char* NANDDefaultRoot() {
  static std::string root = [] {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/brisvane";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.local/share/brisvane";
  }();
  return root.c_str();
}

namespace {

// Makes each folder on the way: "/a/b" makes "/a", then "/a/b". One that exists is no error, and
// the stat at the end catches a file standing in its place.
bool MakeDirs(const std::string& path) {
  std::string at;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || (path[i] == '/' && i > 0)) {
      at = path.substr(0, i);
      if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool NANDSetRoot(const char* dir) {
  // Lets a running request end before the cleanup below, which could otherwise remove its
  // temporary file.
  NANDWaitIdle();
  std::string root = dir != nullptr ? dir : "";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  for (const char* sub : kDirs) {
    if (root.empty() || !MakeDirs(root + "/" + sub)) {
      OSReport("NAND: the save folder %s cannot be used: %s\n", root.c_str(), std::strerror(errno));
      return false;
    }
  }
  // tmp starts empty at each mount; in save only the temporary files go.
  RemoveEntries(root + "/tmp", false);
  RemoveEntries(root + "/save", true);  // writes a kill cut short
  Flash& flash = TheFlash();
  std::lock_guard<std::mutex> lock(flash.mutex);
  flash.root = root;
  return true;
}

void NANDUnmount() {
  NANDWaitIdle();
  Flash& flash = TheFlash();
  std::lock_guard<std::mutex> lock(flash.mutex);
  flash.root.clear();
}

void NANDSetManualCompletion(bool manual) {
  Flash& flash = TheFlash();
  {
    std::lock_guard<std::mutex> lock(flash.mutex);
    flash.manual = manual;
  }
  // The I/O thread may be asleep with requests waiting when manual mode ends, so it has to be told
  // to look again.
  flash.work.Notify();
}

void NANDSetSynchronous(bool synchronous) {
  NANDWaitIdle();
  Flash& flash = TheFlash();
  std::lock_guard<std::mutex> lock(flash.mutex);
  flash.synchronous = synchronous;
}

// Runs queued requests on the calling thread, manual mode or not, and returns how many it ran. The
// queue is looked at anew each time, so requests that the callbacks issue are run as well.
u32 NANDRunPending() {
  Flash& flash = TheFlash();
  u32 ran = 0;
  for (;;) {
    Request request{};
    {
      std::lock_guard<std::mutex> lock(flash.mutex);
      if (flash.queue.empty()) break;
      request = std::move(flash.queue.front());
      flash.queue.pop_front();
      ++flash.running;
    }
    Run(request);
    {
      std::lock_guard<std::mutex> lock(flash.mutex);
      --flash.running;
    }
    flash.done.Notify();
    ++ran;
  }
  return ran;
}

// Returns once nothing runs and the queue is empty or, in manual mode, with requests still queued,
// as the I/O thread would not take them. Not to be called from a callback: its own request counts
// as running, so the wait would not end.
void NANDWaitIdle() {
  Flash& flash = TheFlash();
  for (;;) {
    const u32 seen = flash.done.Count();
    {
      std::lock_guard<std::mutex> lock(flash.mutex);
      if (flash.running == 0 && (flash.queue.empty() || flash.manual)) return;
    }
    flash.done.Wait(seen);
  }
}

// The next count requests issued call back with result and do none of their work.
void NANDInjectResult(s32 result, u32 count) {
  Flash& flash = TheFlash();
  std::lock_guard<std::mutex> lock(flash.mutex);
  for (u32 i = 0; i < count; ++i) flash.injected.push_back(result);
}

void NANDSetCheckAnswer(u32 bits) {
  Flash& flash = TheFlash();
  std::lock_guard<std::mutex> lock(flash.mutex);
  flash.checkAnswer = bits;
}

// Goes back to real results and answers; the allowance stays as set.
void NANDClearInjected() {
  Flash& flash = TheFlash();
  std::lock_guard<std::mutex> lock(flash.mutex);
  flash.injected.clear();
  flash.checkAnswer = ~0u;
  flash.refuseChanges = false;
}

void NANDRefuseChanges(bool refuse) {
  Flash& flash = TheFlash();
  std::lock_guard<std::mutex> lock(flash.mutex);
  flash.refuseChanges = refuse;
}

void NANDSetAllowance(u32 fsBlocks, u32 inodes) {
  Flash& flash = TheFlash();
  std::lock_guard<std::mutex> lock(flash.mutex);
  flash.allowanceBlocks = fsBlocks;
  flash.allowanceInodes = inodes;
}

}  // namespace host
