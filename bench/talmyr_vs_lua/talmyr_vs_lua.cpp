// talmyr_vs_lua [SCALE]
//
// Runs each micro-benchmark of this folder in Talmyr (the talmyr tool, one
// call of bench() a frame) and in Lua (lua5.4, lua5.1 and luajit -joff, the
// same bench() once per frame), each as its own process, and prints the best
// of three wall times and the ratio Talmyr / Lua. SCALE multiplies the frame
// counts. Then it compiles a generated file of 100,000 lines in process, with
// the script manager (compile and install) and with Lua 5.4's load, and
// prints lines per second.
//
// Goals: every ratio against Lua 5.4 at most 1.0; at least a million lines a
// second. The machine's load at the start and at the end is printed with the
// figures: a process that waits for a core loses its round, and on a busy
// machine the ratios move by a third either way.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/machineload.h"
#include "core/snipheap.h"
#include "host/os.h"
#include "script/dscriptmgr.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Benchmark {
  const char* name;
  unsigned frames;
};

// Frame counts that give each side a few tenths of a second.
const Benchmark kBenchmarks[] = {
    {"fib", 1000}, {"loop", 1500}, {"methods", 2000}, {"strkeys", 2000}, {"concat", 8000}, {"alloc", 10000},
};

struct Lua {
  const char* label;
  std::vector<std::string> command;  // the program and its options
};

const Lua kLuas[] = {
    {"lua5.4", {"lua5.4"}},
    {"lua5.1", {"lua5.1"}},
    {"luajit -joff", {"luajit", "-joff"}},
};

struct Run {
  bool ok = false;
  double seconds = 0;
  std::string output;  // the last line the program printed
};

// Runs a program to its end; its standard output is kept, its standard error
// passes through.
Run RunOnce(const std::vector<std::string>& args) {
  Run run;
  int out[2];
  if (pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  const auto start = Clock::now();
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return run;
  }
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  while (!run.output.empty() && (run.output.back() == '\n' || run.output.back() == '\r')) run.output.pop_back();
  return run;
}

Run BestOf3(const std::vector<std::string>& args) {
  Run best;
  for (int i = 0; i < 3; ++i) {
    const Run run = RunOnce(args);
    if (!run.ok) return run;
    if (!best.ok || run.seconds < best.seconds) best = run;
  }
  return best;
}

// ---- Compile speed ----

constexpr int kFunctions = 2000;  // of 50 lines each: 100,000 lines

// One function of the generated file, in Talmyr or in Lua: the same statements
// line for line (a quoted name is a name id in Talmyr, a string in Lua).
void AppendFunction(std::string* out, int index, bool lua) {
  char line[160];
  auto add = [&](const char* format, auto... args) {
    std::snprintf(line, sizeof line, format, args...);
    *out += line;
    *out += '\n';
  };
  add("function f%d(a, b)", index);
  add("  local t = {n = 1, s = \"text\", w = %d}", index);
  for (int k = 1; k <= 7; ++k) {
    add("  local v%d = a + %d", k, k);
    add("  v%d = v%d * b - 3.5", k, k);
    add("  if v%d > 10 then", k);
    add("    t.n = t.n + v%d", k);
    add("  end");
    add(lua ? "  g(v%d, t.s, \"name%d\")" : "  g(v%d, t.s, 'name%d')", k, k);
  }
  add("  t.s = t.s .. \"more\" .. a");
  add("  while t.n > 100 do t.n = t.n / 2 end");
  add("  t.w = t.w + v1 + v2 + v3 - v4 - v5 * v6 / v7");
  add("  h(t)");
  add("  return t");
  add("end");
}

std::string GeneratedFile(bool lua) {
  std::string text;
  text.reserve(4u << 20);
  for (int i = 0; i < kFunctions; ++i) AppendFunction(&text, i, lua);
  return text;
}

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

double BestSeconds(int runs, const auto& body) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    if (!body()) return -1;
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

void CompileSpeed() {
  const std::string talmyr = GeneratedFile(false);
  const std::string lua = GeneratedFile(true);
  const int lines = CountLines(talmyr);

  host::SetLogFile("/dev/null");  // the heaps announce themselves
  Mem_InitCoreHeaps();
  host::SetLogFile(nullptr);
  Mem_SetHeap(Mem_GetCore2Heap());
  DScriptMgr::Create();
  const double talmyrSeconds = BestSeconds(5, [&] {
    const bool ok = DScriptMgr::LoadScript(talmyr.data(), static_cast<int>(talmyr.size()), "generated.ds") == 1;
    if (!ok) {
      const CompileError& e = DScriptMgr::GetLastLoadError();
      std::fprintf(stderr, "talmyr_vs_lua: the generated file does not load: line %d: %s\n", e.line, e.message);
    }
    // The next load makes all its functions before it replaces these.
    DScriptMgr::UnloadScript("generated.ds", 0);
    VM::CollectGarbage();
    return ok;
  });
  DScriptMgr::Destroy();

  lua_State* L = luaL_newstate();
  const double luaSeconds = BestSeconds(5, [&] {
    const bool ok = luaL_loadbuffer(L, lua.data(), lua.size(), "=generated") == LUA_OK;
    lua_settop(L, 0);
    return ok;
  });
  lua_close(L);

  std::printf("\ncompile %d lines            seconds   lines/s\n", lines);
  if (talmyrSeconds > 0)
    std::printf("  talmyr (load and install)  %7.4f  %9.0f\n", talmyrSeconds, lines / talmyrSeconds);
  if (luaSeconds > 0) std::printf("  lua5.4 load                %7.4f  %9.0f\n", luaSeconds, lines / luaSeconds);
  if (talmyrSeconds > 0 && luaSeconds > 0)
    std::printf("  ratio talmyr/lua5.4 time   %7.2f   (goal: at least 1,000,000 lines/s)\n",
                talmyrSeconds / luaSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  if (!(scale > 0)) {
    std::fprintf(stderr, "usage: talmyr_vs_lua [SCALE]\n");
    return 2;
  }
  bench::PrintLoad("at the start");
  std::printf("%-9s %6s %9s", "benchmark", "frames", "talmyr s");
  for (const Lua& lua : kLuas) std::printf(" | %12s s %6s", lua.label, "ratio");
  std::printf(" | result\n");

  bool allRan = true;
  for (const Benchmark& b : kBenchmarks) {
    const unsigned frames = std::max(1u, static_cast<unsigned>(b.frames * scale));
    const std::string base = std::string(BENCH_SCRIPTS) + "/" + b.name;
    const Run talmyr = BestOf3({TALMYR_PROGRAM, base + ".ds", "bench", "--repeat", std::to_string(frames)});
    std::printf("%-9s %6u %9.4f", b.name, frames, talmyr.ok ? talmyr.seconds : 0.0);
    std::string luaResult;
    for (const Lua& lua : kLuas) {
      std::vector<std::string> args = lua.command;
      args.push_back(base + ".lua");
      args.push_back(std::to_string(frames));
      const Run run = BestOf3(args);
      if (run.ok && talmyr.ok)
        std::printf(" | %14.4f %6.2f", run.seconds, talmyr.seconds / run.seconds);
      else
        std::printf(" | %14s %6s", "n/a", "");
      if (luaResult.empty() && run.ok) luaResult = run.output;
    }
    std::printf(" | %s / %s\n", talmyr.ok ? talmyr.output.c_str() : "failed", luaResult.c_str());
    allRan = allRan && talmyr.ok;
  }
  CompileSpeed();
  bench::PrintLoad("at the end");
  return allRan ? 0 : 1;
}
