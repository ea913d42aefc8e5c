/*
 * Samples where one thread spends its processor time and reports the functions found there. A
 * timer on the thread's CPU clock sends it SIGPROF, and the handler only stores the program
 * counter. Turning addresses into names waits until the report, where the program's symbol table
 * is tried first and the dynamic linker second. Start, Stop and then Top or Print is the order to
 * use, and another Start discards the earlier samples.
 */
#include "bench/mainthreadprofile.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace mainthreadprofile {

namespace {

// Filled by the signal handler: no allocation there, so a fixed store.
constexpr size_t kMaxSamples = 1u << 20;
// Start allocates this before the timer exists, and it is kept for later profiles.
uintptr_t* sSamples = nullptr;
std::atomic<size_t> sCount{0};
timer_t sTimer{};
bool sRunning = false;

void OnSample(int, siginfo_t*, void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  const auto pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  const auto pc = static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  const uintptr_t pc = 0;
  (void)uc;
#endif
  // A plain load and store are enough, since SIGPROF is blocked while its own handler runs and the
  // timer signals a single thread. Once the store is full, further samples are dropped: at 1000
  // microseconds that is after about 17 minutes of CPU time.
  const size_t i = sCount.load(std::memory_order_relaxed);
  if (i < kMaxSamples) {
    sSamples[i] = pc;
    sCount.store(i + 1, std::memory_order_relaxed);
  }
}

// The program's own functions from its symbol table (.symtab), at their
// run-time addresses.
struct Symbol {
  uintptr_t start;
  uintptr_t size;
  std::string name;
};

// The difference between the addresses in the program's file and those in memory; it is 0 for a
// program linked at a fixed address.
uintptr_t ProgramLoadBias() {
  uintptr_t bias = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        *static_cast<uintptr_t*>(out) = info->dlpi_addr;
        return 1;  // the first object is the program
      },
      &bias);
  return bias;
}

// Returns the functions sorted by start address, as FunctionAt's binary search needs. A stripped
// program or a file that is not 64-bit ELF gives an empty list, and names then come from dladdr
// alone.
std::vector<Symbol> ProgramSymbols() {
  std::ifstream file("/proc/self/exe", std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<Symbol> symbols;
  if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
      image[EI_CLASS] != ELFCLASS64)
    return symbols;
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  if (header.e_shoff == 0 || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shoff + uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > image.size())
    return symbols;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), image.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  const uintptr_t bias = ProgramLoadBias();
  for (const Elf64_Shdr& s : sections) {
    if (s.sh_type != SHT_SYMTAB || s.sh_link >= sections.size()) continue;
    // For a symbol table, sh_link is the index of the section that holds its names.
    const Elf64_Shdr& names = sections[s.sh_link];
    if (s.sh_offset + s.sh_size > image.size() || names.sh_offset + names.sh_size > image.size()) continue;
    for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= s.sh_size; at += sizeof(Elf64_Sym)) {
      // Copied out because the bytes in the image need not be aligned for the structure.
      Elf64_Sym sym;
      std::memcpy(&sym, image.data() + s.sh_offset + at, sizeof sym);
      if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_value == 0 || sym.st_name >= names.sh_size) continue;
      const char* name = image.data() + names.sh_offset + sym.st_name;
      symbols.push_back({bias + sym.st_value, sym.st_size, std::string(name, strnlen(name, names.sh_size - sym.st_name))});
    }
  }
  std::sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) { return a.start < b.start; });
  return symbols;
}

std::string Demangled(const char* name) {
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  // Names that are not mangled, such as main, fail to demangle and are returned as they are.
  std::string result = status == 0 && plain != nullptr ? plain : name;
  std::free(plain);
  return result;
}

std::string FunctionAt(uintptr_t pc, const std::vector<Symbol>& program) {
  // Finds the first function that starts after pc and steps back one. With functions at 0x1000
  // (size 0x40) and 0x1080, pc 0x1044 steps back to 0x1000 but lies past its end at 0x1040, so the
  // lookup goes on to dladdr.
  auto it = std::upper_bound(program.begin(), program.end(), pc,
                             [](uintptr_t value, const Symbol& s) { return value < s.start; });
  if (it != program.begin()) {
    --it;
    // A symbol of size 0 still matches its own start address.
    if (pc < it->start + std::max<uintptr_t>(it->size, 1)) return Demangled(it->name.c_str());
  }
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(pc), &info) != 0 && info.dli_fname != nullptr) {
    const char* slash = std::strrchr(info.dli_fname, '/');
    const std::string library = slash != nullptr ? slash + 1 : info.dli_fname;
    if (info.dli_sname != nullptr) return Demangled(info.dli_sname) + " (" + library + ")";
    return "(" + library + ", no symbols)";
  }
  return "(code without a file: generated at run time)";
}

}  // namespace

bool Start(unsigned intervalMicroseconds) {
  if (sRunning) return false;
  if (sSamples == nullptr) sSamples = new uintptr_t[kMaxSamples];
  sCount = 0;
  struct sigaction action {};
  action.sa_sigaction = OnSample;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGPROF, &action, nullptr) != 0) {
    std::perror("profile: sigaction");
    return false;
  }
  sigevent event{};
  // Delivers the signal to the calling thread itself; an ordinary process signal could interrupt
  // another one.
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGPROF;
  event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
  if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &sTimer) != 0) {
    std::perror("profile: timer_create");
    return false;
  }
  itimerspec period{};
  // tv_nsec must stay below one second, so the interval has to be under 1,000,000 microseconds. An
  // interval of 0 leaves the timer unarmed and yields no samples.
  period.it_interval.tv_nsec = static_cast<long>(intervalMicroseconds) * 1000;
  period.it_value = period.it_interval;
  if (timer_settime(sTimer, 0, &period, nullptr) != 0) {
    std::perror("profile: timer_settime");
    timer_delete(sTimer);
    return false;
  }
  sRunning = true;
  return true;
}

void Stop() {
  if (!sRunning) return;
  // The handler stays installed: a SIGPROF still under way would otherwise end the process, its
  // default action.
  timer_delete(sTimer);
  sRunning = false;
}

std::vector<Entry> Top(size_t count, unsigned* totalSamples) {
  const size_t n = sCount.load();
  *totalSamples = static_cast<unsigned>(n);
  const std::vector<Symbol> program = ProgramSymbols();
  std::map<std::string, unsigned> byFunction;
  for (size_t i = 0; i < n; ++i) ++byFunction[FunctionAt(sSamples[i], program)];
  std::vector<Entry> entries;
  for (const auto& [function, samples] : byFunction) entries.push_back({function, samples});
  // Functions with equal counts come in no fixed order. The total covers the functions cut off
  // below as well, so the printed shares may add up to less than 100%.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.samples > b.samples; });
  if (entries.size() > count) entries.resize(count);
  return entries;
}

void Print(std::FILE* out, size_t count) {
  unsigned total = 0;
  const std::vector<Entry> top = Top(count, &total);
  std::fprintf(out, "the main thread's top %zu functions (%u samples of its CPU time):\n", top.size(), total);
  for (const Entry& e : top) {
    std::string name = e.function;
    // 97 characters and three dots keep a long name at 100.
    if (name.size() > 100) name = name.substr(0, 97) + "...";
    std::fprintf(out, "  %5.1f%%  %s\n", total > 0 ? 100.0 * e.samples / total : 0.0, name.c_str());
  }
}

}  // namespace mainthreadprofile
