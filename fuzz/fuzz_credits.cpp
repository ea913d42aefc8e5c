// A ".cre" credits text of the disc rolled to its end: every line read into
// the roll's slots (escapes, overlong lines, a last line without its end),
// then the blank lines that end the roll.
#include <cstdint>
#include <string>
#include <vector>

#include "core/descmgr.h"
#include "core/snipheap.h"
#include "ui/scrollcredits.h"

namespace {

bool Init() {
  Mem_InitCoreHeaps();
  DescMgr::Create(DescMgr::kGameHeapSize);
  if (!ScrollCreditsDesc_Register()) return false;
  // A fast roll: a whole screen of lines a tenth of a second.
  std::string text =
      "<descriptors>\n<scrollcredits name=\"scrollcredits\"><settings scrollrate=\"10\" filename=\"credits.cre\"/></scrollcredits>\n"
      "</descriptors>\n";
  std::vector<char> buffer(text.begin(), text.end());
  if (DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 1, "credits.ddf") != 1) return false;
  DescMgr::Fixup();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Init();
  if (!ready || size > 1 << 16) return 0;
  ScrollCredits::Create();
  ScrollCredits::LoadCredits(reinterpret_cast<const char*>(data), static_cast<u32>(size));
  // Each update recycles every slot once at most; a line of the text takes
  // at least one byte.
  for (size_t i = 0; i < size + 4 && !ScrollCredits::IsDone(); ++i) ScrollCredits::Update(nullptr, 0.1f);
  if (!ScrollCredits::IsDone()) __builtin_trap();
  ScrollCredits::Destroy();
  return 0;
}
