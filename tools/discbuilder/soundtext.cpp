/*
 * Reads a sound text line by line into an event project, synthesising and encoding each sound as
 * its statement is met. Events refer to sounds by their index in the bank and join the last group,
 * so a sound must stand above the events that play it, and a group above its events. The first
 * statement that does not fit ends the reading with a fault at its line.
 */
#include "tools/discbuilder/soundtext.h"

#include <map>
#include <sstream>
#include <vector>

#include "tools/discbuilder/keyvaluetext.h"
#include "tools/discwriter/soundsynth.h"

namespace discbuilder {

namespace {

// The words after a statement's name: flags and key=value pairs.
struct Words {
  // A key given twice keeps its last value.
  std::map<std::string, std::string> values;
  std::vector<std::string> flags;
  bool Has(const std::string& flag) const {
    for (const std::string& f : flags) {
      if (f == flag) return true;
    }
    return false;
  }
};

}  // namespace

bool MakeSound(const std::string& kind, float seconds, float frequency, float amplitude, float bpm, int rate,
               int channels, std::vector<u8>* encoded, std::string* why) {
  // The ranges are tested as negated conditions so that a NaN, which fails every comparison, is
  // refused too.
  if (!(seconds > 0 && seconds <= 600) || !(rate >= 8000 && rate <= 48000) || !(amplitude > 0 && amplitude <= 1)) {
    *why = "seconds (0 to 600), rate (8000 to 48000) or amplitude (0 to 1) out of range";
    return false;
  }
  std::vector<float> samples;
  if (kind == "noise") {
    samples = discwriter::MakeNoise(seconds, rate, channels, amplitude);
  } else if (kind == "tone") {
    // A tone must stay below half the sample rate: at 22050 the frequency has to be under 11025.
    // The comma sets the message and then returns false.
    if (!(frequency > 0 && frequency < rate / 2.0f)) return *why = "the frequency must lie between 0 and half the rate", false;
    samples = discwriter::MakeTone(frequency, seconds, rate, channels, amplitude);
  } else if (kind == "tune") {
    if (!(bpm >= 20 && bpm <= 400)) return *why = "the tempo must lie between 20 and 400 beats a minute", false;
    // The tune's length comes from the tempo, not from seconds, though the range check above still
    // applies to seconds.
    samples = discwriter::MakeTune(discwriter::SampleTune(), bpm, rate, channels, amplitude);
  } else {
    *why = "a sound is made as noise, tone or tune, not '" + kind + "'";
    return false;
  }
  *encoded = discwriter::EncodeSound(samples, channels, rate, discwriter::SoundEncoding::Vorbis);
  if (encoded->empty()) return *why = "the sound could not be encoded", false;
  return true;
}

bool ReadSoundText(const std::string& text, const std::string& fileName, discwriter::EventProjectDef* out,
                   SourceFault* fault) {
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  // Maps a sound's name to its position in out->bank. Event layers store that position, so the
  // bank may only grow at its end.
  std::map<std::string, u32> soundIndex;
  auto fail = [&](const std::string& message) {
    *fault = SourceFault{fileName, number, message};
    return false;
  };
  while (std::getline(lines, raw)) {
    ++number;
    std::istringstream in(raw.substr(0, raw.find('#')));
    std::string statement, name;
    if (!(in >> statement)) continue;
    if (!(in >> name)) return fail("'" + statement + "' needs a name");
    Words words;
    for (std::string word; in >> word;) {
      const std::size_t eq = word.find('=');
      if (eq == std::string::npos) {
        words.flags.push_back(word);
      } else {
        words.values[word.substr(0, eq)] = word.substr(eq + 1);
      }
    }
    // A missing key gives the fallback and succeeds; false means the key is there but its value is
    // no number.
    auto number_of = [&](const char* key, float fallback, float* value) {
      auto found = words.values.find(key);
      if (found == words.values.end()) {
        *value = fallback;
        return true;
      }
      return ReadFloat(found->second, value);
    };
    if (statement == "sound") {
      // The first word without '=' is taken as the kind, so it must come before stereo, loop and
      // 3d; key=value words may stand anywhere after the name.
      if (words.flags.empty()) return fail("a sound is made as noise, tone or tune");
      float seconds, frequency, amplitude, bpm, rate;
      if (!number_of("seconds", 1, &seconds) || !number_of("frequency", 440, &frequency) ||
          !number_of("amplitude", 0.3f, &amplitude) || !number_of("bpm", 120, &bpm) ||
          !number_of("rate", 22050, &rate)) {
        return fail("a number does not read");
      }
      discwriter::BankSound sound;
      std::string why;
      if (!MakeSound(words.flags[0], seconds, frequency, amplitude, bpm, static_cast<int>(rate),
                     words.Has("stereo") ? 2 : 1, &sound.encoded, &why)) {
        return fail(why);
      }
      sound.name = name;
      sound.loop = words.Has("loop");
      sound.is3D = words.Has("3d");
      // The index is the bank's size before the push below, so the two lines belong together. A
      // name already in the map is refused, because events could not tell the two sounds apart.
      if (!soundIndex.emplace(name, static_cast<u32>(out->bank.size())).second) return fail("a second sound '" + name + "'");
      out->bank.push_back(std::move(sound));
    } else if (statement == "group") {
      out->groups.push_back({name, {}});
    } else if (statement == "event") {
      if (out->groups.empty()) return fail("an event before any group");
      discwriter::EventDef event;
      event.name = name;
      // Without sounds= this is an empty string, the loop adds no layer and the count check below
      // refuses the event. "a,,b" looks up an empty name, while "a," gives just one layer.
      std::istringstream sounds(words.values["sounds"]);
      for (std::string sound; std::getline(sounds, sound, ',');) {
        auto found = soundIndex.find(sound);
        if (found == soundIndex.end()) return fail("no sound '" + sound + "' above the event");
        event.layers.push_back({found->second, 1.0f});
      }
      if (event.layers.empty() || event.layers.size() > 8) return fail("an event plays 1 to 8 sounds");
      float instances;
      if (!number_of("volume", 1, &event.volume) || !number_of("min", 1, &event.minDistance) ||
          !number_of("max", 10000, &event.maxDistance) || !number_of("instances", 4, &instances)) {
        return fail("a number does not read");
      }
      // Checked as a float before the cast, which drops the fraction: 4.9 becomes 4 and 0.5 is
      // refused.
      if (!(instances >= 1 && instances <= 64)) return fail("an event plays 1 to 64 instances at once");
      event.maxPlaybacks = static_cast<u32>(instances);
      event.loop = words.Has("loop");
      event.is3D = words.Has("3d");
      out->groups.back().events.push_back(std::move(event));
    } else {
      return fail("no statement is called '" + statement + "'");
    }
  }
  if (out->groups.empty()) return fail("no group of events");
  return true;
}

}  // namespace discbuilder
