// Runs the real brisvane program as a child process, its standard output and
// error in files, for the tests that drive the whole program.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace brisvane_test {

using namespace std::chrono_literals;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Sets an environment variable (which the programs started meanwhile
// inherit) and puts back what it was, or unsets it, when it goes: the cases
// after this one see the environment ctest gave the program.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : mName(name) {
    const char* before = std::getenv(name);
    mHad = before != nullptr;
    mBefore = mHad ? before : "";
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (mHad) {
      setenv(mName.c_str(), mBefore.c_str(), 1);
    } else {
      unsetenv(mName.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string mName;
  bool mHad = false;
  std::string mBefore;
};

// Runs that draw through Mesa's software renderer (the sample city, the
// Home Button Menu) and play music: at exit, LeakSanitizer's scan of the threads' dynamic TLS then
// sometimes reads a slot the dynamic loader has not filled and the scan
// itself crashes, failing a run that leaked nothing. The program's leaks are
// looked for by its other tests; these runs go without the exit scan.
class NoExitLeakScan {
 public:
  NoExitLeakScan() : mOptions("ASAN_OPTIONS", WithoutLeakScan()) {}

 private:
  static std::string WithoutLeakScan() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return (options != nullptr && options[0] != '\0' ? std::string(options) + ":" : "") + "detect_leaks=0";
  }
  ScopedEnv mOptions;
};

// What a headless run draws. Rasterising is most of a headless frame's work,
// so by default a run whose pictures are all read at frames it names
// (--screenshot-at, --state-hash, --screenshot with --frames) draws only those
// and the few before each (--draw-read-frames): the game runs every frame as
// before and gives the same states and pictures. A run whose picture shows
// what was drawn longer before (a movie's frame held until the next is due)
// asks for every frame.
enum class Drawing { kReadFrames, kEveryFrame };

inline bool Has(const std::vector<std::string>& args, const char* option) {
  for (const std::string& arg : args)
    if (arg == option) return true;
  return false;
}

// --draw-read-frames where a run can have it: headless, and the last frame's
// picture (--screenshot) only when --frames says which frame is the last.
inline void DrawOnlyReadFrames(std::vector<std::string>* args) {
  if (!Has(*args, "--headless") || Has(*args, "--draw-read-frames")) return;
  if (Has(*args, "--screenshot") && !Has(*args, "--frames")) return;
  args->push_back("--draw-read-frames");
}

// Where a run's flash memory is: a folder of the run's own unless the
// arguments name one, or what the program chooses by itself.
enum class Saves { kOwnFolder, kProgramDefault };

// What a run's standard error holds: the developer's details too (--verbose:
// the save machine's steps, the world's statistics), which the checks read,
// unless the run writes them to a log file; or only what a player at the
// terminal reads.
enum class Terminal { kWithDetails, kAsThePlayerSeesIt };

// One run of the program with its output in two files. Runs go straight to
// the title (--quick-boot) unless they are about the boot itself.
class Program {
 public:
  explicit Program(std::vector<std::string> args, bool quickBoot = true, Drawing drawing = Drawing::kReadFrames,
                   Saves saves = Saves::kOwnFolder, Terminal terminal = Terminal::kWithDetails) {
    if (drawing == Drawing::kReadFrames) DrawOnlyReadFrames(&args);
    if (terminal == Terminal::kWithDetails && !Has(args, "--log") && !Has(args, "--verbose")) {
      args.push_back("--verbose");
    }
    static int runs = 0;
    const std::string stem = testing::TempDir() + "brisvane_test_" + std::to_string(getpid()) + "_" +
                             std::to_string(runs++);
    mOut = stem + ".out";
    mErr = stem + ".err";
    // The run's flash memory is its own, not the user's, and starts empty: a
    // folder of the same name may be left from an earlier test process that
    // had this one's process id (ids come round again on a busy machine), and
    // a game saved in it would put a question in the run's way.
    bool saveDir = false;
    for (const std::string& arg : args) saveDir = saveDir || arg == "--save-dir";
    if (!saveDir && saves == Saves::kOwnFolder) {
      std::filesystem::remove_all(stem + ".save");
      args.insert(args.end(), {"--save-dir", stem + ".save"});
    }
    if (quickBoot) args.push_back("--quick-boot");
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == "--log") mLog = args[i + 1];
    }
    args.insert(args.begin(), BRISVANE_PROGRAM);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, mErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (mPid > 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }

  // The exit status, or -1 when it did not end in time or was killed by a signal.
  // The limit only guards against a program that hangs: a run of the sample
  // disc under the sanitizers on a machine busy with other builds can take
  // many minutes (a held mode's play of 11,000 frames took over ten on a
  // machine loaded to four times its cores), so it is as long as ctest gives
  // a whole program (tests/CMakeLists.txt), and a run is never failed only
  // for the machine being busy.
  int Wait(std::chrono::seconds limit = 1500s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(mPid, &status, WNOHANG) == mPid) {
        mPid = -1;
        ExpectEveryStringFound();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  // Waits until the program catches `signal` and its standard error (or the
  // log file) holds `what` `times` times. As with Wait, the limit only guards
  // against a program that hangs: a start under the sanitizers on a busy
  // machine can take a minute.
  bool WaitFor(int signal, const std::string& what, int times = 1, const std::string& log = "") {
    const auto end = std::chrono::steady_clock::now() + 600s;
    while (std::chrono::steady_clock::now() < end) {
      // The text first: once it shows, a restart has run and the signal mask is the new program's.
      if (Count(log.empty() ? Err() : ReadFile(log), what) >= times && Catches(signal)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  void Send(int signal) const { kill(mPid, signal); }
  std::string Out() const { return ReadFile(mOut); }
  std::string Err() const { return ReadFile(mErr); }

 private:
  // Whatever way an id reaches the string table (a script, the engine's
  // own list, a descriptor), a text it asks for and finds empty is said in
  // the log; no run of the disc may have one.
  void ExpectEveryStringFound() const {
    // (A log named to fail, such as /dev/full, is no file to read.)
    std::error_code error;
    const bool logFile = !mLog.empty() && std::filesystem::is_regular_file(mLog, error);
    const std::string log = Err() + (logFile ? ReadFile(mLog) : std::string());
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("is missing from the string table") != std::string::npos)
        ADD_FAILURE() << "a text the run asked for has none: " << line;
    }
  }

  bool Catches(int signal) const {
    std::ifstream status("/proc/" + std::to_string(mPid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
  }

  pid_t mPid = -1;
  std::string mOut;
  std::string mErr;
  std::string mLog;  // the run's --log file, if it has one
};

}  // namespace brisvane_test
