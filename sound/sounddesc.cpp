/*
 * Describes two record types of the sound layer to the descriptor manager through field tables,
 * and reads the other two, the bank and sound lists, row by row from XML. SoundDesc_Register must
 * run first, since it gives the manager the tables and the two row readers. Each reader hashes its
 * block's name, then passes every bank or sound row it meets to the SoundMgr and the row's texts
 * to the ReverseCrc32Mgr, keeping nothing itself. The two find functions at the end fetch the
 * table-driven records afterwards.
 */
#include "sound/sounddesc.h"

#include <cstring>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "core/reversecrc32mgr.h"
#include "host/os.h"
#include "sound/soundmgr.h"

namespace Halvoran::Sound {

// Order matters: the entries after an appended group describe one element of it, so their offsets
// count from the start of SoundGroupDesc or SoundDuckerDesc, not of the whole record. A new entry
// also changes the array size here, in the header and in SoundDesc_Register.
const DescriptorEntry aSettingsDescriptor[11] = {
    DescGroup("banks"),
    DescInt("soundbankmem", offsetof(SoundSettingsDesc, soundbankmem), 512000, 0, 10485760, 1),
    DescAppendedGroup("group", offsetof(SoundSettingsDesc, groups), kSettingsMaxGroups,
                      offsetof(SoundSettingsDesc, numGroups), sizeof(SoundGroupDesc)),
    DescCrc32("name", offsetof(SoundGroupDesc, name)),
    DescString("category", offsetof(SoundGroupDesc, category), sizeof(SoundGroupDesc::category)),
    DescAppendedGroup("ducker", offsetof(SoundSettingsDesc, duckers), kSettingsMaxDuckers,
                      offsetof(SoundSettingsDesc, numDuckers), sizeof(SoundDuckerDesc)),
    DescString("source", offsetof(SoundDuckerDesc, source), sizeof(SoundDuckerDesc::source)),
    DescString("dest", offsetof(SoundDuckerDesc, dest), sizeof(SoundDuckerDesc::dest)),
    DescFloat("factor", offsetof(SoundDuckerDesc, factor), 0.5f, 0.0f, 1.0f, 0.002f),
    DescFloat("attack", offsetof(SoundDuckerDesc, attack), 0.2f, 0.0f, 10.0f, 0.02f),
    DescFloat("release", offsetof(SoundDuckerDesc, release), 1.0f, 0.0f, 10.0f, 0.02f),
};

const DescriptorEntry aEventGroupsDescriptor[4] = {
    DescAppendedGroup("sfxeventgroup", offsetof(SfxEventGroupsDesc, groups), kMaxEventGroups,
                      offsetof(SfxEventGroupsDesc, numGroups), sizeof(SfxEventGroupDesc)),
    DescCrc32("name", offsetof(SfxEventGroupDesc, name)),
    DescInt("index", offsetof(SfxEventGroupDesc, index), 0, 0, 1000, 1),
    DescBool("static", offsetof(SfxEventGroupDesc, isStatic), false),
};

namespace {

enum BankRow : int { kRowSfxBanks = 0, kRowSfxBank = 1, kRowSfxBanksEnd = 2 };
constexpr XMLKeyword aBankKeywords[] = {
    {kRowSfxBanks, "sfxbanks"}, {kRowSfxBank, "sfxbank"}, {kRowSfxBanksEnd, "/sfxbanks"}, {XML_ID_END, nullptr}};

enum SoundRow : int { kRowSounds = 0, kRowGroup = 1, kRowSound = 2, kRowGroupEnd = 3, kRowSoundsEnd = 4 };
constexpr XMLKeyword aSoundKeywords[] = {{kRowSounds, "sounds"},       {kRowGroup, "group"},
                                         {kRowSound, "sound"},         {kRowGroupEnd, "/group"},
                                         {kRowSoundsEnd, "/sounds"},   {XML_ID_END, nullptr}};

// Longest texts the rows may give (the readers keep these many characters).
constexpr size_t kMaxBankName = 63;
constexpr size_t kMaxFolder = 31;
constexpr size_t kMaxBankFile = 15;
constexpr size_t kMaxSoundName = 255;
constexpr size_t kMaxSoundFile = 23;

// Reads a lower-cased text attribute into out (room for `limit` characters).
// A longer value is cut to the limit with a warning naming the row.
template <size_t N>
void ReadText(XML* xml, const char* key, char (&out)[N], size_t limit, const char* type) {
  static_assert(N > 0);
  char value[XML_VALUE_SIZE];
  XML_Tag1z(xml, key, value, true);
  // One place in the buffer stays free for the terminator, whatever limit the caller gives.
  const size_t keep = limit < N - 1 ? limit : N - 1;
  if (std::strlen(value) > keep) {
    OSReport("%s: line %d: %s \"%s\" is longer than %zu characters; cut\n", type, xml->line, key, value, keep);
  }
  // strncpy writes no terminator when the value fills the limit, so the next line sets it. A
  // 20-character file name with a limit of 15 fills out[0] to out[14] and ends at out[15].
  std::strncpy(out, value, keep);
  out[keep] = '\0';
}

// The block's own name (from its opening row), as a name id.
int BlockName(XML* xml) {
  char name[XML_VALUE_SIZE];
  XML_Tag1z(xml, "name", name, true);
  return static_cast<int>(Crc32(name).Value());
}

// A row with one open and one close is complete in itself; with one open and no close, the block's
// rows still follow.
bool ClosesItself(const XML* xml) { return xml->opens > 0 && xml->opens <= xml->closes; }

}  // namespace

void DummyFunc(void*) {}

bool SoundDesc_Register() {
  bool ok = true;
  // The &= does not short-circuit, so the remaining types are still registered after one fails,
  // and the result reports the failure.
  ok &= DescMgr::RegisterType(static_cast<int>(kSoundSettingsTypeId), "soundsettings", nullptr, nullptr,
                              sizeof(SoundSettingsDesc), aSettingsDescriptor, 11, nullptr) != 0;
  // The reader ignores its record pointer, so the type has no field table and a record size of
  // just 1.
  ok &= DescMgr::RegisterType(static_cast<int>(kSfxBanksTypeId), "sfxbanks", SfxBankDesc_ParseXML, nullptr, 1,
                              nullptr, 0, DummyFunc) != 0;
  ok &= DescMgr::RegisterType(static_cast<int>(kSoundsTypeId), "sounds", SoundDesc_ParseXML, nullptr, 1, nullptr, 0,
                              DummyFunc) != 0;
  ok &= DescMgr::RegisterType(static_cast<int>(kSfxEventGroupsTypeId), "sfxeventgroups", nullptr, nullptr,
                              sizeof(SfxEventGroupsDesc), aEventGroupsDescriptor, 4, nullptr) != 0;
  return ok;
}

int SfxBankDesc_ParseXML(XML* xml, void*) {
  const int name = BlockName(xml);
  // Without this return the loop would look for a closing row that never comes and run on into the
  // text after the block.
  if (ClosesItself(xml)) return name;
  SoundMgr* mgr = SoundMgr::Instance();
  ReverseCrc32Mgr* names = ReverseCrc32MgrSingleton::Instance();
  // Rows are consumed even when either manager is null, so the parser still ends up behind the
  // block.
  while (!xml->end) {
    XML_GetRow(xml, aBankKeywords);
    if (xml->rowId == kRowSfxBanksEnd) break;
    if (xml->rowId == kRowSfxBanks) continue;
    if (xml->rowId != kRowSfxBank) {
      // An unknown row is skipped together with its section, so that nothing nested in it is taken
      // for a bank.
      XML_SkipSection(xml);
      continue;
    }
    // These buffers last for one row only, so AddBank must not keep pointers into them.
    char bankName[kMaxBankName + 1];
    char folder[kMaxFolder + 1];
    char file[kMaxBankFile + 1];
    int streamed = 0, alwaysLoaded = 0;
    ReadText(xml, "name", bankName, kMaxBankName, "sfxbanks");
    ReadText(xml, "folder_wii", folder, kMaxFolder, "sfxbanks");
    ReadText(xml, "file", file, kMaxBankFile, "sfxbanks");
    XML_Tag1b(xml, "streamed", &streamed);
    XML_Tag1b(xml, "alwaysloaded", &alwaysLoaded);
    if (names != nullptr) names->Add(bankName);
    if (mgr != nullptr) mgr->AddBank(Crc32(bankName), streamed != 0, alwaysLoaded != 0, folder, file);
  }
  return name;
}

int SoundDesc_ParseXML(XML* xml, void*) {
  const int name = BlockName(xml);
  if (ClosesItself(xml)) return name;
  SoundMgr* mgr = SoundMgr::Instance();
  ReverseCrc32Mgr* names = ReverseCrc32MgrSingleton::Instance();
  // Declared outside the loop because a group row applies to the sound rows after it. A closing
  // group row leaves it unchanged, and the next group row replaces it.
  Crc32 group;
  while (!xml->end) {
    XML_GetRow(xml, aSoundKeywords);
    if (xml->rowId == kRowSoundsEnd) break;
    if (xml->rowId == kRowSounds || xml->rowId == kRowGroupEnd) continue;
    if (xml->rowId == kRowGroup) {
      char groupName[XML_VALUE_SIZE];
      XML_Tag1z(xml, "name", groupName, true);
      group = Crc32(groupName);
      continue;
    }
    if (xml->rowId != kRowSound) {
      XML_SkipSection(xml);
      continue;
    }
    char soundName[kMaxSoundName + 1];
    char subtitle[XML_VALUE_SIZE];
    int id = 0, loop = 0;
    float falloffStart = 0.0f, falloffEnd = 0.0f;
    ReadText(xml, "name", soundName, kMaxSoundName, "sounds");
    XML_Tag1i(xml, "id", &id);
    XML_Tag1b(xml, "isloop", &loop);
    XML_Tag1z(xml, "subtitle", subtitle, true);
    XML_Tag1f(xml, "falloffstart", &falloffStart);
    XML_Tag1f(xml, "falloffend", &falloffEnd);
    const Crc32 soundId(soundName);
    // An id of -1 marks a sound with a stream file of its own; any other value, 0 included,
    // belongs to the bank named in the row.
    if (id != -1) {
      char bank[XML_VALUE_SIZE];
      XML_Tag1z(xml, "bank", bank, true);
      if (mgr != nullptr)
        mgr->AddSound(soundId, static_cast<u32>(id), group, Crc32(bank), loop, Crc32(subtitle), falloffStart,
                      falloffEnd);
      // Many sounds name the same bank, so the same text is added repeatedly.
      if (names != nullptr) names->Add(bank);
    } else {
      char file[kMaxSoundFile + 1];
      ReadText(xml, "file", file, kMaxSoundFile, "sounds");
      // The hash of the file name stands where a bank sound passes its bank's hash, and the id
      // goes on as 0xFFFFFFFF.
      if (mgr != nullptr)
        mgr->AddSingleFsbSound(soundId, static_cast<u32>(id), group, Crc32(file), file, loop, Crc32(subtitle),
                               falloffStart, falloffEnd);
      if (names != nullptr) names->Add(file);
    }
    if (names != nullptr) names->Add(soundName);
  }
  return name;
}

// The type id serves as the record id too, so only a record whose name hashes to the type's own id
// is found.
const SoundSettingsDesc* SoundDesc_FindSettings() {
  return static_cast<const SoundSettingsDesc*>(
      DescMgr::FindID(static_cast<int>(kSoundSettingsTypeId), static_cast<int>(kSoundSettingsTypeId)));
}

const SfxEventGroupsDesc* SoundDesc_FindEventGroups() {
  return static_cast<const SfxEventGroupsDesc*>(
      DescMgr::FindID(static_cast<int>(kSfxEventGroupsTypeId), static_cast<int>(kSfxEventGroupsTypeId)));
}

}  // namespace Halvoran::Sound
