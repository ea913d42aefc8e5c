// A small character from a rig text (tools/discwriter/rigtext.md): the line's
// file is the character's dataset (skeletons, animations, meshes, skins and
// textures) and beside it, the same path ending in ".ddf", its descriptors in
// binary form (the character, its animation table, collision and palette),
// or at the disc path the option descriptors= gives (the player's character
// goes with the game's character descriptors, which the game loads at start).
// The character is named after the rig text's file ("walker.rig" makes the
// character "walker" of the skeleton "walker").
#include <cstdlib>
#include <filesystem>

#include "tools/discbuilder/steps.h"
#include "tools/discwriter/characterwriter.h"

namespace discbuilder {

namespace {

}  // namespace

bool CharacterStep(const StepContext& context, SourceFault* fault) {
  const std::string& source = context.Line().sources[0];
  const std::string path = context.SourceName(source);
  if (std::filesystem::path(source).extension() != ".rig") {
    *fault = context.LineFault("a character is made from a .rig text, not '" + source + "'");
    return false;
  }
  std::string text;
  if (!context.ReadSource(source, &text, fault)) return false;
  const std::string name = std::filesystem::path(source).stem().string();
  discwriter::SmallCharacter character;
  std::string why;
  // A person's character data asks for all four levels of detail.
  if (!discwriter::WriteSmallCharacter(name, text, &character, &why, 4)) {
    *fault = SourceFault::AtLine(path, why);
    return false;
  }
  std::vector<u8> descriptors;
  const std::string descriptorText = "<descriptors>\n" + character.descriptors + "</descriptors>\n";
  if (!BinaryDescriptors(context, source, descriptorText, &descriptors, fault)) return false;
  const std::string beside = std::filesystem::path(context.Line().discPath).replace_extension(".ddf").string();
  const std::string ddfPath = context.Option("descriptors", beside);
  if (ddfPath == context.Line().discPath) {
    *fault = context.LineFault("a character's descriptors cannot go where its dataset goes");
    return false;
  }
  return context.WriteOutput(character.dataset, fault) && context.WriteDiscFile(ddfPath, descriptors, fault);
}

}  // namespace discbuilder
