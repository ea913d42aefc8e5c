// An invisible pointer button of the overlay: a rectangle of the 640 by 480
// screen (y up) that calls a script function when a pointer starts or stops
// hovering over it, and another when its click button goes down while a
// pointer is over it. The overlay keeps up to twenty in a list of their own
// and updates them each frame a player's cursor is on, with the pointers of
// the players whose cursors are on.
#pragma once

#include "host/types.h"
#include "script/talmyrobject.h"
#include "script/vmobject.h"

struct Input;

// A pointer as the buttons see it in a frame: its pad (null for none) and
// whether it moved in this frame (by the menus' rule, core/menurule.h: came
// onto the screen while its sensor watched, or went a few screen units from
// where it last moved). A resting pointer lights nothing: a button that
// comes or is enabled under it is entered once it moves.
struct ButtonPointer {
  const Input* in = nullptr;
  bool moved = false;
};

class ButtonElement : public TalmyrObject {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0xF6FCA65Bu);  // "buttonelement"

  // clickButton: 0 btn_1 (A), 1 btn_2 (B), 2 btn_4 (Z), 3 btn_3 (C); any
  // other value never clicks.
  ButtonElement(float x, float y, float width, float height, u32 hoverCallback, u32 clickCallback, int clickButton);
  // Lets go of the user data.
  ~ButtonElement() override;

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  // Hover changes go to the hover callback: 0 lighting, in each frame a
  // pointer moved in and is over the button (entering it, or moving along it
  // after the light went elsewhere: a moving pointer lights the row under
  // it); 1 leaving, when no pointer is over the entered button any more. A press of the
  // click button by a pad whose own pointer is over the button goes to the
  // click callback, entered or not (a click beside it, or another pad's
  // press, does not). The user data, when not nil, goes with each call.
  virtual void Update(const ButtonPointer (&pointers)[2], float dt);

  // The button word bit that clicks, 0 for none.
  u32 ClickBit() const;
  // A string, table or function kept as user data is locked while kept, so
  // a script that drops its own reference cannot leave the button with a
  // value word of a freed (or reused) object.
  void SetUserData(const VM::VarType& value);

  float mX, mY, mWidth, mHeight;
  u8 mbEnabled = 1;
  u8 mbHovered = 0;  // lit by a moving pointer, not left since
  u8 mbUpdate = 0;   // set by the overlay each frame a cursor is on
  u32 mnHoverCallback;
  u32 mnClickCallback;
  s32 mnClickButton;
  VM::VarType mUserData{};
  // The menu (a name id) and its row the button stands for, set by
  // button:setmenurow; row 0 for none. Read by the menus' check.
  u32 mnMenuId = 0;
  s32 mnMenuRow = 0;
  // The overlay's list of buttons removed during an update pass.
  ButtonElement* mpNextRemoved = nullptr;
};
