/*
 * Reads the text form of a character rig into a Rig. Tokenize first cuts the text into numbered
 * lines of words, then RigParser walks them with one cursor over lines and one over words, handing
 * each block to a method that reads up to its 'end'. Blocks that name a skeleton look it up among
 * those already read, so skeletons must come first. Methods return false after Fail has stored a
 * message, and that false passes straight up to ParseRigText.
 */
#include "tools/discwriter/rigtext.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "character/animkeys.h"
#include "character/animtrack.h"
#include "character/bonearray.h"
#include "character/cs_skelanim.h"
#include "character/notetrack.h"
#include "character/skelbone.h"
#include "character/skin_4.h"
#include "core/crc32.h"
#include "tools/discwriter/writerhelpers.h"

namespace discwriter {

namespace {

struct Line {
  int number;
  std::vector<std::string> words;
};

// Splits the text into lines of words: spaces separate words, double quotes
// hold a word with spaces, '#' outside quotes ends the line. Empty lines are
// dropped.
bool Tokenize(const std::string& text, std::vector<Line>* lines, std::string* error) {
  int number = 0;
  size_t at = 0;
  // The bound is inclusive so that a last line without a newline is read; after a final newline it
  // adds one empty line, which is dropped.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    ++number;
    Line line{number, {}};
    size_t i = at;
    while (i < end) {
      const char c = text[i];
      if (c == '#') break;
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (c == '"') {
        const size_t close = text.find('"', i + 1);
        // The search for the closing quote runs over the whole text, so a quote found beyond this
        // line's end counts as missing.
        if (close == std::string::npos || close > end) {
          *error = "line " + std::to_string(number) + ": a quoted word does not end";
          return false;
        }
        line.words.push_back(text.substr(i + 1, close - i - 1));
        i = close + 1;
      } else {
        // A bare word also ends at '#', so 'arm#left' gives 'arm' and a comment. A quote inside a
        // bare word is an ordinary character.
        size_t j = i;
        while (j < end && text[j] != ' ' && text[j] != '\t' && text[j] != '\r' && text[j] != '#') ++j;
        line.words.push_back(text.substr(i, j - i));
        i = j;
      }
    }
    if (!line.words.empty()) lines->push_back(std::move(line));
    at = end + 1;
  }
  return true;
}

// Modes are stored as 0 for hold and 1 for repeat. The two flags can be set only on free tracks.
struct TrackOptions {
  u8 before = 0;
  u8 after = 0;
  bool writeTime = false;
  bool normals = false;
};

// Keeps a reference to the lines and a pointer to the rig, so both must outlive it. A block is
// built in a local and moved into the rig at its 'end', so a block that fails adds nothing, while
// those before it stay.
class RigParser {
 public:
  RigParser(const std::vector<Line>& lines, Rig* rig) : mLines(lines), mRig(rig) {}

  bool Run() {
    while (mNext < mLines.size()) {
      if (!NextLine()) return false;
      // Tokenize drops lines without words, so words[0] exists for every line.
      const std::string& what = mLine->words[0];
      bool ok;
      if (what == "skeleton") {
        ok = Skeleton();
      } else if (what == "animation") {
        ok = Animation();
      } else if (what == "track") {
        ok = FreeTrack();
      } else if (what == "limbs") {
        ok = LimbsBlock();
      } else if (what == "skin") {
        ok = Skin();
      } else if (what == "look") {
        ok = Look();
      } else if (what == "ragdoll") {
        // One line: the ragdoll descriptor the character falls limp with.
        ok = Word(&mRig->ragdoll, "a ragdoll name") && NoMore();
      } else {
        ok = Fail("'" + what + "' is not a block (skeleton, animation, track, limbs, skin or look) nor a ragdoll line");
      }
      if (!ok) return false;
    }
    return true;
  }

  // Holds the message of the latest Fail. A caller may replace a general message with a more
  // fitting one by calling Fail again.
  std::string mError;

 private:
  const std::vector<Line>& mLines;
  Rig* mRig;
  size_t mNext = 0;
  const Line* mLine = nullptr;
  // The next word to hand out, an index into the current line.
  size_t mWord = 0;

  bool Fail(const std::string& what) {
    mError = "line " + std::to_string(mLine != nullptr ? mLine->number : 0) + ": " + what;
    return false;
  }

  // Run checks for more lines before it calls this, so running out can only happen inside a block.
  // The message then carries the number of the last line read.
  bool NextLine() {
    if (mNext >= mLines.size()) return Fail("the block has no 'end'");
    mLine = &mLines[mNext++];
    // Word 0 is the line's keyword, reached through Head, so the arguments start at 1.
    mWord = 1;
    return true;
  }
  // The first word of the current line.
  const std::string& Head() const { return mLine->words[0]; }
  bool More() const { return mWord < mLine->words.size(); }
  // Valid only after More has returned true, as it does not check the index.
  const std::string& Peek() const { return mLine->words[mWord]; }

  // The second argument describes what was expected and serves only the message.
  bool Word(std::string* out, const char* what) {
    if (!More()) return Fail(std::string("missing ") + what);
    *out = mLine->words[mWord++];
    return true;
  }
  bool Float(f32* out) {
    std::string word;
    if (!Word(&word, "a number")) return false;
    char* end = nullptr;
    *out = std::strtof(word.c_str(), &end);
    // Requires the number to fill the whole word. strtof also reads 'inf' and 'nan', so callers
    // that need a range have to check it themselves.
    if (end == word.c_str() || *end != '\0') return Fail("'" + word + "' is not a number");
    return true;
  }
  bool Floats(f32* out, int n) {
    for (int i = 0; i < n; ++i) {
      if (!Float(&out[i])) return false;
    }
    return true;
  }
  bool UInt(u32* out, u32 max) {
    std::string word;
    if (!Word(&word, "a whole number")) return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but never clears it, so an old error would otherwise refuse a
    // good number.
    errno = 0;
    // Base 0 picks the base from the prefix: '0x10' reads as 16 and '010' as 8.
    const unsigned long value = std::strtoul(word.c_str(), &end, 0);
    // strtoul would accept '-1' and wrap it to a huge value, hence the test for the sign.
    if (end == word.c_str() || *end != '\0' || errno != 0 || word[0] == '-' || value > max) {
      return Fail("'" + word + "' is not a whole number up to " + std::to_string(max));
    }
    *out = static_cast<u32>(value);
    return true;
  }
  bool Vector(V_t* out) {
    f32 v[3];
    if (!Floats(v, 3)) return false;
    *out = V_t{v[0], v[1], v[2]};
    return true;
  }
  bool Quaternion(Q_t* out) {
    f32 q[4];
    if (!Floats(q, 4)) return false;
    *out = Q_t{q[0], q[1], q[2], q[3]};
    return true;
  }
  // Ends a line whose words have all been read, so that leftover words become an error instead of
  // being ignored.
  bool NoMore() { return More() ? Fail("'" + Peek() + "' is not expected here") : true; }

  // Gives the type number that belongs to the name. This differs from the bone's index in a
  // skeleton, which BoneOf returns.
  bool BoneType(u16* out) {
    std::string name;
    if (!Word(&name, "a bone name")) return false;
    const int type = SkelBone_StringToType(name.c_str());
    if (type < 0) return Fail("'" + name + "' is not a bone type name");
    *out = static_cast<u16>(type);
    return true;
  }

  // A bone of a named skeleton, by its name.
  bool BoneOf(const RigSkeleton& skeleton, u32* out) {
    u16 type = 0;
    if (!BoneType(&type)) return false;
    // Bone types are unique within a skeleton, which Skeleton enforces, so the first match is the
    // only one.
    for (size_t i = 0; i < skeleton.bones.size(); ++i) {
      if (skeleton.bones[i].type == type) {
        *out = static_cast<u32>(i);
        return true;
      }
    }
    return Fail(std::string("skeleton '") + skeleton.name + "' has no bone '" + apzSkelBoneNames[type] + "'");
  }

  bool SkeletonNamed(const RigSkeleton** out) {
    std::string word, name;
    if (!Word(&word, "'skeleton'") || word != "skeleton") return Fail("'skeleton NAME' is expected");
    if (!Word(&name, "a skeleton name")) return false;
    // The pointer handed out goes into the rig's skeleton vector. It holds for the rest of the
    // calling block, because only a skeleton block adds to that vector.
    for (const RigSkeleton& skeleton : mRig->skeletons) {
      if (skeleton.name == name) {
        *out = &skeleton;
        return true;
      }
    }
    return Fail("no skeleton '" + name + "' comes before");
  }

  // Placement words: pos, rot, scale, in any order.
  bool Placement(V_t* pos, Q_t* rot, V_t* scale) {
    // A null target makes its word an error, which is how markers and limbs refuse 'scale'. Words
    // left out keep the caller's values, and a repeated word replaces the earlier one.
    while (More()) {
      std::string word;
      Word(&word, "");
      bool ok;
      if (word == "pos" && pos != nullptr) {
        ok = Vector(pos);
      } else if (word == "rot" && rot != nullptr) {
        ok = Quaternion(rot);
      } else if (word == "scale" && scale != nullptr) {
        ok = Vector(scale);
      } else {
        ok = Fail("'" + word + "' is not expected here");
      }
      if (!ok) return false;
    }
    return true;
  }

  bool Mode(u8* out) {
    std::string word;
    if (!Word(&word, "hold or repeat")) return false;
    if (word == "hold") {
      *out = 0;
    } else if (word == "repeat") {
      *out = 1;
    } else {
      return Fail("'" + word + "' is neither hold nor repeat");
    }
    return true;
  }

  // Reads to the end of the line, so options must come last. With free false, 'writetime' and
  // 'normals' are reported as unknown.
  bool Options(TrackOptions* options, bool free) {
    while (More()) {
      std::string word;
      Word(&word, "");
      bool ok = true;
      if (word == "before") {
        ok = Mode(&options->before);
      } else if (word == "after") {
        ok = Mode(&options->after);
      } else if (free && word == "writetime") {
        options->writeTime = true;
      } else if (free && word == "normals") {
        options->normals = true;
      } else {
        ok = Fail("'" + word + "' is not a track option");
      }
      if (!ok) return false;
    }
    return true;
  }

  // The settings are applied here, before any key is added, so free tracks, bone tracks and note
  // tracks all start out the same way.
  AnimTrackWriter MakeTrack(u8 keyType, const TrackOptions& options) {
    AnimTrackWriter track(keyType, options.normals);
    track.SetRangeModes(options.before, options.after);
    track.SetWriteTime(options.writeTime);
    return track;
  }

  bool KeyType(u8* out) {
    std::string name;
    if (!Word(&name, "a key type")) return false;
    const int type = AnimKeyTypeFromName(name);
    if (type < 0) return Fail("'" + name + "' is not a key type");
    *out = static_cast<u8>(type);
    return true;
  }

  // key TIME VALUES... or note TIME FIELDS..., by the track's type.
  bool KeyLine(AnimTrackWriter& track) {
    f32 time = 0.0f;
    // The track's type decides which keyword is legal: a note track refuses 'key' and any other
    // track refuses 'note'.
    if (track.KeyType() == ANIMKEY_NOTE) {
      if (Head() != "note") return Fail("a note track takes 'note' lines");
      if (!Float(&time)) return false;
      NoteFields note;
      if (!NoteWords(&note)) return false;
      if (!track.AddNote(time, note)) return Fail("the note track is full");
      return true;
    }
    if (Head() != "key") return Fail("'" + Head() + "' is not a key line");
    if (!Float(&time)) return false;
    // The number of values is not checked here. AddKey gets all of them and its message is passed
    // on with the line number.
    std::vector<f32> values;
    while (More()) {
      f32 v = 0.0f;
      if (!Float(&v)) return false;
      values.push_back(v);
    }
    std::string error;
    if (!track.AddKey(time, values, &error)) return Fail(error);
    return true;
  }

  // Fields come in any order and may repeat. Flags gather over the line, so 'flags 1 flags 2'
  // gives 3, while for other fields the last one counts.
  bool NoteWords(NoteFields* note) {
    while (More()) {
      std::string word, name;
      Word(&word, "");
      bool ok = true;
      if (word == "flags") {
        u32 flags = 0;
        ok = UInt(&flags, 0xFFFFFFFFu);
        note->flags |= flags;
      } else if (word == "named") {
        ok = Word(&name, "a note name");
        // A result of 0 means that the name has no flag. If the name itself was missing, ok is
        // already false and the first message stays.
        const int flag = Notetrack_GetNoteFlag(static_cast<int>(Id(name)));
        if (ok && flag == 0) ok = Fail("'" + name + "' is not a named note");
        note->flags |= static_cast<u32>(flag);
      } else if (word == "sound") {
        ok = Word(&name, "a sound name");
        note->sound = Id(name);
      } else if (word == "spawn") {
        ok = Word(&name, "an archetype name");
        note->spawn = Id(name);
      } else if (word == "script") {
        ok = Word(&name, "a script function name");
        note->script = Id(name);
        // Naming a script function also sets the script flag, so the text need not give it
        // separately.
        note->flags |= NOTE_FLAG_SCRIPT;
      } else if (word == "message") {
        ok = Word(&name, "a message name");
        note->message = Id(name);
      } else if (word == "rumble") {
        ok = Float(&note->rumble1) && Float(&note->rumble2);
      } else if (word == "timescale") {
        ok = Float(&note->timeScale);
      } else {
        ok = Fail("'" + word + "' is not a note field");
      }
      if (!ok) return false;
    }
    return true;
  }

  // skeleton NAME [bones N] [markers N] ... end
  bool Skeleton() {
    RigSkeleton skeleton;
    if (!Word(&skeleton.name, "a skeleton name")) return false;
    while (More()) {
      std::string word;
      Word(&word, "");
      // Each count is checked against the size of its field before the cast: 16 bits for bones, 8
      // for markers.
      u32 slots = 0;
      if (word == "bones") {
        if (!UInt(&slots, 0xFFFF)) return false;
        skeleton.boneSlots = static_cast<u16>(slots);
      } else if (word == "markers") {
        if (!UInt(&slots, 0xFF)) return false;
        skeleton.markerSlots = static_cast<u8>(slots);
      } else {
        return Fail("'" + word + "' is not a skeleton option");
      }
    }
    for (;;) {
      if (!NextLine()) return false;
      if (Head() == "end") break;
      if (Head() == "bone") {
        RigBone bone;
        if (!BoneType(&bone.type)) return false;
        // Bones are looked up by type alone, so a second one of the same type could never be
        // reached.
        for (const RigBone& other : skeleton.bones) {
          if (other.type == bone.type) return Fail(std::string("bone '") + apzSkelBoneNames[bone.type] + "' comes twice");
        }
        std::string link;
        if (!Word(&link, "'root' or 'parent NAME'")) return false;
        if (link == "parent") {
          u32 parent = 0;
          // The new bone is not in the list yet, so a parent must stand on an earlier line.
          // Parents therefore always have lower indices than their children, and no loop can form.
          if (!BoneOf(skeleton, &parent)) return false;
          bone.parent = static_cast<int>(parent);
        } else if (link != "root") {
          return Fail("'root' or 'parent NAME' is expected");
        }
        if (!Placement(&bone.pos, &bone.rot, &bone.scale)) return false;
        // Tested before the push, so bone indices stay below SKELBONE_ROOT.
        if (skeleton.bones.size() >= SKELBONE_ROOT) return Fail("a skeleton has at most 255 bones");
        skeleton.bones.push_back(bone);
      } else if (Head() == "marker") {
        RigMarker marker;
        u32 type = 0, bone = 0;
        std::string word;
        if (!UInt(&type, 0xFF) || !Word(&word, "'bone'")) return false;
        if (word != "bone") return Fail("'bone NAME' is expected");
        // Markers may only name bones given above them, and they take a position and rotation but
        // no scale.
        if (!BoneOf(skeleton, &bone) || !Placement(&marker.pos, &marker.rot, nullptr)) return false;
        if (skeleton.markers.size() >= 0xFF) return Fail("a skeleton has at most 255 markers");
        marker.type = static_cast<u8>(type);
        marker.bone = static_cast<u8>(bone);
        skeleton.markers.push_back(marker);
      } else {
        return Fail("'" + Head() + "' is not a skeleton line");
      }
    }
    // A slot count of 0 skips this check. The test waits for 'end' because only then is the number
    // of bones known.
    if (skeleton.boneSlots != 0 && skeleton.boneSlots < skeleton.bones.size()) {
      return Fail("the skeleton has more bones than slots");
    }
    if (skeleton.markerSlots != 0 && skeleton.markerSlots < skeleton.markers.size()) {
      return Fail("the skeleton has more markers than slots");
    }
    mRig->skeletons.push_back(std::move(skeleton));
    return true;
  }

  // animation NAME ... end
  bool Animation() {
    RigAnimation animation;
    if (!Word(&animation.name, "an animation name") || !NoMore()) return false;
    // The track that key lines go to, chosen by the latest 'track' or 'notes' line. It points into
    // the animation, and adding an entry may move the entries, but each 'track' line that succeeds
    // sets it again.
    std::optional<AnimTrackWriter>* current = nullptr;
    for (;;) {
      if (!NextLine()) return false;
      if (Head() == "end") break;
      if (Head() == "track") {
        u16 boneType = 0;
        std::string kind;
        u8 keyType = 0;
        TrackOptions options;
        if (!BoneType(&boneType) || !Word(&kind, "pos, rot or scale") || !KeyType(&keyType) ||
            !Options(&options, false)) {
          return false;
        }
        RigAnimEntry* entry = nullptr;
        // Tracks for one bone type share an entry wherever they stand in the block, so the cap
        // below counts bone types, not tracks. An arm with pos and rot tracks uses one of the 64.
        for (RigAnimEntry& e : animation.entries) {
          if (e.boneType == boneType) entry = &e;
        }
        if (entry == nullptr) {
          if (animation.entries.size() >= SKELANIM_MAX_ANIMS) return Fail("an animation has at most 64 bone types");
          animation.entries.push_back(RigAnimEntry{boneType, {}, {}, {}});
          entry = &animation.entries.back();
        }
        // The number of floats a key type yields tells rotations from vectors: 4 for a quaternion,
        // 3 for a position or scale.
        const u32 floats = AnimKeyType_OutputFloats(keyType);
        if (kind == "rot") {
          if (floats != 4) return Fail("a rotation track takes a quaternion key type");
          current = &entry->rot;
        } else if (kind == "pos" || kind == "scale") {
          if (floats != 3) return Fail("a position or scale track takes a vector key type");
          current = kind == "pos" ? &entry->pos : &entry->scale;
        } else {
          return Fail("'" + kind + "' is not pos, rot or scale");
        }
        // Refusing the second track keeps emplace from discarding the keys of the first.
        if (current->has_value()) return Fail("the bone has that track already");
        current->emplace(MakeTrack(keyType, options));
      } else if (Head() == "notes") {
        TrackOptions options;
        if (!Options(&options, false)) return false;
        if (animation.notes.has_value()) return Fail("the animation has a note track already");
        current = &animation.notes;
        // From here on KeyLine expects 'note' lines, until a 'track' line selects another track.
        current->emplace(MakeTrack(ANIMKEY_NOTE, options));
      } else {
        if (current == nullptr) return Fail("'" + Head() + "' comes before any track");
        if (!KeyLine(**current)) return false;
      }
    }
    mRig->animations.push_back(std::move(animation));
    return true;
  }

  // look NAME skeleton NAME, colour and shape lines ... end
  bool Look() {
    RigLook look;
    const RigSkeleton* skeleton = nullptr;
    if (!Word(&look.name, "a look name") || !SkeletonNamed(&skeleton) || !NoMore()) return false;
    for (const RigLook& other : mRig->looks) {
      if (other.name == look.name) return Fail("the rig has a look '" + look.name + "' already");
    }
    for (;;) {
      if (!NextLine()) return false;
      if (Head() == "end") break;
      if (Head() == "colour") {
        RigColour colour;
        if (!Word(&colour.name, "a colour name") || !Rgb(colour.rgb)) return false;
        for (const RigColour& other : look.colours) {
          if (other.name == colour.name) return Fail("the look has a colour '" + colour.name + "' already");
        }
        // The second colour starts as a copy of the first, so a colour without 'alt' looks the
        // same in both.
        std::copy(colour.rgb, colour.rgb + 3, colour.alt);
        if (More()) {
          std::string word;
          if (!Word(&word, "'alt'") || word != "alt") return Fail("'alt R G B' is expected");
          if (!Rgb(colour.alt)) return false;
        }
        if (!NoMore()) return false;
        if (look.colours.size() >= kMaxLookColours) return Fail("a look has at most 16 colours");
        look.colours.push_back(std::move(colour));
      } else if (Head() == "tube" || Head() == "box") {
        RigShape shape;
        shape.kind = Head() == "tube" ? RigShape::kTube : RigShape::kBox;
        u32 bone = 0;
        if (!BoneOf(*skeleton, &bone)) return false;
        // Shapes keep the bone's type and not its index, unlike limbs and skin vertices.
        shape.boneType = skeleton->bones[bone].type;
        // These note which options were given, as a default radius, size or colour could not be
        // told from one in the text.
        bool coloured = false, sized = false, tapered = false;
        while (More()) {
          std::string option;
          if (!Word(&option, "an option")) return false;
          if (option == "colour") {
            std::string name;
            if (!Word(&name, "a colour name")) return false;
            // A shape stores its colour as a position in the look's list, so the colour line must
            // come first. Colours are only ever appended, which keeps earlier positions valid.
            size_t i = 0;
            while (i < look.colours.size() && look.colours[i].name != name) ++i;
            if (i == look.colours.size()) return Fail("the look has no colour '" + name + "' (yet)");
            shape.colour = static_cast<u32>(i);
            // The tests below pair each option with its kind of shape, so 'radius' on a box falls
            // through to the error at the end.
            coloured = true;
          } else if (shape.kind == RigShape::kBox && option == "round") {
            shape.round = true;
          } else if (option == "levels") {
            u32 levels = 0;
            if (!UInt(&levels, 4)) return false;
            if (levels == 0) return Fail("a shape is drawn by 1 to 4 levels of detail");
            shape.levels = static_cast<u8>(levels);
          } else if (shape.kind == RigShape::kTube && option == "radius") {
            if (!Length(&shape.radius, 0.001f, 2.0f)) return false;
            sized = true;
          } else if (shape.kind == RigShape::kTube && option == "taper") {
            if (!Length(&shape.endRadius, 0.001f, 2.0f)) return false;
            tapered = true;
          } else if (shape.kind == RigShape::kTube && option == "length") {
            if (!Length(&shape.length, 0.001f, 4.0f)) return false;
          } else if (shape.kind == RigShape::kBox && option == "at") {
            if (!Vector(&shape.at)) return false;
            // Written as a negated 'within' test so that a NaN, for which every comparison is
            // false, is refused too.
            if (!(std::fabs(shape.at.x) <= 4 && std::fabs(shape.at.y) <= 4 && std::fabs(shape.at.z) <= 4))
              return Fail("a box lies within 4 metres of its bone");
          } else if (shape.kind == RigShape::kBox && option == "size") {
            if (!Length(&shape.size.x, 0.001f, 4.0f) || !Length(&shape.size.y, 0.001f, 4.0f) ||
                !Length(&shape.size.z, 0.001f, 4.0f)) {
              return false;
            }
            sized = true;
          } else {
            return Fail("'" + option + "' is not an option of a " + Head());
          }
        }
        if (!coloured) return Fail("a shape needs its colour");
        if (!sized) return Fail(shape.kind == RigShape::kTube ? "a tube needs its radius" : "a box needs its size");
        // Options come in any order: an untapered tube ends as wide as it starts.
        if (shape.kind == RigShape::kTube && !tapered) shape.endRadius = shape.radius;
        look.shapes.push_back(shape);
      } else {
        return Fail("'" + Head() + "' is not a look line (colour, tube or box)");
      }
    }
    // Shapes need a colour to exist at all, so the first test mainly picks out empty blocks.
    if (look.colours.empty() || look.shapes.empty()) return Fail("a look needs a colour and a shape");
    mRig->looks.push_back(std::move(look));
    return true;
  }
  static constexpr size_t kMaxLookColours = 16;
  bool Rgb(u8* out) {
    for (int i = 0; i < 3; ++i) {
      u32 value = 0;
      if (!UInt(&value, 255)) return false;
      out[i] = static_cast<u8>(value);
    }
    return true;
  }
  // A length from min to max metres.
  bool Length(f32* out, f32 min, f32 max) {
    if (!Float(out)) return false;
    // Both ends of the range are allowed. The negated form also refuses NaN, which Float lets
    // through.
    if (!(*out >= min && *out <= max)) {
      return Fail("a length of " + std::to_string(min) + " to " + std::to_string(max) + " metres is expected");
    }
    return true;
  }

  // track NAME TYPE [options] ... end
  bool FreeTrack() {
    std::string name;
    u8 keyType = 0;
    TrackOptions options;
    if (!Word(&name, "a track name") || !KeyType(&keyType) || !Options(&options, true)) return false;
    // Checked before the track is made, since the normals choice is handed to its constructor.
    if (options.normals && keyType != ANIMKEY_SPLV) return Fail("only splv keys carry normals");
    RigTrack track{name, MakeTrack(keyType, options)};
    for (;;) {
      if (!NextLine()) return false;
      if (Head() == "end") break;
      if (!KeyLine(track.track)) return false;
    }
    mRig->tracks.push_back(std::move(track));
    return true;
  }

  // limbs NAME skeleton NAME ... end
  bool LimbsBlock() {
    RigLimbs limbs;
    const RigSkeleton* skeleton = nullptr;
    // The skeleton is used only to look up bones; the limbs keep bone indices, which fit that
    // skeleton's bone order alone.
    if (!Word(&limbs.name, "a limbs name") || !SkeletonNamed(&skeleton) || !NoMore()) return false;
    for (;;) {
      if (!NextLine()) return false;
      if (Head() == "end") break;
      if (Head() != "limb") return Fail("'" + Head() + "' is not a limb line");
      RigLimb limb;
      std::string word;
      if (!Word(&word, "'bone'") || word != "bone") return Fail("'bone NAME' is expected");
      if (!BoneOf(*skeleton, &limb.bone)) return false;
      // 'mesh' is optional but must directly follow the bone. Peeking leaves any other word in
      // place for Placement to read.
      if (More() && Peek() == "mesh") {
        std::string mesh;
        Word(&word, "");
        if (!Word(&mesh, "a mesh name")) return false;
        limb.meshId = Id(mesh);
      }
      // Without 'pos' or 'rot' the limb gets no offset and the identity quaternion.
      V_t pos{0, 0, 0};
      Q_t rot{0, 0, 0, 1};
      if (!Placement(&pos, &rot, nullptr)) return false;
      Mtx_QV(&limb.mtx, &rot, &pos);
      limbs.limbs.push_back(limb);
    }
    // The count is checked once at the end, before the block joins the rig.
    if (limbs.limbs.size() > 0xFFFF) return Fail("a limbs record holds at most 65535 limbs");
    mRig->limbs.push_back(std::move(limbs));
    return true;
  }

  // skin NAME skeleton NAME mode M [base 16 numbers] ... end
  bool Skin() {
    RigSkin skin;
    const RigSkeleton* skeleton = nullptr;
    std::string word;
    u32 mode = 0;
    if (!Word(&skin.name, "a skin name") || !SkeletonNamed(&skeleton)) return false;
    if (!Word(&word, "'mode'") || word != "mode") return Fail("'mode M' is expected");
    if (!UInt(&mode, 0xFF)) return false;
    // A result of 0 marks a mode that skins do not have, so the rest of the method can count on 1
    // or 2 vertices a record.
    if (Skin4Rom_RecordVertices(mode) == 0) return Fail("a skin's mode is 3, 4, 5 or 6");
    skin.mode = static_cast<u8>(mode);
    if (More()) {
      if (!Word(&word, "'base'") || word != "base") return Fail("'base' and 16 numbers are expected");
      // The 16 numbers fill the matrix in memory order, m[0][0] to m[0][3] first.
      if (!Floats(&skin.base.m[0][0], 16) || !NoMore()) return false;
    }
    // Modes with two vertices a record blend two bones per vertex and take 'bones'; the others
    // take a single 'bone'.
    const bool pairs = Skin4Rom_RecordVertices(mode) == 2;
    for (;;) {
      if (!NextLine()) return false;
      if (Head() == "end") break;
      if (Head() != "vertex") return Fail("'" + Head() + "' is not a vertex line");
      RigSkinVertex vertex;
      bool haveBones = false;
      while (More()) {
        Word(&word, "");
        bool ok;
        if (word == "pos") {
          ok = Vector(&vertex.pos);
        } else if (word == "normal") {
          ok = Vector(&vertex.normal);
        } else if (word == "bone" && !pairs) {
          ok = BoneOf(*skeleton, &vertex.boneA);
          haveBones = true;
        } else if (word == "bones" && pairs) {
          // The order is bone, weight, bone, weight, and && stops at the first word that does not
          // fit.
          ok = BoneOf(*skeleton, &vertex.boneA) && Float(&vertex.weightA) && BoneOf(*skeleton, &vertex.boneB) &&
               Float(&vertex.weightB);
          haveBones = true;
        } else {
          ok = Fail("'" + word + "' is not expected in a vertex of mode " + std::to_string(mode));
        }
        if (!ok) return false;
      }
      // Only the bones are required. A position or normal left out keeps the vertex's default.
      if (!haveBones) return Fail(pairs ? "a vertex needs 'bones A WA B WB'" : "a vertex needs 'bone NAME'");
      // A one-bone reference is a byte holding the index times 4.
      if (!pairs && vertex.boneA >= 64) return Fail("modes 5 and 6 reach the first 64 bones only");
      skin.vertices.push_back(vertex);
    }
    // Each record holds two vertices, so an odd one would leave a record half filled.
    if (pairs && skin.vertices.size() % 2 != 0) return Fail("modes 3 and 4 take an even number of vertices");
    mRig->skins.push_back(std::move(skin));
    return true;
  }
};

}  // namespace

bool ParseRigText(const std::string& text, Rig* rig, std::string* error) {
  std::vector<Line> lines;
  if (!Tokenize(text, &lines, error)) return false;
  // The parser only refers to lines, which therefore has to live until Run is done.
  RigParser parser(lines, rig);
  // On failure the rig keeps the blocks completed before the bad line, so a caller should use it
  // only when this returns true.
  if (parser.Run()) return true;
  *error = parser.mError;
  return false;
}

}  // namespace discwriter
