/*
 * Describes the tunable settings of the seven camera kinds and hands them to the descriptor
 * manager. Each table ties a setting's name to a field offset, a default and, for numbers, a
 * range. The tables serve twice: registration passes them to the manager under a type id hashed
 * from the camera's name, and the find functions use them to fill a default record when no
 * descriptor of that name is found. Register the types first, then look them up by the same name.
 */
#include "player/cameradescs.h"

#include <iterator>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "core/descschema.h"
#include "host/os.h"

namespace {

// Pi / 180, so 150.0f * kDeg is about 2.618 radians. Angle rows hold radians throughout.
constexpr float kDeg = 0.017453292f;

// In the float and angle rows of all these tables the numbers after the offset are default,
// lowest, highest and a step of one five-hundredth of the range. Here fov runs from 0 to 90, and
// 90 / 500 = 0.18. Change the step along with the range.
const DescriptorEntry aBaseCamDescriptor[] = {
    DescGroup("settings"),
    DescFloat("fov", offsetof(BaseCameraDesc, fov), 45.0f, 0.0f, 90.0f, 0.18f),
    DescFloat("near", offsetof(BaseCameraDesc, near), 1.0f, 0.1f, 5.0f, 0.0098f),
};

// The low end of lagfactor is 0.0001 and not 0, which keeps its range above zero; the step is
// therefore 9.9999 / 500 = 0.0199998.
const DescriptorEntry aRailCamDescriptor[] = {
    DescGroup("settings"),
    DescFloat("forwardoffset", offsetof(RailCameraDesc, forwardoffset), 0.0f, 0.0f, 1000.0f, 2.0f),
    DescFloat("lagfactor", offsetof(RailCameraDesc, lagfactor), 0.1f, 0.0001f, 10.0f, 0.0199998f),
    DescFloat("movetransitionspeed", offsetof(RailCameraDesc, movetransitionspeed), 1.0f, 1.0f, 5.0f, 0.008f),
    DescFloat("stoptransitionspeed", offsetof(RailCameraDesc, stoptransitionspeed), 1.0f, 1.0f, 5.0f, 0.008f),
};

using FixedD = FixedCameraDesc;
// Offsets are signed. By default the camera's forward offset is -10 and the look-at point's is 15,
// so the two lie 25 units apart along that axis.
const DescriptorEntry aFixedCamDescriptor[] = {
    DescGroup("settings"),
    DescFloat("camfwdoffset", offsetof(FixedD, camfwdoffset), -10.0f, -20.0f, 50.0f, 0.14f),
    DescFloat("camupoffset", offsetof(FixedD, camupoffset), 5.0f, 0.0f, 30.0f, 0.06f),
    DescFloat("camleftoffset", offsetof(FixedD, camleftoffset), 0.0f, -20.0f, 20.0f, 0.08f),
    DescFloat("lookatfwdoffset", offsetof(FixedD, lookatfwdoffset), 15.0f, -20.0f, 50.0f, 0.14f),
    DescFloat("lookatupoffset", offsetof(FixedD, lookatupoffset), 3.0f, -20.0f, 20.0f, 0.08f),
    DescFloat("lookatleftoffset", offsetof(FixedD, lookatleftoffset), 0.0f, -20.0f, 20.0f, 0.08f),
    DescFloat("LagTime", offsetof(FixedD, LagTime), 0.25f, 0.0f, 3.0f, 0.006f),
};

using ThirdPersonD = Camera3rdPersonDesc;
// The names are registered exactly as spelled, pitchmaxangel and pitchminangel included, so
// correcting the spelling here would change the name the manager knows. The two integer rows are
// switches with the range 0 to 1 and a step of 1.
const DescriptorEntry aCamera3rdPersonDescriptor[] = {
    DescGroup("settings"),
    DescFloat("eyeoffset", offsetof(ThirdPersonD, eyeoffset), 2.0f, -100.0f, 100.0f, 0.4f),
    DescVector("initposition", offsetof(ThirdPersonD, initposition), 0.0f, 3.5f, -8.0f),
    DescInt("isfollowjump", offsetof(ThirdPersonD, isfollowjump), 0, 0.0f, 1.0f, 1.0f),
    DescFloat("springconst", offsetof(ThirdPersonD, springconst), 4.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("dampconst", offsetof(ThirdPersonD, dampconst), 1.0f, 0.0f, 10.0f, 0.02f),
    DescField(DESC_ANGLE, "pitchmaxangel", offsetof(ThirdPersonD, pitchmaxangel), 150.0f * kDeg, 0, 0.0f, 3.14159f, 0.00628319f),
    DescField(DESC_ANGLE, "pitchminangel", offsetof(ThirdPersonD, pitchminangel), 30.0f * kDeg, 0, 0.0f, 3.14159f, 0.00628319f),
    DescFloat("sensitive", offsetof(ThirdPersonD, sensitive), 0.1f, 0.0f, 1.0f, 0.002f),
    DescInt("isautorecover", offsetof(ThirdPersonD, isautorecover), 1, 0.0f, 1.0f, 1.0f),
    DescFloat("movevel", offsetof(ThirdPersonD, movevel), 8.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("moveacc", offsetof(ThirdPersonD, moveacc), 2.0f, 0.0f, 10.0f, 0.02f),
};

using FpsD = CamFPSDesc;
// Both pitch rows share a range of -15 to 85 degrees, a span of 100, so their step is 0.2 degrees
// or 0.00349066 radians.
const DescriptorEntry aCamFPSDescriptor[] = {
    DescGroup("settings"),
    DescField(DESC_ANGLE, "minpitch", offsetof(FpsD, minpitch), 15.0f * kDeg, 0, -15.0f * kDeg, 85.0f * kDeg,
              0.00349066f),
    // The default lies outside the range; the data has it so.
    DescField(DESC_ANGLE, "maxpitch", offsetof(FpsD, maxpitch), 165.0f * kDeg, 0, -15.0f * kDeg, 85.0f * kDeg,
              0.00349066f),
    DescFloat("turnspeed", offsetof(FpsD, turnspeed), 1.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("yoffsettoplayerpos", offsetof(FpsD, yoffsettoplayerpos), 2.0f, 0.0f, 100.0f, 0.2f),
    DescFloat("transitionspeed", offsetof(FpsD, transitionspeed), 4.0f, 0.1f, 10.0f, 0.0198f),
};

using ChainD = BallNChainCamDesc;
// The upper limit of maxvertangle, 1.55334, is 89 degrees, which stops the range just short of
// vertical; the default is 70.
const DescriptorEntry aBallNChainCamDescriptor[] = {
    DescGroup("settings"),
    DescFloat("mindist", offsetof(ChainD, mindist), 8.0f, 1.0f, 50.0f, 0.098f),
    DescFloat("desiredYoffset", offsetof(ChainD, desiredYoffset), 3.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("lookatYoffset", offsetof(ChainD, lookatYoffset), 1.5f, 0.0f, 10.0f, 0.02f),
    DescFloat("horizrotspeed", offsetof(ChainD, horizrotspeed), 8.0f, 0.0f, 15.0f, 0.03f),
    DescFloat("vertrotspeed", offsetof(ChainD, vertrotspeed), 0.5f, 0.0f, 10.0f, 0.02f),
    DescFloat("rotationsensitivity", offsetof(ChainD, rotationsensitivity), 0.1f, 0.0f, 1.0f, 0.002f),
    DescFloat("cameraradius", offsetof(ChainD, cameraradius), 0.5f, 0.0f, 3.0f, 0.006f),
    DescFloat("movefactor", offsetof(ChainD, movefactor), 0.1f, 0.0f, 5.0f, 0.01f),
    DescFloat("distspeed", offsetof(ChainD, distspeed), 4.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("transitionspeed", offsetof(ChainD, transitionspeed), 4.0f, 0.0f, 10.0f, 0.02f),
    DescField(DESC_ANGLE, "maxvertangle", offsetof(ChainD, maxvertangle), 70.0f * kDeg, 0, 0.0f, 1.55334f, 0.00310669f),
};

using AimD = CameraAimDesc;
// Pitch is measured with pi / 2 as level. The defaults of 1.0472 and 2.26893 are 60 and 130
// degrees, so the view may tilt 30 degrees to one side of level and 40 to the other. The two
// ranges meet at 1.5708, which keeps level between the limits.
const DescriptorEntry aCamAimDescriptor[] = {
    DescGroup("settings"),
    DescVector("campos", offsetof(AimD, campos), -1.6f, 1.8f, 0.65f),
    DescVector("focuspos", offsetof(AimD, focuspos), 0.0f, 0.3f, 0.3f),
    DescField(DESC_ANGLE, "relatedangle", offsetof(AimD, relatedangle), 0.523599f, 0, 0.0f, 1.5708f, 0.00314159f),
    DescField(DESC_ANGLE, "minpitch", offsetof(AimD, minpitch), 1.0472f, 0, 0.0f, 1.5708f, 0.00314159f),
    DescField(DESC_ANGLE, "maxpitch", offsetof(AimD, maxpitch), 2.26893f, 0, 1.5708f, 3.14159f, 0.00314159f),
    DescFloat("turnspeed", offsetof(AimD, turnspeed), 1.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("pitchspeed", offsetof(AimD, pitchspeed), 1.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("switchratio", offsetof(AimD, switchratio), 0.5f, 0.0f, 10.0f, 0.02f),
};

// The row count is deduced from the array, so adding a row needs no other change. The size must be
// that of the record whose offsets the rows use. A zero result from the manager is reported as
// false.
template <size_t N>
bool Register(const char* name, int size, const DescriptorEntry (&rows)[N]) {
  return DescMgr::RegisterType(static_cast<int>(Halvoran::Crc32(name).Value()), name, nullptr, nullptr, size, rows,
                               static_cast<int>(N), nullptr) != 0;
}

// The named record, or the defaults once reported.
template <class Record, size_t N>
const Record* Find(const char* name, const DescriptorEntry (&rows)[N]) {
  // Static locals of a template exist once per record type and table length, so each camera kind
  // looked up here has its own default record.
  static Record sDefaults{};
  static bool sDefaultsSet = false;
  // The manager is asked on every call, so a descriptor that appears later replaces the defaults
  // from the next lookup on. A caller that keeps the earlier pointer goes on reading the defaults.
  if (DescMgr::mpMgr != nullptr) {
    const int type = static_cast<int>(Halvoran::Crc32(name).Value());
    if (auto* record = static_cast<const Record*>(DescMgr::FindName(name, type))) return record;
  }
  // The report and the filling happen once per kind; later misses return the same record. It has
  // static storage, so the caller must not free it.
  if (!sDefaultsSet) {
    OSReport("Camera: no \"%s\" descriptor; its settings are the defaults\n", name);
    DescMgr::SetDefaults(&sDefaults, rows, static_cast<int>(N), 0);
    sDefaultsSet = true;
  }
  return &sDefaults;
}

}  // namespace

bool BaseCamDesc_Register() { return Register("basecamera", sizeof(BaseCameraDesc), aBaseCamDescriptor); }
bool RailCamDesc_Register() { return Register("railcamera", sizeof(RailCameraDesc), aRailCamDescriptor); }
bool FixedCamDesc_Register() { return Register("fixedcamera", sizeof(FixedCameraDesc), aFixedCamDescriptor); }
bool Camera3rdPersonDesc_Register() {
  return Register("camera3rdperson", sizeof(Camera3rdPersonDesc), aCamera3rdPersonDescriptor);
}
bool CamFPSDesc_Register() { return Register("camerafps", sizeof(CamFPSDesc), aCamFPSDescriptor); }
bool BallNChainCamDesc_Register() {
  return Register("ballnchaincamera", sizeof(BallNChainCamDesc), aBallNChainCamDescriptor);
}

bool CamAimDesc_Register() { return Register("cameraaim", sizeof(CameraAimDesc), aCamAimDescriptor); }

// Returns true only if all seven registrations succeed.
bool CameraDescs_Register() {
  bool ok = BaseCamDesc_Register();
  // The call stands to the left of && so that it runs even after an earlier failure. Written as ok
  // && CamAimDesc_Register(), one failed type would leave all the later ones unregistered.
  ok = CamAimDesc_Register() && ok;
  ok = RailCamDesc_Register() && ok;
  ok = FixedCamDesc_Register() && ok;
  ok = Camera3rdPersonDesc_Register() && ok;
  ok = CamFPSDesc_Register() && ok;
  return BallNChainCamDesc_Register() && ok;
}

// The name given here must equal the one used at registration, since it serves as both the
// record's name and, hashed, its type.
const BaseCameraDesc* BaseCamDesc_Find() { return Find<BaseCameraDesc>("basecamera", aBaseCamDescriptor); }
const RailCameraDesc* RailCamDesc_Find() { return Find<RailCameraDesc>("railcamera", aRailCamDescriptor); }
const FixedCameraDesc* FixedCamDesc_Find() { return Find<FixedCameraDesc>("fixedcamera", aFixedCamDescriptor); }

// Unlike the finds above, this one gives a writable pointer. The record is shared, so a change
// made through it is seen by everyone who looks it up, and that holds for the default record too.
CameraAimDesc* CamAimDesc_Find() {
  return const_cast<CameraAimDesc*>(Find<CameraAimDesc>("cameraaim", aCamAimDescriptor));
}
