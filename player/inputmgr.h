// The system pad as scripts see it. Once per frame InputMgr reads the
// controllers (System_Update) and writes the pad's button edges, held and
// repeating buttons, stick and accelerations into a script table of Boolean
// and Number fields. Scripts choose which button views are written and can
// send a short pattern to a remote's speaker through the "inputmgr" global.
//
// The player input manager creates, updates and destroys it and adds fields
// of its own to the same table; the interface fetches the table for the
// system pad with GetScriptInput.
#pragma once

#include "core/input.h"
#include "core/menuwatch.h"
#include "core/snipheap.h"
#include "host/types.h"

namespace VM {
struct VMObject;
}

class InputMgr : public HeapAllocated {
 public:
  // Name id of the global "inputmgr".
  static constexpr u32 kGlobalId = 0x7BFAB3F7;

  // Creates the one instance, its data table and (once) the class table, and
  // sets the global "inputmgr" to a table of that class. Nothing when it exists.
  static void Create();
  // Releases the data table and the instance; the global and the class table stay.
  static void Destroy();
  // Reads the controllers and, while the system pad is connected, writes the
  // table. Nothing until the instance exists.
  static void Update(float dt);
  // The data table of the system pad, and of the second pad while it shares
  // the table; null for any other record.
  static VM::VMObject* GetScriptInput(Input* in);
  // What a player's own script callback reads of its controller: the table
  // above, or for the second remote while it does not share it a table of
  // its own (written each frame the same way from that remote alone); null
  // for any other record.
  static VM::VMObject* GetPlayerScriptInput(Input* in);
  // A table of the same fields for a controller with nothing pressed (its
  // stick centred, the remote still), for a script that reads a controller
  // while none of its presses are its own (a modal menu takes them). Written
  // afresh with each call, as a script may have changed it; null until the
  // instance exists.
  static VM::VMObject* GetIdleScriptInput();
  // Writes the fields of the port's table from the system pad (port 0 only),
  // with the shared second pad's buttons.
  static void UpdateScriptInput(int port);
  // The interface says, each time the table is written, whether the second
  // remote's buttons join the system pad's in it (a menu the second player
  // opened, which both players work). Null: never.
  static void SetSecondPadCheck(int (*sharesSecondPad)());
  // The second remote's own record while it shares the table, else null.
  static Input* SharedSecondPad();
  // The pads of the system pad's table as it was last written (the system
  // pad, then the second remote while it shared the table), as a menu
  // judging the frame heard them; how many.
  struct TablePad {
    const Input* record;  // whose (compared, never read: it may be gone)
    MenuWatchPad heard;   // its row under the pointer left 0
    bool onScreen;        // its pointer on the screen at (x, y), the overlay's units
    f32 x, y;
  };
  static int TablePads(TablePad pads[2]);

  // Releases the class table (with the script machine's teardown).
  static void DestroyTalmyrClass();

  // Script functions of the class "inputmgr".
  static void DScriptUseCurrentButtons(int nArgs, int retSlot);
  static void DScriptUseRepeatButtons(int nArgs, int retSlot);
  static void DScriptSendWiiSpeakerData(int nArgs, int retSlot);

  // The script names of the button bits, by bit number ("" for unnamed bits).
  static const char* const mInputButtonStrings[32];

  static InputMgr* mpInstance;
  static int (*spfnSharesSecondPad)();

  VM::VMObject* mpDataTable = nullptr;  // locked while the manager lives
  VM::VMObject* mpSecondTable = nullptr;  // the second remote's own; locked the same
  VM::VMObject* mpIdleTable = nullptr;    // nothing pressed; locked the same
  u8 mbUseCurrent = 0;
  // Writes a table's fields from a pad, with the buttons of a second pad
  // that shares it (or null).
  static void WriteTable(VM::VMObject* target, const Input& pad, const Input* second, bool useCurrent,
                         bool useRepeat);
  u8 mbUseRepeat = 0;
};

extern VM::VMObject* InputMgr_pClassTable;
