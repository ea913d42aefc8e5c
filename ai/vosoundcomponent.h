// The voice-over sound component ("vosound"): a world object that says a
// line. Its start message plays the line (its tag, given to the lookup
// function a script global names) with the object as the speaker; its stop
// message stops it. The speaker is the container's world position, so that
// a positional line is heard from where the object stands (and follows it),
// and two such components on one object share one speaker: the second line
// cuts the first.
#pragma once

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 24 bytes, six words.
struct VOSoundComponentParams {
  be_u32 isactive;      // read by the entity framework only
  be_u32 startmessage;  // plays the line
  be_u32 stopmessage;   // stops the speaker's line
  be_u32 votag;         // the line id handed to the lookup
  be_u32 lookup;        // name id of the script global holding the lookup function
  be_u32 positional;    // non-zero: heard at the object's position
};
static_assert(sizeof(VOSoundComponentParams) == 24);

extern const ComponentStructDescEntry aVOSoundComponentStructDesc[6];

class VOSoundComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("vosound").Value();
  static constexpr u32 kLookupKey = 0x0FFC3B71u;  // the lookup global's parameter
  static constexpr ComponentParamBlock kParams{sizeof(VOSoundComponentParams), aVOSoundComponentStructDesc};

  VOSoundComponent(u32 name, ComponentContainer* owner, const void* params);
  // The voice-over manager forgets the speaker: it must not follow a
  // position that is going away.
  ~VOSoundComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Message(u32 msg) override;

  // The speaker: the container's world position, null without a container.
  const V_t* Speaker() const;

  VOSoundComponentParams mParams;
};

using VOSoundComponentFactory = ComponentFactoryOf<VOSoundComponent>;
