// Localised strings of the disc started as subtitles: the timing marks
// ("{t}", "[t"), overlong lines, marks and strings of many lines, and the
// lines' times run out to the end.
#include <cstdint>
#include <vector>

#include "core/snipheap.h"
#include "ui/subtitlemgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    Mem_InitCoreHeaps();
    SubtitleMgr::Create();
    return SubtitleMgr::mpMgr != nullptr;
  }();
  if (!ready || size > 1 << 16) return 0;
  std::vector<char> text(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  text.push_back('\0');
  SubtitleMgr::Stop();
  SubtitleMgr::StartText(text.data());
  const SubtitleMgr* m = SubtitleMgr::mpMgr;
  if (m->GetNumLines() > SubtitleMgr::kMaxLines) __builtin_trap();
  for (int i = 0; i < m->GetNumLines(); ++i) {
    const char* line = m->GetLine(i).text;
    size_t n = 0;
    while (n < SubtitleMgr::kLineSize && line[n] != '\0') ++n;
    if (n >= SubtitleMgr::kLineSize) __builtin_trap();
  }
  for (int i = 0; i < 64 && m->GetCurrentLine() >= 0; ++i) SubtitleMgr::Update(1000.0f);
  return 0;
}
