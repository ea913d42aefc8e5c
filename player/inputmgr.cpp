/*
 * Publishes the controllers to scripts. Each Update refreshes the pads, then writes the system pad
 * into the data table, joined by the second pad's buttons while the two share it; a connected
 * second pad that does not share has a table of its own, and another table shows a pad at rest.
 * All go through WriteTable, which adds held and repeat entries only while scripts have them
 * switched on. Create must run first; Destroy drops the manager and its tables, while the script
 * class stays until DestroyTalmyrClass.
 */
#include "player/inputmgr.h"

#include "core/crc32.h"
#include "core/input.h"
#include "core/menurule.h"
#include "core/snipsys_wii.h"
#include "host/input/wpad.h"
#include "host/os.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

InputMgr* InputMgr::mpInstance = nullptr;
// While this is null the second pad counts as not shared.
int (*InputMgr::spfnSharesSecondPad)() = nullptr;
VM::VMObject* InputMgr_pClassTable = nullptr;

// Indexed by bit number in a button mask: mask 0x80000 is bit 19, which gives "btn_1".
const char* const InputMgr::mInputButtonStrings[32] = {
    "",      "",      "",      "",      "",      "",      "",       "",          // bits 0-7
    "",      "",      "",      "",      "btn_6", "",      "",       "btn_5",     // bits 8-15
    "",      "",      "btn_3", "btn_1", "btn_4", "btn_2", "",       "",          // bits 16-23
    "",      "",      "btn_8", "btn_7", "dir_down", "dir_right", "dir_up", "dir_left",  // bits 24-31
};

namespace {

using Halvoran::Crc32;

// The speaker patterns; only the first six bytes are sent.
constexpr u8 sndbuf1[20] = {0x8A, 1,    0x81, 0xF0, 0xF0, 0x0F, 0x0F, 0x18, 0x18, 0xAA,
                            0xAA, 0x55, 0x55, 0xF0, 0xF0, 0x0F, 0x0F, 0x81, 0x81, 0xFF};
constexpr u8 sndbuf2[20] = {0x8A, 2,    0x81, 0xF0, 0xF0, 0x0F, 0x0F, 0x18, 0x18, 0xAA,
                            0xAA, 0x55, 0x55, 0xF0, 0xF0, 0x0F, 0x0F, 0x81, 0x81, 0xFF};
constexpr u8 sndbuf3[20] = {0x8A, 3,    0x81, 0xF0, 0xF0, 0x0F, 0x0F, 0x18, 0x18, 0xAA,
                            0xAA, 0x55, 0x55, 0xF0, 0xF0, 0x0F, 0x0F, 0x81, 0x81, 0xFF};
constexpr u16 kSpeakerBytesSent = 6;

// In the order of sndbuf1 to sndbuf3; DScriptSendWiiSpeakerData pairs them by index.
constexpr u32 kPatternIds[3] = {0x323895DD, 0x130181C4, 0xA47083A4};

// The eight named buttons of "btn_1" to "btn_8", in that order.
constexpr u32 kNamedButtons[8] = {INPUT_BUTTON_A,    INPUT_BUTTON_B,     INPUT_BUTTON_C, INPUT_BUTTON_Z,
                                  INPUT_BUTTON_PLUS, INPUT_BUTTON_MINUS, INPUT_BUTTON_1, INPUT_BUTTON_2};
// Runs parallel to kNamedButtons: entry i is the table key for button i being held, and
// kRepeatNamedIds does the same for repeats. Reordering one array alone would report the wrong
// button.
constexpr u32 kHeldNamedIds[8] = {0x332AC964, 0x748AB3B4, 0x49EA9A04, 0xFBCA4614,
                                  0xC6AA6FA4, 0x810A1574, 0xBC6A3CC4, 0x3E3AAB15};
constexpr u32 kRepeatNamedIds[8] = {0x8A02735E, 0xCDA2098E, 0xF0C2203E, 0x42E2FC2E,
                                    0x7F82D59E, 0x3822AF4E, 0x054286FE, 0x8712112F};
// up, right, down, left.
constexpr u32 kDirections[4] = {INPUT_BUTTON_UP, INPUT_BUTTON_RIGHT, INPUT_BUTTON_DOWN, INPUT_BUTTON_LEFT};
// Both direction key arrays follow the order of kDirections, since WriteTable walks them with one
// index.
constexpr u32 kHeldDirectionIds[4] = {0x672F7FA3, 0x183D889A, 0x08897391, 0x9DC66977};
constexpr u32 kRepeatDirectionIds[4] = {0xDE07C599, 0xA11532A0, 0xB1A1C9AB, 0x24EED34D};

// Keeps the table's address without locking it, so a writer is meant to live no longer than one
// write.
class TableWriter {
 public:
  explicit TableWriter(VM::VMObject* table) : mTable(table) {}
  // The bool parameter lets callers pass a masked word directly: any bit left set, however high,
  // becomes true.
  void Bool(u32 key, bool b) {
    VM::VarType v;
    VM::SetBool(&v, b ? 1 : 0);
    VM::SetTableVar(mTable, key, &v);
  }
  void Number(u32 key, f32 f) {
    VM::VarType v;
    VM::SetNumber(&v, f);
    VM::SetTableVar(mTable, key, &v);
  }
  void Vector(const u32 (&keys)[3], const V_t& v) {
    Number(keys[0], v.x);
    Number(keys[1], v.y);
    Number(keys[2], v.z);
  }

 private:
  VM::VMObject* mTable;
};

// A switch argument: a Boolean as it is, a Number when it is not 0, nil as
// off. Anything else is refused (false).
bool ReadSwitch(int nArgs, const char* function, u8* out) {
  const int type = VM::ArgType(nArgs, 1);
  switch (type) {
    case VM::TYPE_BOOLEAN:
      *out = VM::Bool(nArgs, 1);
      return true;
    case VM::TYPE_NUMBER:
      *out = VM::Number(nArgs, 1) != 0.0f;
      return true;
    case VM::TYPE_NIL:
      *out = 0;
      return true;
    default:
      // The output is left untouched here, and the callers assign their setting only on true, so a
      // refused argument changes nothing.
      VM::Error("*** InputMgr::%s - Error, the argument is a %s, not a Boolean ***\n", function,
                VM::TypeName(type));
      return false;
  }
}

InputMgr* Instance(const char* function) {
  if (InputMgr::mpInstance == nullptr) {
    VM::Error("*** InputMgr::%s - Error, the input manager does not exist ***\n", function);
  }
  return InputMgr::mpInstance;
}

}  // namespace

void InputMgr::Create() {
  // A second call does nothing, even if the first one ended early without tables.
  if (mpInstance) return;
  mpInstance = new InputMgr;
  if (mpInstance == nullptr) {
    OSReport("InputMgr::Create: no memory for the input manager\n");
    return;
  }
  // The manager stays in place with null tables, which the methods that write or hand out tables
  // check for. To get tables later, Destroy has to come before another Create.
  if (!VM::IsCreated()) {
    OSReport("InputMgr::Create: no script machine; the controllers are read without a script table\n");
    return;
  }
  // Nothing on the script side refers to these tables yet, so each is locked to keep it alive
  // while the manager holds its pointer. Destroy undoes the locks one for one.
  mpInstance->mpDataTable = VM::NewTable(nullptr);
  if (mpInstance->mpDataTable) VM::LockObject(mpInstance->mpDataTable);
  mpInstance->mpSecondTable = VM::NewTable(nullptr);
  if (mpInstance->mpSecondTable) VM::LockObject(mpInstance->mpSecondTable);
  mpInstance->mpIdleTable = VM::NewTable(nullptr);
  if (mpInstance->mpIdleTable) VM::LockObject(mpInstance->mpIdleTable);

  // Made once and kept across Destroy, so a later Create reuses the class table instead of
  // registering the functions again.
  if (InputMgr_pClassTable == nullptr) {
    InputMgr_pClassTable = VM::NewTable(nullptr);
    if (InputMgr_pClassTable) {
      VM::LockObject(InputMgr_pClassTable);
      DScriptMgr::AddClassFunction(InputMgr_pClassTable, "scriptusecurrentbuttons",
                                   "inputmgr_scriptusecurrentbuttons", 2, DScriptUseCurrentButtons, nullptr);
      DScriptMgr::AddClassFunction(InputMgr_pClassTable, "scriptuserepeatbuttons", "inputmgr_scriptuserepeatbuttons",
                                   2, DScriptUseRepeatButtons, nullptr);
      DScriptMgr::AddClassFunction(InputMgr_pClassTable, "sendwiispeakerdata", "inputmgr_sendwiispeakerdata", 3,
                                   DScriptSendWiiSpeakerData, nullptr);
    }
  }
  if (InputMgr_pClassTable) {
    // The object that scripts call the functions on. It takes no lock because the global variable
    // keeps it reachable.
    if (VM::VMObject* object = VM::NewTable(InputMgr_pClassTable)) {
      VM::VarType value;
      VM::SetTable(&value, object);
      VM::SetVar(kGlobalId, &value);
    }
  }
}

void InputMgr::Destroy() {
  if (mpInstance == nullptr) return;
  // The locks must go before the delete, which loses the only pointers kept for undoing them.
  if (mpInstance->mpDataTable) VM::UnlockObject(mpInstance->mpDataTable);
  if (mpInstance->mpSecondTable) VM::UnlockObject(mpInstance->mpSecondTable);
  if (mpInstance->mpIdleTable) VM::UnlockObject(mpInstance->mpIdleTable);
  delete mpInstance;
  mpInstance = nullptr;
}

void InputMgr::DestroyTalmyrClass() {
  if (InputMgr_pClassTable) VM::UnlockObject(InputMgr_pClassTable);
  // Cleared so that a later Create builds the class table afresh rather than using an unlocked
  // one.
  InputMgr_pClassTable = nullptr;
}

namespace {

// The pads of the system pad's table as last written (InputMgr::TablePads).
InputMgr::TablePad sTablePads[2];
int sTablePadCount = 0;

void KeepTablePad(int i, const Input& pad) {
  InputMgr::TablePad& kept = sTablePads[i];
  // The record is kept by address, while the press, the pointer flags and the screen position are
  // copies from the moment the table was written.
  kept.record = &pad;
  kept.heard = MenuWatchPad{};
  kept.heard.pressed = pad.pressed;
  kept.heard.pointerLive = pad.pointerMove.live != 0;
  kept.heard.pointerMoved = pad.pointerMove.moved != 0;
  kept.onScreen = Input_PointerOnScreen(&pad, &kept.x, &kept.y);
}

}  // namespace

void InputMgr::Update(float dt) {
  if (mpInstance == nullptr) return;
  // Comes first so that the tables below are written from this frame's pad state.
  System_Update(dt);
  sTablePadCount = 0;  // (a table not written this frame was heard from no pad)
  if (Sys_Inputs && Sys_Inputs->connected) UpdateScriptInput(0);
  Input* second = Sys_Input2;
  // The two globals may name the same pad, hence the comparison. A second pad that shares is left
  // out here because UpdateScriptInput has already merged its buttons into the data table.
  if (second != nullptr && second != Sys_Inputs && second->connected && mpInstance->mpSecondTable != nullptr &&
      SharedSecondPad() == nullptr) {
    WriteTable(mpInstance->mpSecondTable, *second, nullptr, mpInstance->mbUseCurrent != 0,
               mpInstance->mbUseRepeat != 0);
  }
}

VM::VMObject* InputMgr::GetPlayerScriptInput(Input* in) {
  // The system pad, or a second pad sharing with it, gets the data table. The conditions below
  // repeat those under which Update writes the second table, so the two places must change
  // together.
  if (VM::VMObject* table = GetScriptInput(in)) return table;
  // Only while it is written: a remote gone keeps no press in it.
  if (mpInstance == nullptr || in == nullptr || in != Sys_Input2 || in == Sys_Inputs || !in->connected ||
      SharedSecondPad() != nullptr) {
    return nullptr;
  }
  return mpInstance->mpSecondTable;
}

VM::VMObject* InputMgr::GetIdleScriptInput() {
  if (mpInstance == nullptr || mpInstance->mpIdleTable == nullptr) return nullptr;
  Input idle{};
  V_t still{};
  // This member is a pointer, and WriteTable reads its first element, so a merely zeroed record
  // would make it read through null. The local vector only has to last for the call below.
  idle.accSmooth = &still;
  // Rewritten on every request, so the entries match the current switches and anything a script
  // stored under these keys is put back to rest.
  WriteTable(mpInstance->mpIdleTable, idle, nullptr, mpInstance->mbUseCurrent != 0, mpInstance->mbUseRepeat != 0);
  return mpInstance->mpIdleTable;
}

void InputMgr::SetSecondPadCheck(int (*sharesSecondPad)()) { spfnSharesSecondPad = sharesSecondPad; }

Input* InputMgr::SharedSecondPad() {
  if (spfnSharesSecondPad == nullptr || spfnSharesSecondPad() == 0) return nullptr;
  Input* second = Sys_Input2;
  // Gives null unless the pad is connected and distinct from the system pad, so callers can merge
  // it without counting one pad twice.
  return second != nullptr && second != Sys_Inputs && second->connected ? second : nullptr;
}

VM::VMObject* InputMgr::GetScriptInput(Input* in) {
  if (mpInstance == nullptr || in == nullptr) return nullptr;
  // The null check above matters here: a null input would otherwise equal the null that
  // SharedSecondPad gives when nothing is shared, and be handed the table.
  if (in != Sys_Inputs && in != SharedSecondPad()) return nullptr;
  return mpInstance->mpDataTable;
}


int InputMgr::TablePads(TablePad pads[2]) {
  // Fills only as many entries as pads were heard; the rest of the caller's array is untouched.
  // The count is 0 when the data table was not written this frame.
  for (int i = 0; i < sTablePadCount; ++i) pads[i] = sTablePads[i];
  return sTablePadCount;
}

void InputMgr::UpdateScriptInput(int port) {
  // Only port 0 has a data table; other ports are ignored.
  if (port != 0 || mpInstance == nullptr || mpInstance->mpDataTable == nullptr || Sys_Inputs == nullptr) return;
  const Input* second = SharedSecondPad();
  // Kept alongside the write so that TablePads reports the same pads whose buttons went into the
  // table.
  KeepTablePad(0, *Sys_Inputs);
  if (second != nullptr) KeepTablePad(1, *second);
  sTablePadCount = second != nullptr ? 2 : 1;
  // The buttons of the second pad, while it shares the table, count as the
  // system pad's: a press on either is the table's press. Sticks, pointer
  // and motion stay the system pad's.
  WriteTable(mpInstance->mpDataTable, *Sys_Inputs, SharedSecondPad(), mpInstance->mbUseCurrent != 0,
             mpInstance->mbUseRepeat != 0);
}

void InputMgr::WriteTable(VM::VMObject* target, const Input& pad, const Input* second, bool useCurrent,
                          bool useRepeat) {
  // Merged by OR, so a button counts as down when either pad has it, and letting go on one pad
  // does not hide the other's.
  const u32 pressed = pad.pressed | (second != nullptr ? second->pressed : 0);
  const u32 held = pad.held | (second != nullptr ? second->held : 0);
  const u32 repeat = pad.repeat | (second != nullptr ? second->repeat : 0);
  TableWriter table(target);

  // Same order as kDirections, as the loop pairs them by index. The hashes are worked out at
  // compile time.
  static constexpr Crc32 kDirNames[4] = {Crc32("dir_up"), Crc32("dir_right"), Crc32("dir_down"), Crc32("dir_left")};
  for (int i = 0; i < 4; ++i) table.Bool(kDirNames[i].Value(), pressed & kDirections[i]);
  table.Bool(0xE585980F, pressed & INPUT_BUTTON_A);
  table.Bool(0x6CFF61E4, pressed & INPUT_BUTTON_B);
  // True for any new press except HOME, which alone leaves this entry false.
  table.Bool(0x020267AF, pressed & ~INPUT_BUTTON_HOME);
  table.Vector({0x5D5456D9, 0x2A53664F, 0xB35A37F5}, pad.accDelta);
  table.Vector({0x638126B0, 0x14861626, 0x8D8F479C}, pad.nunAccDelta);
  table.Vector({0x59B38E39, 0x2EB4BEAF, 0xB7BDEF15}, pad.accSmooth[0]);
  table.Number(0x90385164, pad.axes[0].cur);
  table.Number(0xE73F61F2, pad.axes[1].cur);
  // What A and B take in a menu, by the menus' one rule (core/menurule.h):
  // menu_back, B (over A in the same frame); menu_a, A takes the row lit as
  // the frame began; menu_click, A is a click of pointers that moved (each
  // pad's A judged by its own pointer): the lit row, taken by the click of
  // the menu's button under the pointer, nothing beside the rows.
  MenuPad pads[2];
  pads[0].pressed = pad.pressed;
  pads[0].pointerLive = pad.pointerMove.live != 0;
  if (second != nullptr) {
    // The pads go in separately rather than as the merged word, because each press has to stay
    // with its own pad's pointer.
    pads[1].pressed = second->pressed;
    pads[1].pointerLive = second->pointerMove.live != 0;
  }
  const MenuTake take = MenuRule_Take(pads, second != nullptr ? 2 : 1, INPUT_BUTTON_A, INPUT_BUTTON_B);
  static constexpr Crc32 kMenuBack("menu_back"), kMenuA("menu_a"), kMenuClick("menu_click");
  // The rule gives a single result, so at most one of these three entries is true in a frame.
  table.Bool(kMenuBack.Value(), take == MenuTake::kBack);
  table.Bool(kMenuA.Value(), take == MenuTake::kLit);
  table.Bool(kMenuClick.Value(), take == MenuTake::kClick);

  // These keys are touched only while the switch is on; after it goes off they keep the values
  // last written.
  if (useCurrent) {
    for (int i = 0; i < 4; ++i) table.Bool(kHeldDirectionIds[i], held & kDirections[i]);
    table.Bool(0x290FABD5, held & INPUT_BUTTON_A);
    table.Bool(0xD3D08F4B, held & INPUT_BUTTON_B);
    table.Bool(0x9050FF6A, pressed != 0);
  }
  if (useRepeat) {
    for (int i = 0; i < 4; ++i) table.Bool(kRepeatDirectionIds[i], repeat & kDirections[i]);
    table.Bool(0x902711EF, repeat & INPUT_BUTTON_A);
    table.Bool(0x6AF83571, repeat & INPUT_BUTTON_B);
    table.Bool(0x29784550, pressed != 0);
  }

  static constexpr Crc32 kButtonNames[8] = {Crc32("btn_1"), Crc32("btn_2"), Crc32("btn_3"), Crc32("btn_4"),
                                            Crc32("btn_5"), Crc32("btn_6"), Crc32("btn_7"), Crc32("btn_8")};
  // Name i belongs to button i of kNamedButtons; the held and repeat loops below rely on the same
  // order.
  for (int i = 0; i < 8; ++i) table.Bool(kButtonNames[i].Value(), pressed & kNamedButtons[i]);
  if (useCurrent) {
    for (int i = 0; i < 8; ++i) table.Bool(kHeldNamedIds[i], held & kNamedButtons[i]);
  }
  if (useRepeat) {
    for (int i = 0; i < 8; ++i) table.Bool(kRepeatNamedIds[i], repeat & kNamedButtons[i]);
  }
}

void InputMgr::DScriptUseCurrentButtons(int nArgs, int retSlot) {
  u8 on = 0;
  InputMgr* mgr = Instance("DScriptUseCurrentButtons");
  // Takes effect from the next table write; the tables are not rewritten here.
  if (mgr && ReadSwitch(nArgs, "DScriptUseCurrentButtons", &on)) mgr->mbUseCurrent = on;
  VM::ReturnNil(retSlot);
}

void InputMgr::DScriptUseRepeatButtons(int nArgs, int retSlot) {
  u8 on = 0;
  InputMgr* mgr = Instance("DScriptUseRepeatButtons");
  if (mgr && ReadSwitch(nArgs, "DScriptUseRepeatButtons", &on)) mgr->mbUseRepeat = on;
  VM::ReturnNil(retSlot);
}

// Arguments: the object, a pattern id (userdata) and a channel (number). A
// failed check is reported and nothing is sent.
void InputMgr::DScriptSendWiiSpeakerData(int nArgs, int retSlot) {
  // Set before the checks so that every early return below already has its result.
  VM::ReturnNil(retSlot);
  const bool havePattern = VM::ArgIs(nArgs, 1, VM::TYPE_USERDATA);
  // The check is repeated in plain code after the assertion, so a bad argument stops here even if
  // the assertion returns.
  VM::Assert(havePattern, "DScriptSendWiiSpeakerData 1st argument not user data\n");
  if (!havePattern) return;
  const bool haveChannel = VM::IsNumber(nArgs, 2);
  VM::Assert(haveChannel, "DScriptSendWiiSpeakerData 2nd argument not a number\n");
  if (!haveChannel) return;
  // Truncated toward zero; a number outside the channels (or not a number at
  // all) is refused.
  const f32 number = VM::Number(nArgs, 2);
  // The bounds are open because of the truncation: -0.9 passes and becomes channel 0, 3.9 becomes
  // 3, while -1 and 4 are refused. Testing the float first keeps an out-of-range value from
  // reaching the conversion.
  const bool inRange = number > -1.0f && number < 4.0f;
  VM::Assert(inRange, "DScriptSendWiiSpeakerData chanel needs to be between 0-3\n");
  if (!inRange) return;
  const s32 channel = VM::Int(nArgs, 2);

  const u32 pattern = VM::Userdata(nArgs, 1);
  const u8* buffer = pattern == kPatternIds[0]   ? sndbuf1
                     : pattern == kPatternIds[1] ? sndbuf2
                     : pattern == kPatternIds[2] ? sndbuf3
                                                 : nullptr;
  // An unknown pattern id leaves the buffer null, and nothing is sent or reported.
  if (buffer) WPADSendStreamData(channel, buffer, kSpeakerBytesSent);
}
