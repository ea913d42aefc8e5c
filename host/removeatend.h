// A folder of the process's own that goes when the process ends, however it
// ends: a normal exit, an abort (a panic, a failed allocation), a signal's
// default action, even SIGKILL.
#pragma once

namespace host {

// Starts a small watcher process that removes the folder at `path` (and all
// it holds) once this process has ended. The watcher learns of the end from a
// pipe whose writing end only this process holds: the kernel closes it when
// the process goes, whatever ends it. The writing end is kept across exec, so
// a restart that runs the program again in the same process keeps the folder
// and its watcher. Call it while the process has one thread (before any
// thread starts): the watcher is forked, and a fork of a process of one thread
// may do anything in the child. Returns false, with the reason in the log,
// when no watcher can be started; the folder is then the caller's to remove.
bool RemoveFolderAtProcessEnd(const char* path);

}  // namespace host
