/*
 * Encodes sounds through libsndfile into memory and packs them into sample banks and event
 * projects. A project is sized by a first pass over its definition, then its tables are filled in
 * place by a second pass, the bank is appended and the header is written last. Single banks and
 * project banks share one layout routine, which works with offsets from the start of the bank. A
 * finished project is checked before it is returned.
 */
#include "tools/discwriter/eventprojectwriter.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/crc32.h"
#include "host/audio/eventprojectfile.h"
#include "host/audio/samplebankfile.h"

namespace discwriter {

namespace {

using audiokit::EventGroupRecord;
using audiokit::EventLayerRecord;
using audiokit::EventProjectHeader;
using audiokit::EventRecord;
using audiokit::SampleBankEntry;
using audiokit::SampleBankHeader;

// libsndfile writes into this growing buffer.
struct Sink {
  std::vector<u8> bytes;
  // May lie past the end after a seek; the next write then fills the gap with zeros.
  sf_count_t position = 0;
};

sf_count_t SinkSize(void* user) { return static_cast<sf_count_t>(static_cast<Sink*>(user)->bytes.size()); }

// A target before the start returns -1 and leaves the position as it was. With 100 bytes held,
// offset -4 from SEEK_END moves to 96.
sf_count_t SinkSeek(sf_count_t offset, int whence, void* user) {
  auto* sink = static_cast<Sink*>(user);
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to += sink->position;
  if (whence == SEEK_END) to += static_cast<sf_count_t>(sink->bytes.size());
  if (to < 0) return -1;
  sink->position = to;
  return to;
}

sf_count_t SinkRead(void* out, sf_count_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const sf_count_t left = static_cast<sf_count_t>(sink->bytes.size()) - sink->position;
  // Clamped to what is left, which is zero or negative at or past the end; the next line then
  // reports 0 bytes read.
  if (count > left) count = left;
  if (count <= 0) return 0;
  std::memcpy(out, sink->bytes.data() + sink->position, static_cast<size_t>(count));
  sink->position += count;
  return count;
}

sf_count_t SinkWrite(const void* in, sf_count_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t end = static_cast<size_t>(sink->position + count);
  // Grows only when the write passes the end. libsndfile goes back to fill in a WAV header, and
  // that must not cut off the samples behind it.
  if (end > sink->bytes.size()) sink->bytes.resize(end);
  std::memcpy(sink->bytes.data() + sink->position, in, static_cast<size_t>(count));
  sink->position += count;
  return count;
}

sf_count_t SinkTell(void* user) { return static_cast<Sink*>(user)->position; }

// Overwrites bytes that must already exist: out is not grown here, so callers size it first.
template <class T>
void Put(std::vector<u8>& out, size_t at, const T& record) {
  std::memcpy(out.data() + at, &record, sizeof record);
}

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
u32 Align4(size_t n) { return static_cast<u32>((n + 3) & ~size_t{3}); }

// Lays out a bank of the sounds at `at` in out (growing it); sounds marked in
// force3D are marked 3-D as well.
void AppendBank(std::vector<u8>& out, size_t at, const std::vector<BankSound>& sounds, const std::vector<bool>& force3D) {
  const u32 count = static_cast<u32>(sounds.size());
  // The offset of the next sound from the start of the bank, not of out; the first sound follows
  // the table for all the sounds.
  u32 data = audiokit::SampleBank_TableSize(count);
  out.resize(at + data);
  SampleBankHeader header{};
  header.magic = audiokit::kSampleBankMagic;
  header.version = audiokit::kSampleBankVersion;
  header.soundCount = count;
  Put(out, at, header);
  for (u32 i = 0; i < count; ++i) {
    const BankSound& sound = sounds[i];
    SampleBankEntry entry{};
    entry.dataOffset = data;
    entry.dataSize = static_cast<u32>(sound.encoded.size());
    // force3D may be shorter than the sounds, and is empty for a bank on its own; a missing entry
    // means not forced.
    const bool is3D = sound.is3D || (i < force3D.size() && force3D[i]);
    entry.flags = (is3D ? audiokit::kSampleFlag3D : 0u) | (sound.loop ? audiokit::kSampleFlagLoop : 0u);
    entry.nameId = Halvoran::Crc32(sound.name.c_str()).Value();
    // The size of a table with i entries is also the offset of entry i.
    Put(out, at + audiokit::SampleBank_TableSize(i), entry);
    // Adds the zero bytes that bring this sound to its aligned offset. They are not part of the
    // dataSize of the sound before.
    out.resize(at + data);
    out.insert(out.end(), sound.encoded.begin(), sound.encoded.end());
    data = Align4(data + sound.encoded.size());
  }
  // Pads behind the last sound too, and data is then the size of the whole bank.
  out.resize(at + data);
}

}  // namespace

std::vector<u8> EncodeSound(const std::vector<float>& samples, int channels, int rate, SoundEncoding encoding) {
  // The channel test comes first, so the remainder cannot divide by zero; a remainder would mean
  // an incomplete last frame.
  if ((channels != 1 && channels != 2) || rate < 1000 || samples.empty() || samples.size() % channels != 0) {
    std::fprintf(stderr, "EncodeSound: %zu samples of %d channels at %d Hz cannot be encoded\n", samples.size(),
                 channels, rate);
    return {};
  }
  // The order is fixed by SF_VIRTUAL_IO: length, seek, read, write, tell.
  SF_VIRTUAL_IO io = {SinkSize, SinkSeek, SinkRead, SinkWrite, SinkTell};
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = encoding == SoundEncoding::Vorbis ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  Sink sink;
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  if (file == nullptr) {
    std::fprintf(stderr, "EncodeSound: %s\n", sf_strerror(nullptr));
    return {};
  }
  if (encoding == SoundEncoding::Vorbis) {
    double quality = 0.4;
    // The quality, on a scale from 0 to 1, has to be set before the first samples are written.
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  }
  // A frame is one sample per channel, so 96000 stereo samples are 48000 frames.
  const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
  const sf_count_t written = sf_writef_float(file, samples.data(), frames);
  // Closing writes what is still pending through the callbacks, so sink must outlive the file and
  // its bytes are complete only after this.
  sf_close(file);
  if (written != frames) {
    std::fprintf(stderr, "EncodeSound: %lld of %lld frames written\n", static_cast<long long>(written),
                 static_cast<long long>(frames));
    return {};
  }
  // A member of a local variable is not moved by a plain return; std::move saves a copy of the
  // encoded file.
  return std::move(sink.bytes);
}

std::vector<float> MakeTone(float frequency, float seconds, int rate, int channels, float amplitude) {
  // The fraction of a frame is cut off; 0.5 seconds at 44100 Hz give 22050 frames.
  const size_t frames = static_cast<size_t>(seconds * static_cast<float>(rate));
  std::vector<float> samples(frames * static_cast<size_t>(channels));
  constexpr double kTwoPi = 6.283185307179586;
  for (size_t f = 0; f < frames; ++f) {
    // The phase is computed afresh from the frame number in double, so rounding errors do not add
    // up over a long tone.
    const float value =
        amplitude * static_cast<float>(std::sin(kTwoPi * frequency * static_cast<double>(f) / rate));
    for (int c = 0; c < channels; ++c) samples[f * channels + c] = value;
  }
  return samples;
}

std::vector<u8> WriteSampleBank(const std::vector<BankSound>& sounds) {
  std::vector<u8> out;
  AppendBank(out, 0, sounds, {});
  return out;
}

std::vector<u8> WriteEventProject(const EventProjectDef& project) {
  // The totals are needed first, because each table starts where the one before it ends.
  u32 numEvents = 0, numLayers = 0;
  for (const EventGroupDef& group : project.groups) {
    numEvents += static_cast<u32>(group.events.size());
    for (const EventDef& event : group.events) numLayers += static_cast<u32>(event.layers.size());
  }
  const u32 numGroups = static_cast<u32>(project.groups.size());
  const u32 groupsOffset = sizeof(EventProjectHeader);
  const u32 eventsOffset = groupsOffset + numGroups * sizeof(EventGroupRecord);
  const u32 layersOffset = eventsOffset + numEvents * sizeof(EventRecord);
  const u32 bankOffset = layersOffset + numLayers * sizeof(EventLayerRecord);
  std::vector<u8> out(bankOffset);

  // Filled while the layers are walked, which is why the bank is appended only after the loops.
  std::vector<bool> force3D(project.bank.size(), false);
  // These run on across groups: groups of 3 and 2 events get firstEvent 0 and 3. Layers are
  // numbered across events in the same way.
  u32 e = 0, l = 0;
  for (u32 g = 0; g < numGroups; ++g) {
    const EventGroupDef& group = project.groups[g];
    EventGroupRecord groupRecord{};
    groupRecord.nameId = Halvoran::Crc32(group.name.c_str()).Value();
    groupRecord.firstEvent = e;
    groupRecord.eventCount = static_cast<u32>(group.events.size());
    Put(out, groupsOffset + g * sizeof(EventGroupRecord), groupRecord);
    for (const EventDef& event : group.events) {
      EventRecord record{};
      record.nameId = Halvoran::Crc32(event.name.c_str()).Value();
      record.group = g;
      record.firstLayer = l;
      record.layerCount = static_cast<u32>(event.layers.size());
      record.volume = event.volume;
      record.minDistance = event.minDistance;
      record.maxDistance = event.maxDistance;
      record.flags = (event.is3D ? audiokit::kEventFlag3D : 0u) | (event.loop ? audiokit::kEventFlagLoop : 0u);
      record.maxPlaybacks = event.maxPlaybacks;
      Put(out, eventsOffset + e * sizeof(EventRecord), record);
      for (const EventLayer& layer : event.layers) {
        EventLayerRecord layerRecord{};
        layerRecord.bankSound = layer.bankSound;
        layerRecord.volume = layer.volume;
        Put(out, layersOffset + l * sizeof(EventLayerRecord), layerRecord);
        // The range test keeps an index outside the bank from touching force3D; the layer record
        // is written either way.
        if (event.is3D && layer.bankSound < force3D.size()) force3D[layer.bankSound] = true;
        ++l;
      }
      ++e;
    }
  }
  AppendBank(out, bankOffset, project.bank, force3D);

  EventProjectHeader header{};
  header.magic = audiokit::kEventProjectMagic;
  header.version = audiokit::kEventProjectVersion;
  // Reaches to the end of the bank's own table, so it covers the bytes before the encoded sounds.
  header.tablesSize = bankOffset + audiokit::SampleBank_TableSize(static_cast<u32>(project.bank.size()));
  header.groupCount = numGroups;
  header.groupsOffset = groupsOffset;
  header.eventCount = numEvents;
  header.eventsOffset = eventsOffset;
  header.layerCount = numLayers;
  header.layersOffset = layersOffset;
  header.bankOffset = bankOffset;
  // Known only once the bank is appended, so the header goes last into the space kept for it at
  // the start.
  header.bankSize = static_cast<u32>(out.size() - bankOffset);
  Put(out, 0, header);

  // What the kit would refuse is not written.
  char why[160];
  if (!audiokit::EventProject_Validate(out.data(), static_cast<u32>(out.size()), static_cast<u32>(out.size()), why,
                                       sizeof why)) {
    std::fprintf(stderr, "WriteEventProject: %s\n", why);
    return {};
  }
  return out;
}

}  // namespace discwriter
