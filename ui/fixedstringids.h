// The texts the engine prints that it knows by their key's id alone, with no
// name to look up: a disc's strings files hold each under a key made to have
// that id. The disc's census checks every id listed here against every
// strings file, so a text the engine asks for this way is listed here.
#pragma once

#include "host/types.h"

namespace FixedStringId {

// The on-screen keyboard's special keys.
inline constexpr u32 kKeyboardDelete = 0xA9681211;
inline constexpr u32 kKeyboardOk = 0x02ED6595;
inline constexpr u32 kKeyboardShift = 0x1E969EBE;
inline constexpr u32 kKeyboardCancel = 0x7CC27343;
inline constexpr u32 kKeyboardSpace = 0x92EF64C1;
inline constexpr u32 kKeyboardKana = 0x453DFD29;
// The cutscene's skip prompt, beside the button's picture.
inline constexpr u32 kCutsceneSkipPrompt = 0x80BC5238;
// The cutscene's centred notices: the scene paused, and the scene held
// waiting for its actors.
inline constexpr u32 kCutscenePaused = 0xD03D0B4D;
inline constexpr u32 kCutsceneWaiting = 0xA1ED0144;
// The prompts over things the player can use and ledges to climb: an
// interaction's texts when its object names none (InteractComponent), and
// the ledge in reach (the player's interactions).
inline constexpr u32 kInteractUse = 0x97B72CF8;
inline constexpr u32 kInteractInUse = 0x2DAC6D1C;
inline constexpr u32 kLedgeClimb = 0x52983AB1;
// The boot's stick controller page: how the controller is held to play.
inline constexpr u32 kStickControllerWarning = 0x56B343A4;

inline constexpr u32 kAll[] = {
    kKeyboardDelete,     kKeyboardOk,     kKeyboardShift,   kKeyboardCancel,  kKeyboardSpace, kKeyboardKana,
    kCutsceneSkipPrompt, kCutscenePaused, kCutsceneWaiting, kInteractUse,     kInteractInUse, kLedgeClimb,
    kStickControllerWarning};

}  // namespace FixedStringId
