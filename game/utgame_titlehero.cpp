// The title's hero back on his feet. On the title the hero walks the city
// with no mission whose restart would bring him back: one who dies (the
// park's fire burns him down) lies limp a moment, then the screen fades to
// black and he stands up again, whole, at the title's start; one who falls
// below the city's ground (its border wall keeps him on it) is brought back
// the same way at once. He is made anew at the title's start marker, as the
// title made him; the city's camera script sets the new player up as it set
// up the first.
#include "character/personsim.h"
#include "game/utgame.h"
#include "game/worldqueries.h"
#include "player/playermgr.h"
#include "ui/overlay.h"

namespace {

using worldqueries::FadeAmount;
using worldqueries::SetFade;

constexpr float kLimpSeconds = 2.0f;   // the dead body lies this long before the fade
constexpr float kFadeRate = 2.0f;      // half a second to black, and as long back
constexpr float kBelowWorld = -10.0f;  // feet this far under the ground have fallen out of the city

enum TitleHeroStep : u8 { kWatching = 0, kLimp = 1, kFadingOut = 2 };

}  // namespace

void UTGame::UpdateTitleHero(float dt) {
  // The title's menu holds the world: nothing happens to the hero then.
  if (Overlay::IsPaused() != 0) return;
  switch (mnTitleHeroStep) {
    case kWatching: {
      const PersonSim* body = PlayerMgr::GetPersonSim(0);
      if (body == nullptr) return;
      if (body->mnState == kPsDead) {
        mnTitleHeroStep = kLimp;
        mfTitleHeroTimer = 0.0f;
      } else if (body->mvPos.y < kBelowWorld) {
        SetFade(FadeAmount(), kFadeRate);
        mnTitleHeroStep = kFadingOut;
      }
      return;
    }
    case kLimp:
      mfTitleHeroTimer += dt;
      if (mfTitleHeroTimer < kLimpSeconds) return;
      SetFade(FadeAmount(), kFadeRate);
      mnTitleHeroStep = kFadingOut;
      return;
    default:
      if (FadeAmount() < 1.0f) return;
      PlayerMgr::DestroyPlayer();
      CreatePlayer();
      SetFade(1.0f, -kFadeRate);
      mnTitleHeroStep = kWatching;
      return;
  }
}
