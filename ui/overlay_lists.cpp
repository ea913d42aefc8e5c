// The overlay's element lists: eight layers of 128 elements, the pending
// list of elements whose textures still stream in, the streamed list of the
// live streamed elements, and twenty buttons. A removal moves the list's
// last entry into the freed slot. The overlay owns what its layers, its
// pending list and its buttons hold.
#include "host/os.h"
#include "script/vm.h"
#include "ui/buttonelement.h"
#include "ui/overlay.h"
#include "ui/overlayelement.h"

namespace {

bool IsLayer(int layer) { return layer >= 0 && layer < Overlay::kNumLayers; }

// Takes slot i out of a list of count entries (the last moves into it).
template <typename T, typename N>
void TakeOut(T* list, N* count, int i) {
  *count = static_cast<N>(*count - 1);
  list[i] = list[*count];
  list[*count] = nullptr;
}

template <typename T, typename N>
int Find(T* const* list, N count, const T* e) {
  for (int i = 0; i < count; ++i) {
    if (list[i] == e) return i;
  }
  return -1;
}

}  // namespace

VM::VMObject* Overlay::AddElement(OverlayElement* e) {
  Overlay* o = mpOverlay;
  if (e == nullptr) return nullptr;
  if (o == nullptr) {
    delete e;
    return nullptr;
  }
  const int layer = e->mLayer;
  if (!IsLayer(layer)) {
    VM::Error("Error, overlay layer %d is not 0 to 7\n", layer);
    delete e;
    return nullptr;
  }
  if (o->manLayerCount[layer] >= kLayerSize) {
    OSReport("Can't add more elements!!!\n");
    delete e;
    return nullptr;
  }
  o->mapLayers[layer][o->manLayerCount[layer]++] = e;
  return e->GetTalmyrTable();
}

bool Overlay::AddPendingElement(OverlayElement* e) {
  Overlay* o = mpOverlay;
  if (e == nullptr) return false;
  if (o == nullptr || !IsLayer(e->mLayer) || o->mnPending >= kMaxStreamed) {
    if (o != nullptr && IsLayer(e->mLayer))
      VM::Error("Error, m_numStreamLoadingArray is bigger or equal to MAX_STREAMED_TEXTURES\n");
    else if (o != nullptr)
      VM::Error("Error, overlay layer %d is not 0 to 7\n", static_cast<int>(e->mLayer));
    delete e;
    return false;
  }
  o->mapPending[o->mnPending++] = e;
  return true;
}

bool Overlay::AddButtonElement(ButtonElement* b) {
  Overlay* o = mpOverlay;
  if (b == nullptr) return false;
  if (o == nullptr || o->mnButtons >= kMaxButtons) {
    if (o != nullptr) OSReport("Overlay: no room for more than %d buttons\n", kMaxButtons);
    delete b;
    return false;
  }
  o->mapButtons[o->mnButtons++] = b;
  RestPointers();
  return true;
}

void Overlay::RemoveElement(OverlayElement* e) {
  Overlay* o = mpOverlay;
  if (o == nullptr || e == nullptr || !IsLayer(e->mLayer)) return;
  const int layer = e->mLayer;
  const int i = Find(o->mapLayers[layer], o->manLayerCount[layer], e);
  if (i < 0) return;
  TakeOut(o->mapLayers[layer], &o->manLayerCount[layer], i);
  // A live streamed element leaves the streamed list with its layer.
  UnloadedStreamCB(e);
  o->DeleteRemoved(e);
}

// An element not in its layer is left alone (true: nothing to move). A new
// layer that is full, or not 0 to 7, refuses the move: the element stays
// where it is rather than ending up in no list at all.
bool Overlay::ChangeLayer(OverlayElement* e, int layer) {
  Overlay* o = mpOverlay;
  if (o == nullptr || e == nullptr || !IsLayer(e->mLayer)) return false;
  const int from = e->mLayer;
  const int i = Find(o->mapLayers[from], o->manLayerCount[from], e);
  if (i < 0) return true;
  if (!IsLayer(layer) || (layer != from && o->manLayerCount[layer] >= kLayerSize)) {
    OSReport("Can't add more elements!!!\n");
    return false;
  }
  TakeOut(o->mapLayers[from], &o->manLayerCount[from], i);
  o->mapLayers[layer][o->manLayerCount[layer]++] = e;
  return true;
}

void Overlay::RemoveButtonElement(ButtonElement* b) {
  Overlay* o = mpOverlay;
  if (o == nullptr) return;
  const int i = Find(o->mapButtons, o->mnButtons, b);
  if (i < 0) return;
  TakeOut(o->mapButtons, &o->mnButtons, i);
  o->DeleteRemoved(b);
}

Overlay::UpdatePass::UpdatePass() : mpOwner(mpOverlay) {
  if (mpOwner != nullptr) ++mpOwner->mnUpdatePasses;
}

// An overlay destroyed during the pass deleted what was removed with it.
Overlay::UpdatePass::~UpdatePass() {
  if (mpOwner == nullptr || mpOverlay != mpOwner) return;
  if (--mpOwner->mnUpdatePasses == 0) mpOwner->DeleteRemovedInPass();
}

void Overlay::DeleteRemoved(OverlayElement* e) {
  if (mnUpdatePasses > 0) {
    e->mpNextRemoved = mpRemovedElements;
    mpRemovedElements = e;
  } else {
    delete e;
  }
}

void Overlay::DeleteRemoved(ButtonElement* b) {
  b->mbEnabled = 0;  // a button removed by its own hover callback takes no click
  if (mnUpdatePasses > 0) {
    b->mpNextRemoved = mpRemovedButtons;
    mpRemovedButtons = b;
  } else {
    delete b;
  }
}

void Overlay::DeleteRemovedInPass() {
  while (mpRemovedElements != nullptr) {
    OverlayElement* e = mpRemovedElements;
    mpRemovedElements = e->mpNextRemoved;
    delete e;
  }
  while (mpRemovedButtons != nullptr) {
    ButtonElement* b = mpRemovedButtons;
    mpRemovedButtons = b->mpNextRemoved;
    delete b;
  }
}

void Overlay::UnloadedStreamCB(OverlayElement* e) {
  Overlay* o = mpOverlay;
  if (o == nullptr || o->mnStreamed <= 0) return;
  const int i = Find(o->mapStreamed, o->mnStreamed, e);
  if (i >= 0) TakeOut(o->mapStreamed, &o->mnStreamed, i);
}

// From the last pending element to the first: a ready one calls the ready
// callback with its table, joins the streamed list and its layer and leaves
// the pending list. One whose layer or the streamed list is full waits
// pending for room.
int Overlay::IsPreloadFinished() {
  Overlay* o = mpOverlay;
  if (o == nullptr) return 1;
  for (int i = o->mnPending - 1; i >= 0; --i) {
    OverlayElement* e = o->mapPending[i];
    if (!e->IsReady()) continue;
    const int layer = e->mLayer;
    if (o->manLayerCount[layer] >= kLayerSize || o->mnStreamed >= kMaxStreamed) continue;
    if (o->mpTextureReadyCB != nullptr) {
      VM::VMObject* table = e->GetTalmyrTable();
      const int base = VM::mnSafeStackIndex;
      if (table != nullptr)
        VM::SetTable(&VM::mpStack[base], table);
      else
        VM::SetNil(&VM::mpStack[base]);
      VM::Call(o->mpTextureReadyCB, base, 1, -1);
      if (mpOverlay != o) return 1;  // the callback took the overlay down
      if (i >= o->mnPending || o->mapPending[i] != e) continue;  // the callback changed the list
    }
    o->mapStreamed[o->mnStreamed++] = e;
    o->mapLayers[layer][o->manLayerCount[layer]++] = e;
    TakeOut(o->mapPending, &o->mnPending, i);
  }
  return o->mnPending == 0;
}

// Each slot from the first: an element ready to die is deleted and the
// element moved into its slot is looked at next; any other updates. An
// update may remove elements (its own or others): when the slot no longer
// holds the element just updated, the element moved into it is next.
void Overlay::UpdateElements(Input* in1, float dt, int paused) {
  const UpdatePass pass;
  for (int layer = 0; layer < kNumLayers; ++layer) {
    int i = 0;
    while (i < manLayerCount[layer]) {
      OverlayElement* e = mapLayers[layer][i];
      if (e->IsReadyToDie()) {
        TakeOut(mapLayers[layer], &manLayerCount[layer], i);
        UnloadedStreamCB(e);
        DeleteRemoved(e);
        continue;
      }
      e->Update(in1, dt, paused);
      if (i < manLayerCount[layer] && mapLayers[layer][i] == e) ++i;
    }
  }
}

// Player 1's cursor on: each button updates once with player 1's input. A
// button removed by a callback leaves its slot to the list's last button,
// which is then updated in turn; buttons added by callbacks wait a frame.
void Overlay::UpdateButtons(Input* in1, Input* in2, float dt) {
  const UpdatePass pass;
  ButtonPointer pointers[2];
  Input* const pads[2] = {in1, in2};
  for (int p = 0; p < 2; ++p) {
    if (!mabCursorOn[p]) continue;
    pointers[p].in = pads[p];
    pointers[p].moved = mabPointerMoved[p] != 0;
  }
  for (int i = 0; i < mnButtons; ++i) mapButtons[i]->mbUpdate = 1;
  int i = 0;
  while (i < mnButtons) {
    ButtonElement* b = mapButtons[i];
    if (b->mbUpdate) {
      b->mbUpdate = 0;
      b->Update(pointers, dt);
    }
    if (i < mnButtons && mapButtons[i] == b) ++i;
  }
}

// One pass over the game layers with no input and a step of 0.01 s; true
// when no streamed element is left.
int Overlay::IsDynArrayCleared() {
  Overlay* o = mpOverlay;
  if (o == nullptr) return 1;
  const int paused = IsPaused() || o->mnSystemCondition != 0;
  {
    const UpdatePass pass;
    for (int layer = 0; layer < kNumGameLayers; ++layer) {
      int i = 0;
      while (i < o->manLayerCount[layer]) {
        OverlayElement* e = o->mapLayers[layer][i];
        if (e->IsReadyToDie()) {
          TakeOut(o->mapLayers[layer], &o->manLayerCount[layer], i);
          UnloadedStreamCB(e);
          o->DeleteRemoved(e);
          continue;
        }
        e->Update(nullptr, 0.01f, paused);
        if (i < o->manLayerCount[layer] && o->mapLayers[layer][i] == e) ++i;
      }
    }
  }
  return mpOverlay == nullptr || mpOverlay->mnStreamed == 0;
}

void Overlay::RemoveAllElements() {
  Overlay* o = mpOverlay;
  if (o == nullptr) return;
  for (int layer = 0; layer < kNumLayers; ++layer) {
    while (o->manLayerCount[layer] > 0) {
      OverlayElement* e = o->mapLayers[layer][--o->manLayerCount[layer]];
      o->mapLayers[layer][o->manLayerCount[layer]] = nullptr;
      UnloadedStreamCB(e);
      o->DeleteRemoved(e);  // its effects go with it
    }
  }
  while (o->mnButtons > 0) {
    ButtonElement* b = o->mapButtons[--o->mnButtons];
    o->mapButtons[o->mnButtons] = nullptr;
    o->DeleteRemoved(b);
  }
}
