// Descriptor files from descriptor text: the text is read by the engine's own
// descriptor manager, with every type the game registers, and the records it
// made are written out in the binary form. Whatever the manager reports while
// reading (an unknown type, a row that does not read) fails the build.
//
// Types read by a parser of their own (sound banks and sound tables) hand
// their rows to their managers and keep no record to write: a file of them
// stays text (form=text), read all the same to check it. The sources of a
// text file follow one another in it. A ".font" source gives the "font"
// descriptor of the font (fonttext.h).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/descmgr.h"
#include "core/snipheap.h"
#include "game/gameroot.h"
#include "host/os.h"
#include "sound/soundmgr.h"
#include "tools/discbuilder/fonttext.h"
#include "tools/discbuilder/steps.h"
#include "tools/discwriter/descwriter.h"

namespace discbuilder {

namespace {

// The descriptor manager of the game, made once for the whole build.
void EnsureDescriptorTypes() {
  static bool made = false;
  if (made) return;
  // Sound rows reach the sound manager: it must not look for a device.
  host::SetHeadless(true);
  Mem_InitCoreHeaps();
  Game_RegisterDesc();
  // Made now, so that its start-up note is not taken for a fault of a source.
  Halvoran::Sound::SoundMgr::Instance();
  made = true;
}

// The descriptor text of a source: a descriptor file as it is, or the
// "font" descriptor of a ".font" source.
bool SourceText(const StepContext& context, const std::string& source, std::string* text, SourceFault* fault) {
  if (!context.ReadSource(source, text, fault)) return false;
  if (source.size() < 5 || source.compare(source.size() - 5, 5, ".font") != 0) return true;
  DiscFont font;
  const std::string name = std::filesystem::path(source).stem().string();
  if (!MakeDiscFont(*text, context.SourceName(source), name, &font, fault)) return false;
  *text = "<descriptors>\n" + discwriter::FontDescriptorText(font.name, font.texture, font.bitmap) + "</descriptors>\n";
  return true;
}

// Reads one source's text into the manager, with the log caught; false with
// the first thing it reported.
bool LoadText(const StepContext& context, const std::string& source, const std::string& text, SourceFault* fault) {
  const std::string logPath = "/tmp/discbuilder-log-" + std::to_string(getpid());
  if (!host::SetLogFile(logPath.c_str())) {
    *fault = context.LineFault("cannot catch the descriptor manager's messages in " + logPath);
    return false;
  }
  const int installed = DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, source.c_str());
  host::CloseLogFile();
  std::ifstream log(logPath);
  std::string first;
  std::getline(log, first);
  std::remove(logPath.c_str());
  if (installed == 1 && first.empty()) return true;
  *fault = SourceFault{context.SourceName(source), 0, first.empty() ? "its records were refused" : first};
  return false;
}

}  // namespace

bool BinaryDescriptors(const StepContext& context, const std::string& source, const std::string& text,
                       std::vector<u8>* bytes, SourceFault* fault) {
  EnsureDescriptorTypes();
  DescMgr::Flush(0);
  if (!LoadText(context, source, text, fault)) {
    DescMgr::Flush(0);
    return false;
  }
  discwriter::DescFileWriter writer;
  writer.AddLoadedRecords(0);
  DescMgr::Flush(0);
  *bytes = writer.Bytes();
  return true;
}

bool DescriptorsStep(const StepContext& context, SourceFault* fault) {
  const std::string form = context.Option("form", "binary");
  if (form != "binary" && form != "text") {
    *fault = context.LineFault("descriptors are written in the form binary or text, not '" + form + "'");
    return false;
  }
  EnsureDescriptorTypes();
  DescMgr::Flush(0);
  std::string all;
  for (const std::string& source : context.Line().sources) {
    std::string text;
    if (!SourceText(context, source, &text, fault) || !LoadText(context, source, text, fault)) {
      DescMgr::Flush(0);
      return false;
    }
    all += text;
  }
  discwriter::DescFileWriter writer;
  writer.AddLoadedRecords(0);
  DescMgr::Flush(0);
  return form == "binary" ? context.WriteOutput(writer.Bytes(), fault) : context.WriteOutput(all, fault);
}

}  // namespace discbuilder
