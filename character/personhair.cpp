// The hair model: a character of its own made from the person's "personhair"
// record, drawn on the body's hair marker and playing the hair animation
// that the record pairs with the body's.
#include "character/character.h"
#include "character/characterdesc.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "core/descmgr.h"

namespace {

constexpr f32 kHairBlend = 5.0f;

}  // namespace

const PersonSimHairDesc* PersonSim::FindHairDesc(u32 id) {
  return static_cast<const PersonSimHairDesc*>(
      DescMgr::FindID(static_cast<int>(id), static_cast<int>(kPersonSimHairDescTypeId)));
}

Character* PersonSim::MakeHair(const PersonSimHairDesc* hairDesc) {
  if (hairDesc == nullptr) return nullptr;
  const auto* hairChar = static_cast<const CharacterDesc*>(
      DescMgr::FindID(static_cast<int>(hairDesc->hairchardesc.get()), static_cast<int>(kCharacterDescTypeId)));
  if (hairChar == nullptr) return nullptr;
  return Character::Create(hairChar, static_cast<int>(hairDesc->hairanimdesc.get()), nullptr, nullptr, -1);
}

void PersonSim::PlayHairWithBody() {
  if (mpHairCharacter == nullptr || mpCharacter == nullptr || mpCharacter->LastReq() < 0) return;
  const AnimTable::AnimData& body = mpCharacter->Request(mpCharacter->LastReq());
  if (body.anim == 0u) return;
  mpHairCharacter->PlayAnim(GetAnimXRef(static_cast<int>(body.anim)), 0, nullptr, body.duration, SyncAnimCB, this,
                            kHairBlend, 0, nullptr, nullptr, 0);
}

int PersonSim::SetHairStyle(u32 id) {
  const PersonSimHairDesc* hairDesc = FindHairDesc(id);
  // A person must not be left with a record that is not loaded.
  if (hairDesc == nullptr) return 0;
  if (mpHairCharacter != nullptr) {
    // The old hair is drawn until the new one has been shown; an older one
    // still waiting for that goes at once.
    delete mpOldHairCharacter;
    mpOldHairCharacter = mpHairCharacter;
    mpHairCharacter = nullptr;
    mnFlags &= ~kPsfHairSwapShown;
    // The gear's marker lay in a hair that may go before the next update
    // finds the new one's.
    mpHairGearMarkerMtx = nullptr;
  }
  mpHairDesc = hairDesc;
  mpHairCharacter = MakeHair(hairDesc);
  PlayHairWithBody();
  return 1;
}

void PersonSim::ChangeHairAnimTable(int id) {
  if (mpHairCharacter == nullptr) return;
  if (id == 0 && mpHairDesc != nullptr) id = static_cast<int>(mpHairDesc->hairanimdesc.get());
  mpHairCharacter->ChangeAnimTable(id);
}
