// The jar's light: while the body holds it out the flashlight meter drains
// (with its looping sound), a swipe of the jar costs the meter more, and the
// halo and the script's meter callback follow every change.
#include "character/personsim.h"
#include "character/personsimflags.h"
#include "core/crc32.h"
#include "player/player.h"
#include "player/playerdesc.h"
#include "player/playerhooks.h"
#include "player/playerinput.h"
#include "player/playeritems.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "sound/soundemitter.h"
#include "sound/soundmgr.h"

namespace {

using playeritems::kSlingshotItem;

constexpr u32 kFlashlightSound = 0x474167EAu;
constexpr u32 kSwipeSound = 0xC808E467u;
// The overlay's user bit that holds the meter (a menu or a scene over the game).
constexpr u32 kUserBitHoldMeter = 4;

}  // namespace

bool Player::JarShines() const {
  return (mpBody->mnFlags & kPsfFlashlightOn) != 0 && mfFlashlightMeter > 0.0f &&
         (Player_OverlayUserBits() & kUserBitHoldMeter) == 0;
}

void Player::DrainFlashlightMeter(f32 amount) {
  mfFlashlightMeter -= amount;
  if (mfFlashlightMeter <= 0.0f) StopFlashlightSound();
  mpBody->SetFlashlightHalo(mfFlashlightMeter);
  if (mpMeterCallback != nullptr && VM::IsCreated() && VM::CheckObject(mpMeterCallback) != nullptr) {
    DScriptMgr::Call(mpMeterCallback, 0, -1);
  }
}

void Player::UpdateFlashlight() {
  if (mbItemInHand != 0 || (mpBody->mnFlags & kPsfFlashlightOn) == 0 || mfFlashlightMeter <= 0.0f ||
      mfMeterDrainDelay > 0.0f) {
    return;
  }
  if (mpFlashlightSound == nullptr) {
    if (Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) {
      mpFlashlightSound = sound->CreateEmitter(Halvoran::Crc32::FromValue(kFlashlightSound), EmitterDeleteCB, this, 0);
      if (mpFlashlightSound != nullptr) mpFlashlightSound->Start();
    }
  }
  if ((Player_OverlayUserBits() & kUserBitHoldMeter) == 0) {
    DrainFlashlightMeter(static_cast<f32>(mpDesc->degeneration) * mfDt);
    mfMeterDrainDelay = static_cast<f32>(mpDesc->degeneratetimer);
  }
  // With the jar out, the slingshot is still taken up from the first slot.
  if (mbInventorySlot1 != 0 && mpInput != nullptr && mpInput->mbEquipPressed != 0) EquipItem(kSlingshotItem);
}

void Player::SwipeJar() {
  if (!JarShines()) return;
  if (Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) {
    sound->Play(Halvoran::Crc32::FromValue(kSwipeSound), Halvoran::Math::Vector3(mpBody->mvPos));
  }
  DrainFlashlightMeter(static_cast<f32>(mpDesc->swipe) * mfDt);
}
