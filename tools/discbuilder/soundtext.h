// The text from which the disc builder makes an event project with its sample
// bank (tools/discwriter/eventproject.txt): the bank's sounds, made from
// numbers, then groups and their events. One statement a line, '#' starts a
// comment:
//
//   sound NAME noise|tone|tune [seconds=S] [frequency=HZ] [amplitude=A]
//         [bpm=B] [rate=HZ] [stereo] [loop] [3d]
//   group NAME
//   event NAME sounds=A,B,... [volume=V] [min=M] [max=M] [instances=N] [loop] [3d]
//
// A noise or tone lasts `seconds` (default 1); a tune plays the sample tune
// at `bpm` (default 120). Sounds are Ogg Vorbis at `rate` (default 22050),
// mono unless `stereo`. Events belong to the group above them and play their
// sounds as layers.
#pragma once

#include <string>

#include "tools/discbuilder/manifest.h"
#include "tools/discwriter/eventprojectwriter.h"

namespace discbuilder {

// False with *fault (file and line) when the text does not read.
bool ReadSoundText(const std::string& text, const std::string& fileName, discwriter::EventProjectDef* out,
                   SourceFault* fault);

// One sound made from numbers, encoded (the music kind's single sound too):
// kind is noise, tone or tune.
bool MakeSound(const std::string& kind, float seconds, float frequency, float amplitude, float bpm, int rate,
               int channels, std::vector<u8>* encoded, std::string* why);

}  // namespace discbuilder
