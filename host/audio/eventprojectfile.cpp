// Validation of the kit's two file formats before any record is used.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/audio/eventprojectfile.h"
#include "host/audio/samplebankfile.h"

namespace audiokit {

namespace {

// Checks the raw tables of a sample bank or an event project and answers each broken rule with
// false and a printf-style reason in the caller's buffer. EventProject_Validate settles the header
// and the table bounds first, hands the embedded bank to SampleBank_Validate, and only then walks
// groups, events and layers. That order matters: each later step indexes memory with numbers that
// an earlier step has bounded. Records are copied out one at a time through Read, and no state is
// kept between calls.
bool Refuse(char* why, std::size_t whySize, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool Refuse(char* why, std::size_t whySize, const char* format, ...) {
  if (why != nullptr && whySize > 0) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, whySize, format, args);
    va_end(args);
  }
  return false;
}

// A table of count records of `size` bytes at offset lies inside limit bytes
// and starts 4-byte aligned (64-bit arithmetic: no wrap).
bool TableFits(u32 offset, u32 count, u32 size, u32 limit) {
  // An offset of 0xFFFFFFFC with one 8-byte record sums to 0x100000004 and is refused, where
  // 32-bit arithmetic would give 4 and pass. An empty table must still have an aligned offset no
  // greater than limit.
  return offset % 4 == 0 && static_cast<u64>(offset) + static_cast<u64>(count) * size <= limit;
}

// Zero passes, so a silent event or layer is valid; NaN, infinities and negative values do not.
bool VolumeOk(float v) { return std::isfinite(v) && v >= 0.0f && v <= kEventMaxVolume; }

template <class T>
T Read(const u8* at) {
  // Copying the bytes puts no alignment demand on the pointer; the caller must have checked that
  // sizeof(T) bytes are there.
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

bool SampleBank_Validate(const u8* table, u32 tableBytes, u32 bankSize, char* why, std::size_t whySize) {
  if (table == nullptr || tableBytes < sizeof(SampleBankHeader) || bankSize < sizeof(SampleBankHeader))
    return Refuse(why, whySize, "too short for a sample bank header");
  const auto header = Read<SampleBankHeader>(table);
  if (header.magic != kSampleBankMagic) return Refuse(why, whySize, "not a sample bank (magic 0x%08x)", header.magic.get());
  if (header.version != kSampleBankVersion) return Refuse(why, whySize, "sample bank version %u", header.version.get());
  const u32 count = header.soundCount;
  if (count > kSampleBankMaxSounds) return Refuse(why, whySize, "%u sounds, more than %u", count, kSampleBankMaxSounds);
  // The entry table must lie both in the bytes at hand and inside the bank, so the smaller size
  // rules: 4096 bytes at hand of a 100000-byte bank give a limit of 4096.
  const u32 limit = tableBytes < bankSize ? tableBytes : bankSize;
  if (!TableFits(sizeof(SampleBankHeader), count, sizeof(SampleBankEntry), limit))
    return Refuse(why, whySize, "the table of %u sounds runs past the bank's %u bytes", count, limit);
  for (u32 i = 0; i < count; ++i) {
    // Entry i begins where a table of i entries ends, so the table size serves as its offset.
    const auto entry = Read<SampleBankEntry>(table + SampleBank_TableSize(i));
    const u64 end = static_cast<u64>(entry.dataOffset) + entry.dataSize;
    // Sound data is measured against bankSize, not limit, because it need not be in memory yet.
    // Offsets count from the start of the bank, and data may not begin inside the header or entry
    // table.
    if (entry.dataSize == 0 || entry.dataOffset < SampleBank_TableSize(count) || end > bankSize)
      return Refuse(why, whySize, "sound %u (%u bytes at %u) lies outside the bank's data", i,
                    entry.dataSize.get(), entry.dataOffset.get());
  }
  return true;
}

bool EventProject_Validate(const u8* tables, u32 tableBytes, u32 fileSize, char* why, std::size_t whySize) {
  if (tables == nullptr || tableBytes < sizeof(EventProjectHeader) || fileSize < sizeof(EventProjectHeader))
    return Refuse(why, whySize, "too short for an event project header");
  const auto header = Read<EventProjectHeader>(tables);
  if (header.magic != kEventProjectMagic)
    return Refuse(why, whySize, "not an event project (magic 0x%08x)", header.magic.get());
  if (header.version != kEventProjectVersion) return Refuse(why, whySize, "event project version %u", header.version.get());
  const u32 tablesSize = header.tablesSize;
  // From here on tablesSize is the bound for each table read, so it must fit both the bytes in
  // memory and the file.
  if (tablesSize < sizeof(EventProjectHeader) || tablesSize > tableBytes || tablesSize > fileSize)
    return Refuse(why, whySize, "tables of %u bytes in a file of %u", tablesSize, fileSize);
  const u32 groups = header.groupCount, events = header.eventCount, layers = header.layerCount;
  if (groups > kEventProjectMaxGroups || events > kEventProjectMaxEvents || layers > kEventProjectMaxLayers)
    return Refuse(why, whySize, "%u groups, %u events, %u layers: more than the kit holds", groups, events, layers);
  if (!TableFits(header.groupsOffset, groups, sizeof(EventGroupRecord), tablesSize) ||
      !TableFits(header.eventsOffset, events, sizeof(EventRecord), tablesSize) ||
      !TableFits(header.layersOffset, layers, sizeof(EventLayerRecord), tablesSize))
    return Refuse(why, whySize, "a table lies outside the project's %u bytes of tables", tablesSize);

  // The bank: its table among the project's tables, its data in the file.
  const u32 bankOffset = header.bankOffset, bankSize = header.bankSize;
  // The bank's data may run on past the tables, but its start must lie among them; that also keeps
  // tablesSize - bankOffset below from wrapping.
  if (bankOffset % 4 != 0 || static_cast<u64>(bankOffset) + bankSize > fileSize || bankOffset >= tablesSize)
    return Refuse(why, whySize, "the bank (%u bytes at %u) lies outside the file", bankSize, bankOffset);
  // The bank's reason needs its own buffer, since it becomes an argument of the message written to
  // why.
  char bankWhy[128];
  if (!SampleBank_Validate(tables + bankOffset, tablesSize - bankOffset, bankSize, bankWhy, sizeof bankWhy))
    return Refuse(why, whySize, "its bank: %s", bankWhy);
  const u32 bankSounds = Read<SampleBankHeader>(tables + bankOffset).soundCount;

  // Groups cover the events in order, each event naming its own group.
  u32 nextEvent = 0;
  for (u32 g = 0; g < groups; ++g) {
    const auto group = Read<EventGroupRecord>(tables + header.groupsOffset + g * sizeof(EventGroupRecord));
    // nextEvent never exceeds events, so the subtraction cannot wrap. With 10 events, groups 0+4
    // and 4+6 pass, while a second group starting at 5 is refused. An empty group must still name
    // the running position.
    if (group.firstEvent != nextEvent || group.eventCount > events - nextEvent)
      return Refuse(why, whySize, "group %u holds events %u+%u; expected to start at %u of %u", g,
                    group.firstEvent.get(), group.eventCount.get(), nextEvent, events);
    nextEvent += group.eventCount;
  }
  if (nextEvent != events) return Refuse(why, whySize, "%u events belong to no group", events - nextEvent);

  for (u32 e = 0; e < events; ++e) {
    const auto event = Read<EventRecord>(tables + header.eventsOffset + e * sizeof(EventRecord));
    if (event.group >= groups) return Refuse(why, whySize, "event %u names group %u of %u", e, event.group.get(), groups);
    const auto group = Read<EventGroupRecord>(tables + header.groupsOffset + event.group * sizeof(EventGroupRecord));
    // The first test keeps e - firstEvent from wrapping in the second.
    if (e < group.firstEvent || e - group.firstEvent >= group.eventCount)
      return Refuse(why, whySize, "event %u is not among the events of its group %u", e, event.group.get());
    // firstLayer is compared before it is subtracted. With 100 layers, an event at 98 with 3
    // layers fails because only 2 remain.
    if (event.layerCount == 0 || event.layerCount > kEventMaxLayers || event.firstLayer > layers ||
        event.layerCount > layers - event.firstLayer)
      return Refuse(why, whySize, "event %u has layers %u+%u of %u", e, event.firstLayer.get(), event.layerCount.get(),
                    layers);
    const float minDistance = event.minDistance, maxDistance = event.maxDistance;
    // The distances are checked whether or not the event has the 3-D flag; equal distances are
    // allowed.
    if (!VolumeOk(event.volume) || !std::isfinite(minDistance) || !std::isfinite(maxDistance) || minDistance <= 0.0f ||
        maxDistance < minDistance)
      return Refuse(why, whySize, "event %u has a volume or distances out of range", e);
    if (event.maxPlaybacks == 0 || event.maxPlaybacks > kEventMaxPlaybacks)
      return Refuse(why, whySize, "event %u allows %u instances", e, event.maxPlaybacks.get());
    for (u32 l = 0; l < event.layerCount; ++l) {
      const auto layer =
          Read<EventLayerRecord>(tables + header.layersOffset + (event.firstLayer + l) * sizeof(EventLayerRecord));
      if (layer.bankSound >= bankSounds || !VolumeOk(layer.volume))
        return Refuse(why, whySize, "event %u layer %u names sound %u of %u or has a bad volume", e, l,
                      layer.bankSound.get(), bankSounds);
    }
  }
  return true;
}

}  // namespace audiokit
