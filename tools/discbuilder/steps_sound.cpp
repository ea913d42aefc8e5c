// Sound files of the disc: event projects with their banks, from the sound
// text (soundtext.h), and music, one sound made from numbers.
#include "tools/discbuilder/keyvaluetext.h"
#include "tools/discbuilder/soundtext.h"
#include "tools/discbuilder/steps.h"

namespace discbuilder {

bool SoundsStep(const StepContext& context, SourceFault* fault) {
  const std::string& source = context.Line().sources[0];
  std::string text;
  if (!context.ReadSource(source, &text, fault)) return false;
  discwriter::EventProjectDef project;
  if (!ReadSoundText(text, context.SourceName(source), &project, fault)) return false;
  const std::vector<u8> bytes = discwriter::WriteEventProject(project);
  if (bytes.empty()) {
    *fault = SourceFault{context.SourceName(source), 0, "the events do not make a project the sound layer takes"};
    return false;
  }
  return context.WriteOutput(bytes, fault);
}

// music OUT [kind=tune] [bpm=120]: one stereo Ogg Vorbis sound.
bool MusicStep(const StepContext& context, SourceFault* fault) {
  std::vector<u8> encoded;
  std::string why;
  float bpm = 0;
  if (!ReadFloat(context.Option("bpm", "120"), &bpm)) {
    *fault = context.LineFault("the tempo does not read");
    return false;
  }
  if (!MakeSound(context.Option("kind", "tune"), 1, 440, 0.4f, bpm, 22050, 2, &encoded, &why)) {
    *fault = context.LineFault(why);
    return false;
  }
  return context.WriteOutput(encoded, fault);
}

}  // namespace discbuilder
