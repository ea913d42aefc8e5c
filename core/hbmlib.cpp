/*
 * Passes each call of the menu wrapper on to a function pointer in one of three tables: menu
 * library, sound and overlay. Installing replaces a whole table, so pointers left null in the new
 * one do not keep their earlier function. Each forwarder tests only the pointer it calls, which
 * allows partly filled tables, and those returning a value have a fixed answer for a null pointer.
 */
#include "core/hbmlib.h"

namespace {

// All pointers start null, so the forwarders can be called before anything is installed.
HBMLibrary sLibrary{};
HBMSoundHooks sSound{};
HBMOverlayHooks sOverlay{};

}  // namespace

void HBMSetLibrary(const HBMLibrary* library) { sLibrary = library != nullptr ? *library : HBMLibrary{}; }
void HBMSetSoundHooks(const HBMSoundHooks* hooks) { sSound = hooks != nullptr ? *hooks : HBMSoundHooks{}; }
void HBMSetOverlayHooks(const HBMOverlayHooks* hooks) { sOverlay = hooks != nullptr ? *hooks : HBMOverlayHooks{}; }
// A table lacking either function counts as no library here, though its other functions are still
// called.
bool HBMHasLibrary() { return sLibrary.create != nullptr && sLibrary.calc != nullptr; }
// drawsWithoutFiles counts only together with create and calc; the flag alone still gives true.
bool HBMReadsFiles() { return !(HBMHasLibrary() && sLibrary.drawsWithoutFiles); }

void HBMCreate(const HBMDataInfo* info) {
  if (sLibrary.create) sLibrary.create(info);
}
void HBMInit() {
  if (sLibrary.init) sLibrary.init();
}
// Without a library the menu finishes at once, back to the game.
int HBMCalc(const HBMControllerData controllers[HBM_CONTROLLERS]) {
  return sLibrary.calc ? sLibrary.calc(controllers) : 0;
}
void HBMDraw() {
  if (sLibrary.draw) sLibrary.draw();
}
void HBMDelete() {
  if (sLibrary.destroy) sLibrary.destroy();
}
void HBMCreateSound(void* archive, void* buffer, u32 size) {
  if (sLibrary.createSound) sLibrary.createSound(archive, buffer, size);
}
void HBMUpdateSound() {
  if (sLibrary.updateSound) sLibrary.updateSound();
}
void HBMDeleteSound() {
  if (sLibrary.deleteSound) sLibrary.deleteSound();
}
// 0 is neither HBM_SELECT_SYSTEM_MENU (1) nor HBM_SELECT_RESET (2).
int HBMGetSelectBtnNum() { return sLibrary.selectBtnNum ? sLibrary.selectBtnNum() : 0; }
void HBMSetAdjustFlag(int on) {
  if (sLibrary.setAdjustFlag) sLibrary.setAdjustFlag(on);
}
void HBMSetOrthoProjection(f32 top, f32 bottom, f32 left, f32 right, f32 nearZ, f32 farZ) {
  if (sLibrary.setOrthoProjection) sLibrary.setOrthoProjection(top, bottom, left, right, nearZ, farZ);
}

void HBMCopyFrame() {
  if (sLibrary.copyFrame) sLibrary.copyFrame();
}
void HBMDrawFrameBehind() {
  if (sLibrary.drawFrameBehind) sLibrary.drawFrameBehind();
}
void HBMResetGraphics() {
  if (sLibrary.resetGraphics) sLibrary.resetGraphics();
}

void HBMPauseAllSounds() {
  if (sSound.pauseAll) sSound.pauseAll();
}
void HBMResumeAllSounds() {
  if (sSound.resumeAll) sSound.resumeAll();
}
void HBMStopAllSounds() {
  if (sSound.stopAll) sSound.stopAll();
}
void HBMLoadMenuCues() {
  if (sSound.loadCues) sSound.loadCues();
}
void HBMPlayMenuCue(int cue) {
  if (sSound.playCue) sSound.playCue(cue);
}
void HBMUpdateMenuCues() {
  if (sSound.updateCues) sSound.updateCues();
}

int HBMGetCursorEnable(int pad) { return sOverlay.getCursorEnable ? sOverlay.getCursorEnable(pad) : 0; }
// 1 rather than 0, because 0 means still loading and a caller waiting for the icon would wait
// forever.
int HBMLoadBanIcon(int textureId) { return sOverlay.loadBanIcon ? sOverlay.loadBanIcon(textureId) : 1; }
void HBMFreeBanIcon() {
  if (sOverlay.freeBanIcon) sOverlay.freeBanIcon();
}
void HBMSetBanIconAlpha(f32 alpha) {
  if (sOverlay.setBanIconAlpha) sOverlay.setBanIconAlpha(alpha);
}
