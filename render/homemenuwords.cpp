#include "render/homemenuwords.h"

#include <iterator>

#include "host/sc.h"

namespace {

// In the order of the console's language codes. Written in capitals, as the
// menu shows them; each must fit its button at the menu's letter size.
constexpr HomeMenuWords kWords[] = {
    // SC_LANG_JAPANESE
    {"ゲームに戻る", "システムメニュー", "リセット", "ホームメニュー"},
    // SC_LANG_ENGLISH
    {"BACK TO THE GAME", "SYSTEM MENU", "RESET", "HOME MENU"},
    // SC_LANG_GERMAN
    {"ZURÜCK ZUM SPIEL", "SYSTEMMENÜ", "NEU STARTEN", "HOME-MENÜ"},
    // SC_LANG_FRENCH
    {"RETOUR AU JEU", "MENU SYSTÈME", "REDÉMARRER", "MENU D'ACCUEIL"},
    // SC_LANG_SPANISH
    {"VOLVER AL JUEGO", "MENÚ SISTEMA", "REINICIAR", "MENÚ DE INICIO"},
    // SC_LANG_ITALIAN
    {"TORNA AL GIOCO", "MENU SISTEMA", "RIAVVIA", "MENU HOME"},
    // SC_LANG_DUTCH
    {"TERUG NAAR HET SPEL", "SYSTEEMMENU", "HERSTARTEN", "HOME-MENU"},
};
static_assert(std::size(kWords) == SC_LANG_DUTCH + 1, "a row for each console language");

}  // namespace

const HomeMenuWords& HomeMenuWords_For(int region) {
  if (region < 0 || region >= static_cast<int>(std::size(kWords))) return kWords[SC_LANG_ENGLISH];
  return kWords[region];
}
