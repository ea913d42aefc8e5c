#include "host/removeatend.h"

#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/os.h"

namespace host {

namespace {

// The watcher: waits until every writing end of the pipe is closed, which
// happens only when the program has ended, then removes the folder. It runs
// in a fork of a process of one thread, so it may allocate and use the
// standard library as any program does; it ends with _exit so as not to run
// the program's exit handlers a second time.
[[noreturn]] void Watch(int readEnd, const std::string& path) {
  // A terminal's Ctrl-C, a hang-up or a SIGTERM sent to the whole process
  // group reaches the watcher too: it must outlive the program to do its job.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, SIG_IGN);
  prctl(PR_SET_NAME, "brisvane-clean");
  char byte = 0;
  ssize_t got = 0;
  do {
    got = read(readEnd, &byte, 1);
  } while (got > 0 || (got < 0 && errno == EINTR));
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) OSReport("brisvane-clean: %s could not be removed: %s\n", path.c_str(), error.message().c_str());
  _exit(error ? 1 : 0);
}

}  // namespace

bool RemoveFolderAtProcessEnd(const char* path) {
  int ends[2] = {-1, -1};
  // No close-on-exec: a restart runs the program again in this process, and
  // the folder must outlive it.
  if (pipe(ends) != 0) {
    OSReport("brisvane: no watcher for %s: no pipe (%s); it is removed only at a normal end\n", path,
             std::strerror(errno));
    return false;
  }
  const std::string folder = path;
  std::fflush(nullptr);  // the watcher's copies of the streams start empty, never written twice
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[1]);
    Watch(ends[0], folder);
  }
  close(ends[0]);
  if (pid < 0) {
    OSReport("brisvane: no watcher for %s: no process (%s); it is removed only at a normal end\n", path,
             std::strerror(errno));
    close(ends[1]);
    return false;
  }
  // ends[1] stays open for the rest of the process's life: its closing is
  // what tells the watcher that the program has ended.
  return true;
}

}  // namespace host
