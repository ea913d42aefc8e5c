// The functions of the script table "overlay" that create interface
// elements (overlay_addelement.cpp). Positions and sizes come in as screen
// fractions (x and widths times 640, y and heights times 480); each function
// returns the new element's script table, or nil when there was no room for
// it (the element is then deleted).
#pragma once

namespace OverlayAdd {

void DAddTexture(int nArgs, int retSlot);
void DAddTextureStr(int nArgs, int retSlot);
void DAddCounter(int nArgs, int retSlot);
void DAddCounterSimple(int nArgs, int retSlot);
void DAddBar(int nArgs, int retSlot);
void DAddCheckBox(int nArgs, int retSlot);
void DAddSlider(int nArgs, int retSlot);
void DAddText(int nArgs, int retSlot);
void DAddUserText(int nArgs, int retSlot);
void DAddButton(int nArgs, int retSlot);
void DAddCompContainer(int nArgs, int retSlot);
void DAddCircularElement(int nArgs, int retSlot);
void DAddMinimap(int nArgs, int retSlot);
void DAddMusicBar(int nArgs, int retSlot);
void DAddKeyboard(int nArgs, int retSlot);

}  // namespace OverlayAdd
