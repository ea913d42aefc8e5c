// The held modes played through their breaks at every frame of their
// beginning and their end, by the real program with a recorded remote.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <tuple>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/game/heldmodespace.h"
#include "tests/game/heldmodetable.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::FrameLines;
using brisvane_test::HeldByPress;
using brisvane_test::HeldByWay;
using brisvane_test::InTheErrand;
using brisvane_test::NoExitLeakScan;
using brisvane_test::PlayTheModeThroughEachBreakAtEveryFrame;
using brisvane_test::RecordingFrames;
using brisvane_test::TheStandInTheHunt;
using brisvane_test::TraceLine;

constexpr int kModePushBox = 4;
constexpr int kModeLedge = 5;
constexpr int kModeSlingshot = 7;
constexpr int kModeBalance = 10;
constexpr int kBodyAiming = 16;  // the body's state while it aims
constexpr int kCameraAim = 3;    // the player trace's aim camera
constexpr unsigned kButtonA = 0x00080000, kButtonB = 0x00200000, kButtonZ = 0x00100000;
constexpr unsigned kButtonDown = 0x10000000;

std::vector<std::string> Lines(std::initializer_list<const char*> lines) {
  std::vector<std::string> frames;
  for (const char* line : lines) {
    const std::vector<std::string> expanded = FrameLines(line);
    frames.insert(frames.end(), expanded.begin(), expanded.end());
  }
  return frames;
}

// The stops of the game the modes of the hunt are played through.
// A save from the pause menu: Save game, Yes over the game in the slot, A
// on "saved", B closes the menu; the log shows its question each time.
brisvane_test::HeldBreak ASaveFromThePauseMenu() {
  return {"a save from the pause menu",
          {"1", "- *20", "down", "- *5", "down", "- *5", "down", "- *5", "a", "- *30", "a", "- *30", "a", "- *30", "b"},
          "es",
          true,
          "SaveGame: save? (5CCB86E9 B9DC3D0C DB89562E B9DC3D0C)"};
}

// The menus that stop the game, the modes of the hunt played through them.
// The Home Button Menu stands still through the frame of the B that closes
// it, and the game plays on from the next.
std::vector<brisvane_test::HeldBreak> TheHuntsMenus() {
  brisvane_test::HeldBreak home{"the Home Button Menu", {"home", "- *10", "b"}, "de"};
  home.stillAfterItsLastPress = false;
  return {{"the pause menu", {"1", "- *10", "b"}, "en"}, ASaveFromThePauseMenu(), home};
}

// The box west of the plaza lifted by B in the errand and put down by B
// (its putting down holds it 32 frames more), without its breaks.
HeldByPress TheCarriedBoxInTheErrand() {
  HeldByPress mode;
  mode.way = InTheErrand(RecordingFrames("box_carry.txt"));
  const auto lift = std::find(mode.way.begin() + 738, mode.way.end(), "b");
  EXPECT_NE(lift, mode.way.end());
  mode.way.erase(lift, mode.way.end());  // beside the box, B not yet pressed
  mode.press = "b";
  mode.button = kButtonB;
  mode.fromNextFrame = true;
  mode.leavingMode = 8;  // putting it away
  mode.endingFrames = 32;
  mode.settling = 20;
  mode.holds = [](const TraceLine& t) { return t.carried == brisvane_test::NameId("sample_carry_box"); };
  return mode;
}

// The carried box through the pause menu (closed by B, the box's own
// button), a save from it (Save game, Yes over the game in the slot, A on
// "saved", B closes the menu) and the Home Button Menu; and, as a case of its
// own so that each stays within half its time on a busy machine, through a
// pulled remote and a pulled nunchuk. (The errand's checkpoint is no such
// break: the box is lifted only beside its place, some 67 metres west of the
// checkpoint's line, and its putting down holds the player still from its
// fourth frame, so the checkpoint comes only in the middle of the carrying or
// in the putting down's second to fourth frames, 31 to 29 frames before its
// end; and its save asks the player nothing, the run standing still a few
// frames, unless the first slot holds a game the running game did not know
// of.)
TEST(SampleDiscHeldModes, TheCarriedBoxOutlastsTheMenusAtEveryFrameOfItsLiftAndItsPuttingDown) {
  const NoExitLeakScan noExitLeakScan;
  HeldByPress mode = TheCarriedBoxInTheErrand();
  mode.breaks = {
      {"the pause menu", {"1", "- *10", "b"}, "en"},
      ASaveFromThePauseMenu(),
      {"the Home Button Menu", {"home", "- *10", "b"}, "de"},
  };
  PlayTheModeThroughEachBreakAtEveryFrame(mode);
}

TEST(SampleDiscHeldModes, TheCarriedBoxOutlastsAPulledRemoteOrNunchukAtEveryFrameOfItsLiftAndItsPuttingDown) {
  const NoExitLeakScan noExitLeakScan;
  HeldByPress mode = TheCarriedBoxInTheErrand();
  mode.breaks = {
      {"a pulled remote", {"disconnect=0 *10", "connect=0", "- *10", "a"}, "fr"},
      {"a pulled nunchuk", {"- dev=0 *10", "- dev=1", "- *10", "a"}, "en"},
  };
  PlayTheModeThroughEachBreakAtEveryFrame(mode);
}

// The carried box while a second remote connects and its A brings player 2
// in beside the hero (the HUD goes and comes back): the game plays on
// meanwhile, and a joined player 2 stays, so each frame is a play of its
// own; the join in the lift's frames and in the putting down's are cases of
// their own, each in four quarters, so that each stays within half its time
// on a machine loaded to four times its cores.
brisvane_test::HeldBreak Player2Joining(bool atBeginning, bool atEnd, int firstN, int lastN) {
  return {"player 2 joining", {"- connect=1 p2=a"}, "it", true, nullptr, true, true, atBeginning, atEnd, firstN, lastN};
}

void TheCarriedBoxOutlastsPlayer2sJoin(bool atBeginning, bool atEnd, int firstN, int lastN) {
  const NoExitLeakScan noExitLeakScan;
  HeldByPress mode = TheCarriedBoxInTheErrand();
  mode.breaks = {Player2Joining(atBeginning, atEnd, firstN, lastN)};
  PlayTheModeThroughEachBreakAtEveryFrame(mode);
}

// Each case a quarter of the lift's frames or of the putting down's.
TEST(SampleDiscHeldModes, TheCarriedBoxOutlastsPlayer2sJoinInItsLiftsFrames0To7) {
  TheCarriedBoxOutlastsPlayer2sJoin(true, false, 0, 7);
}

TEST(SampleDiscHeldModes, TheCarriedBoxOutlastsPlayer2sJoinInItsLiftsFrames8To15) {
  TheCarriedBoxOutlastsPlayer2sJoin(true, false, 8, 15);
}

TEST(SampleDiscHeldModes, TheCarriedBoxOutlastsPlayer2sJoinInItsLiftsFrames16To23) {
  TheCarriedBoxOutlastsPlayer2sJoin(true, false, 16, 23);
}

TEST(SampleDiscHeldModes, TheCarriedBoxOutlastsPlayer2sJoinInItsLiftsFrames24To30) {
  TheCarriedBoxOutlastsPlayer2sJoin(true, false, 24, 30);
}

TEST(SampleDiscHeldModes, TheCarriedBoxOutlastsPlayer2sJoinInItsPuttingDownsLast0To7Frames) {
  TheCarriedBoxOutlastsPlayer2sJoin(false, true, 0, 7);
}

TEST(SampleDiscHeldModes, TheCarriedBoxOutlastsPlayer2sJoinInItsPuttingDownsLast8To15Frames) {
  TheCarriedBoxOutlastsPlayer2sJoin(false, true, 8, 15);
}

TEST(SampleDiscHeldModes, TheCarriedBoxOutlastsPlayer2sJoinInItsPuttingDownsLast16To23Frames) {
  TheCarriedBoxOutlastsPlayer2sJoin(false, true, 16, 23);
}

TEST(SampleDiscHeldModes, TheCarriedBoxOutlastsPlayer2sJoinInItsPuttingDownsLast24To30Frames) {
  TheCarriedBoxOutlastsPlayer2sJoin(false, true, 24, 30);
}

// The push box south of the south-west lamp on the title (no mission lets
// the player push), taken by Z where he runs into it and let go of by Z (its
// letting go holds it 24 frames more: the breaks before its end come in each
// of them), through the title's menu (closed by B) and the Home Button Menu.
// (A remote or a nunchuk pulled in the frame of Z, the mode's first, takes
// the press with it; theirs are the box's breaks above.)
TEST(SampleDiscHeldModes, ThePushBoxOutlastsABreakAtEveryFrameOfItsTakingAndItsLettingGo) {
  const NoExitLeakScan noExitLeakScan;
  HeldByPress mode;
  mode.way = RecordingFrames("box_push.txt");
  const auto take = std::find(mode.way.begin(), mode.way.end(), "z");
  ASSERT_NE(take, mode.way.end());
  mode.way.erase(take, mode.way.end());  // run into the box, Z not yet pressed
  mode.press = "z";
  mode.button = kButtonZ;
  mode.fromNextFrame = false;
  mode.leavingMode = kModePushBox;
  mode.endingFrames = 24;
  // (The player steps to the box's side and takes hold for some 40 frames
  // after Z, and lets go only once he holds it.)
  mode.settling = 40;
  mode.holds = [](const TraceLine& t) { return t.mode == kModePushBox; };
  mode.breaks = {
      {"the title's menu", {"1", "- *10", "b"}, "de", false},
      {"the Home Button Menu", {"home", "- *10", "b"}, "en"},
  };
  PlayTheModeThroughEachBreakAtEveryFrame(mode);
}

// The beam south of the lifted box in the errand (six metres south from its
// north end at (136.5, 0, 120.5)): its script puts the player into the
// balance mode as he steps onto the north end walking south, and the stick
// walks him along it at a metre a second. Each round he runs onto the north
// end, balances some 70 frames south, turns back with down on the pad and
// walks back north along the beam until he steps off its north end (the
// mode lets him go there, on the beam's line), and runs onto it again.
HeldByWay TheBalanceOnTheBeamInTheErrand() {
  HeldByWay mode;
  mode.way = InTheErrand(RecordingFrames("beam_walk.txt"));
  mode.way.resize(1495);  // running south, a metre short of the beam's north end
  mode.round = Lines({"- stick=0.25,0.97 *80", "down stick=-0.25,-0.97", "- stick=-0.25,-0.97 *83"});
  mode.button = kButtonDown;
  mode.holds = [](const TraceLine& t) { return t.mode == kModeBalance; };
  return mode;
}

// The balance on the beam through the Home Button Menu. (A pulled remote or
// nunchuk is no such break: the game plays on some frames after the remote
// goes, before its screen stops it, and the nunchuk's stops it in the frame
// of the pull, whose line is never played; either moves the player's frames
// against the play without breaks. Player 2's join does not stop the game.
// Theirs are the carried box's breaks.)
TEST(SampleDiscHeldModes, TheBalanceOnTheBeamOutlastsTheHomeButtonMenuAtEveryFrameOfItsTakingAndItsSteppingOff) {
  const NoExitLeakScan noExitLeakScan;
  HeldByWay mode = TheBalanceOnTheBeamInTheErrand();
  mode.breaks = {TheHuntsMenus()[2]};
  PlayTheModeThroughEachBreakAtEveryFrame(mode);
}

// The balance on the beam through the pause menu and a save from it. (The
// world plays the frame of the press that closes the menu with the player
// held: he stands on the beam in it, and the view that follows him stands
// with him; he takes the step he had under way in the frame after.)
TEST(SampleDiscHeldModes, TheBalanceOnTheBeamOutlastsThePauseMenuAndASaveAtEveryFrameOfItsTakingAndItsSteppingOff) {
  const NoExitLeakScan noExitLeakScan;
  HeldByWay mode = TheBalanceOnTheBeamInTheErrand();
  mode.breaks = {TheHuntsMenus()[0], ASaveFromThePauseMenu()};
  PlayTheModeThroughEachBreakAtEveryFrame(mode);
}

// The ledge rock west of the plaza (its top 2 m up, its north face at
// z = 114.4): A where the player runs into its north face takes the ledge
// at once, he hangs from it a second and pulls himself up onto the top (the
// ledge mode ends as he stands there, 135 frames after the A). Each round he
// jumps north off the top, runs back into the face and takes the ledge
// again.
std::vector<std::string> TheLedgesRound() {
  return Lines({"a stick=0,1", "- stick=0,1 *20", "- *60", "- stick=0,1 *30", "- *70", "- stick=0,-1 *4",
                "a stick=0,-1", "- stick=0,-1 *30", "- *30", "- stick=0,1 *50"});
}

// The ledge on the title through the Home Button Menu, the title's one
// break that stops its world. Its rounds are two cases (the breaks 0 to 15
// frames into the mode and before its end; 16 to 30), each within its time
// on a loaded machine.
void TheLedgeOutlastsTheHomeButtonMenu(int firstN, int lastN) {
  const NoExitLeakScan noExitLeakScan;
  HeldByWay mode;
  mode.way = RecordingFrames("ledge_grab.txt");
  const auto grab = std::find_if(mode.way.rbegin(), mode.way.rend(),
                                 [](const std::string& line) { return line.rfind("a ", 0) == 0; });
  ASSERT_NE(grab, mode.way.rend());
  mode.way.erase(std::prev(grab.base()), mode.way.end());  // run into the face, A not yet pressed
  mode.round = TheLedgesRound();
  mode.button = kButtonA;
  mode.holds = [](const TraceLine& t) { return t.mode == kModeLedge; };
  mode.breaks = {TheHuntsMenus()[2]};
  mode.firstN = firstN;
  mode.lastN = lastN;
  PlayTheModeThroughEachBreakAtEveryFrame(mode);
}

TEST(SampleDiscHeldModes, TheLedgeOutlastsTheHomeButtonMenu0To15FramesIntoItsTakingAndBeforeItsPullingUp) {
  TheLedgeOutlastsTheHomeButtonMenu(0, 15);
}

TEST(SampleDiscHeldModes, TheLedgeOutlastsTheHomeButtonMenu16To30FramesIntoItsTakingAndBeforeItsPullingUp) {
  TheLedgeOutlastsTheHomeButtonMenu(16, 30);
}

// The ledge through the pause menu and a save from it, in the stroll after
// the credits: the one place with both the ledge and a pause menu the
// player may climb by again and again (the title has no pause menu; in the
// errand A at the face jumps; in the hunt the guard walks his round within
// sight of the rock's face and top some 250 frames in each 1,550, and runs
// at a player there). The whole game is played once and saved in the
// stroll, and each play takes that save up from the title and runs to the
// rock. (The world plays the frame of the press that closes the menu with
// the player held: he hangs or climbs on from where the menu found him in
// the frame after.) In four cases, a quarter of the distances each, so that
// each stays within half its time on a loaded machine.
void TheLedgeOutlastsThePauseMenuAndASave(int firstN, int lastN) {
  const NoExitLeakScan noExitLeakScan;
  const brisvane_test::HeldBreak save = ASaveFromThePauseMenu();
  HeldByWay mode;
  mode.savedGames = brisvane_test::TheGameSavedInTheStroll(save);
  mode.way = RecordingFrames("stroll_ledge.txt");
  mode.round = TheLedgesRound();
  mode.button = kButtonA;
  mode.holds = [](const TraceLine& t) { return t.mode == kModeLedge; };
  mode.breaks = {TheHuntsMenus()[0], save};
  mode.firstN = firstN;
  mode.lastN = lastN;
  PlayTheModeThroughEachBreakAtEveryFrame(mode);
  std::filesystem::remove_all(mode.savedGames);
}

TEST(SampleDiscHeldModes, TheLedgeOutlastsThePauseMenuAndASave0To7FramesIntoItsTakingAndBeforeItsPullingUp) {
  TheLedgeOutlastsThePauseMenuAndASave(0, 7);
}

TEST(SampleDiscHeldModes, TheLedgeOutlastsThePauseMenuAndASave8To15FramesIntoItsTakingAndBeforeItsPullingUp) {
  TheLedgeOutlastsThePauseMenuAndASave(8, 15);
}

TEST(SampleDiscHeldModes, TheLedgeOutlastsThePauseMenuAndASave16To23FramesIntoItsTakingAndBeforeItsPullingUp) {
  TheLedgeOutlastsThePauseMenuAndASave(16, 23);
}

TEST(SampleDiscHeldModes, TheLedgeOutlastsThePauseMenuAndASave24To30FramesIntoItsTakingAndBeforeItsPullingUp) {
  TheLedgeOutlastsThePauseMenuAndASave(24, 30);
}

// The way into the hunt and the walk onto the shooting stand, without its
// aiming and its way off.
std::vector<std::string> OntoTheStandInTheHunt() {
  std::vector<std::string> way = TheStandInTheHunt();
  const auto walked = std::find(way.begin() + 2295, way.end(), "-");
  EXPECT_NE(walked, way.end());
  way.erase(walked, way.end());
  return way;
}

// The shooting stand in the hunt: the walk onto it takes the player and,
// half a second on, hands him the slingshot (mode 7, aiming behind the aim
// camera); A puts it away, the stick walks him off and back on.
HeldByWay TheStandsSlingshotInTheHunt() {
  HeldByWay mode;
  mode.way = OntoTheStandInTheHunt();
  // (The stand takes him some 4 metres off, and holds him while the stick
  // still pushes on. He aims some 70 frames from where the breaks begin, so
  // that those after the beginning all come before those before the end.)
  mode.round = Lines({"- *130", "a", "- *10", "- stick=0,-1 *60", "- *30", "- stick=0,1 *60"});
  mode.button = kButtonA;
  // The slingshot is his from the frame the aim camera has the view to the
  // end of its putting away.
  mode.holds = [](const TraceLine& t) {
    return t.mode == kModeSlingshot && (t.camera == kCameraAim || t.state != kBodyAiming);
  };
  // The aim camera takes the view as the camera switch's fade has covered
  // the screen, which then clears over 0.4 s: the game takes no pause while
  // a fade runs, and the player breaks his aim from the frame it has
  // cleared.
  mode.settling = 24;
  return mode;
}

// The stand's slingshot through the pause menu and a save from it, and
// through the Home Button Menu; each in two cases (the breaks 0 to 15 frames
// into the aim and before its end; 16 to 30) so that each stays within half
// its time on a busy machine. (A pulled remote or nunchuk is no such break:
// the game plays on some frames after the remote goes, before its screen
// stops it, and the nunchuk's stops it in the frame of the pull, whose line
// is never played; either moves the player's frames against the play
// without breaks. Theirs are the carried box's breaks.)
void TheStandsSlingshotOutlasts(std::vector<brisvane_test::HeldBreak> breaks, int firstN, int lastN) {
  const NoExitLeakScan noExitLeakScan;
  HeldByWay mode = TheStandsSlingshotInTheHunt();
  mode.breaks = std::move(breaks);
  mode.firstN = firstN;
  mode.lastN = lastN;
  PlayTheModeThroughEachBreakAtEveryFrame(mode);
}

TEST(SampleDiscHeldModes, TheStandsSlingshotOutlastsThePauseMenuAndASave0To15FramesIntoItsAimAndBeforeItsPuttingAway) {
  TheStandsSlingshotOutlasts({TheHuntsMenus()[0], ASaveFromThePauseMenu()}, 0, 15);
}

TEST(SampleDiscHeldModes, TheStandsSlingshotOutlastsThePauseMenuAndASave16To30FramesIntoItsAimAndBeforeItsPuttingAway) {
  TheStandsSlingshotOutlasts({TheHuntsMenus()[0], ASaveFromThePauseMenu()}, 16, 30);
}

TEST(SampleDiscHeldModes, TheStandsSlingshotOutlastsTheHomeButtonMenu0To15FramesIntoItsAimAndBeforeItsPuttingAway) {
  TheStandsSlingshotOutlasts({TheHuntsMenus()[2]}, 0, 15);
}

TEST(SampleDiscHeldModes, TheStandsSlingshotOutlastsTheHomeButtonMenu16To30FramesIntoItsAimAndBeforeItsPuttingAway) {
  TheStandsSlingshotOutlasts({TheHuntsMenus()[2]}, 16, 30);
}

// The aim locked on to the stand's crate: with the slingshot taken up on the
// stand, the stick turns the view onto the crate and lets go, and the
// lock-on takes it; turning the view away for a fifth of a second lets it
// go, and turning it back, once the lock-on's half second without a lock is
// over, takes it again. Held some 90 frames a round, through the breaks of
// the stand's slingshot, for the reasons given there; in two cases as
// those are.
HeldByWay TheAimsLockOnInTheHunt() {
  HeldByWay mode;
  mode.way = OntoTheStandInTheHunt();
  // The slingshot taken up, the view turned left and a touch down onto the
  // crate (the lock-on takes it), and turned off it and back: the rounds
  // begin with the lock let go and the view on the crate.
  for (const std::string& line : Lines({"- *80", "- stick=-1,0 *28", "- stick=0,-1 *3", "- *60",
                                        "- stick=0.8,0 *20", "- stick=-0.8,0 *20"})) {
    mode.way.push_back(line);
  }
  mode.round = Lines({"- *80", "- stick=0.8,0 *20", "- stick=-0.8,0 *20"});
  // (The rounds press nothing: the way's last press, B in the hunt's
  // opening cutscene, marks where they are.)
  mode.button = kButtonB;
  mode.holds = [](const TraceLine& t) { return t.lockedOn == brisvane_test::NameId("sample_target"); };
  return mode;
}

void TheAimsLockOnOutlastsTheBreaks(int firstN, int lastN) {
  const NoExitLeakScan noExitLeakScan;
  HeldByWay mode = TheAimsLockOnInTheHunt();
  mode.breaks = TheHuntsMenus();
  mode.firstN = firstN;
  mode.lastN = lastN;
  PlayTheModeThroughEachBreakAtEveryFrame(mode);
}

TEST(SampleDiscHeldModes, TheAimsLockOnOutlastsABreak0To15FramesIntoItsHoldAndBeforeItsLettingGo) {
  TheAimsLockOnOutlastsTheBreaks(0, 15);
}

TEST(SampleDiscHeldModes, TheAimsLockOnOutlastsABreak16To30FramesIntoItsHoldAndBeforeItsLettingGo) {
  TheAimsLockOnOutlastsTheBreaks(16, 30);
}

// The generated table: each held mode of the lists below through each break
// of the list after them, at every distance, checked for the player going
// on (tests/game/heldmodespace.h).

// The carried box in the errand, lifted and put down by B.
HeldByWay TheCarriedBoxTakenAndLeft() {
  const HeldByPress byPress = TheCarriedBoxInTheErrand();
  HeldByWay mode;
  mode.way = byPress.way;
  mode.round = Lines({"b", "- *90", "b", "- *60"});
  mode.button = kButtonB;
  mode.holds = byPress.holds;
  return mode;
}

// The push box on the title, taken and let go of by Z.
HeldByWay ThePushBoxTakenAndLeft() {
  HeldByWay mode;
  mode.way = RecordingFrames("box_push.txt");
  const auto take = std::find(mode.way.begin(), mode.way.end(), "z");
  EXPECT_NE(take, mode.way.end());
  mode.way.erase(take, mode.way.end());
  mode.round = Lines({"z", "- *70", "z", "- *60"});
  mode.button = kButtonZ;
  mode.holds = [](const TraceLine& t) { return t.mode == kModePushBox; };
  return mode;
}

// The ledge rock on the title, taken by A at its face and climbed.
HeldByWay TheLedgeOnTheTitle() {
  HeldByWay mode;
  mode.way = RecordingFrames("ledge_grab.txt");
  const auto grab = std::find_if(mode.way.rbegin(), mode.way.rend(),
                                 [](const std::string& line) { return line.rfind("a ", 0) == 0; });
  EXPECT_NE(grab, mode.way.rend());
  mode.way.erase(std::prev(grab.base()), mode.way.end());
  mode.round = TheLedgesRound();
  mode.button = kButtonA;
  mode.holds = [](const TraceLine& t) { return t.mode == kModeLedge; };
  return mode;
}

const std::vector<brisvane_test::SpaceMode>& TheHeldModes() {
  static const std::vector<brisvane_test::SpaceMode> modes{
      {"TheCarriedBox", TheCarriedBoxTakenAndLeft, true},
      {"ThePushBox", ThePushBoxTakenAndLeft, false},
      {"TheBalanceOnTheBeam", TheBalanceOnTheBeamInTheErrand, true, false},
      {"TheLedge", TheLedgeOnTheTitle, false},
      {"TheStandsSlingshot", TheStandsSlingshotInTheHunt, true},
      {"TheAimsLockOn", TheAimsLockOnInTheHunt, true, false},
  };
  return modes;
}

// The breaks, each with what ends it: the A that brings back a pulled
// remote (or nunchuk) goes on with the game; player 2's remote pulled asks
// for it back, and its A goes on; B closes the Home Button Menu and the
// menu of 1 (the title's over its world, the pause menu in a mission); the
// drive reports the disc gone a second and back; Reset in the Home Button
// Menu runs the program anew. Their lines say in which frames the game goes
// on: without the player's input (""), a pulled remote's while the remote
// is gone until its screen stops the game, the title's menu's over its
// world; with it ("~"), player 2's remote's and the disc's while nothing is
// read from it (the game stands still only once a read finds it gone: on
// the title, whose music reads, it does for some of them).
const std::vector<brisvane_test::SpaceBreak>& TheBreaks() {
  using brisvane_test::BreakKind;
  static const std::vector<brisvane_test::SpaceBreak> breaks{
      {{"a pulled remote", {"disconnect=0 *10", "connect=0", "- *10", "a", "-"}, "fr"}, BreakKind::kWhenever, nullptr, true},
      {{"a pulled nunchuk", {"- dev=0 *10", "- dev=1", "- *10", "a", "-"}, "en"}, BreakKind::kWhenever, nullptr, true},
      {{"player 2 joining", {"- connect=1 p2=a"}, "it"}, BreakKind::kJoins, nullptr, true},
      {{"player 2 leaving (his remote pulled)", {"~- disconnect=1 *9", "- disconnect=1", "- connect=1", "- *10", "- p2=a", "-"}, "es"},
       BreakKind::kOfPlayer2,
       nullptr,
       true},
      {{"the menu of 1", {"1", "- *10", "b", "-"}, "de"}},
      {{"the disc taken out and put back", {"~- drive=4 *30", "~- drive=0 *10"}, "en"}, BreakKind::kWhenever, "disc-out", true},
      {{"a reset", {"home", "- *4", "pointer=0.47,0.05 *2", "pointer=0.47,0.05 a", "-"}, "en"}, BreakKind::kResets},
      {{"Home inside the menu of 1", {"1", "- *10", "home", "- *10", "b", "- *10", "b", "-"}, "de"}},
      {{"a pull inside the menu of 1", {"1", "- *10", "disconnect=0 *10", "connect=0", "- *10", "a", "- *10", "b", "-"}, "it"}},
  };
  return breaks;
}

// A name for a test of the words given: their letters and digits, each word
// from a capital.
std::string CaseName(const char* words) {
  std::string name;
  bool capital = true;
  for (const char* c = words; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)) != 0) {
      name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
      capital = false;
    } else {
      capital = true;
    }
  }
  return name;
}

// A break played once a play (player 2's join, a reset, one that shifts a
// mode whose rounds do not bring the player back) is played at every tenth
// distance: each is a play of its own, the way to the mode played again for
// it.
constexpr int kOnceStride = 10;

class HeldModeRow : public testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(HeldModeRow, ThePlayerGoesOnAfterTheBreakAtEveryDistance) {
  const NoExitLeakScan noExitLeakScan;
  const brisvane_test::SpaceBreak& brk = TheBreaks()[std::get<1>(GetParam())];
  PlayTheRow(TheHeldModes()[std::get<0>(GetParam())], brk, kOnceStride);
}

INSTANTIATE_TEST_SUITE_P(SampleDiscHeldModeSpace, HeldModeRow,
                         testing::Combine(testing::Range<size_t>(0, TheHeldModes().size()),
                                          testing::Range<size_t>(0, TheBreaks().size())),
                         [](const testing::TestParamInfo<HeldModeRow::ParamType>& info) {
                           return std::string(TheHeldModes()[std::get<0>(info.param)].name) + "_" +
                                  CaseName(TheBreaks()[std::get<1>(info.param)].brk.name);
                         });

class HeldModeSample : public testing::TestWithParam<size_t> {};

TEST_P(HeldModeSample, EveryBreakOnceInOnePlay) {
  const NoExitLeakScan noExitLeakScan;
  PlayEveryBreakOnce(TheHeldModes()[GetParam()], TheBreaks());
}

INSTANTIATE_TEST_SUITE_P(SampleDiscHeldModeSpace, HeldModeSample, testing::Range<size_t>(0, TheHeldModes().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return std::string(TheHeldModes()[info.param].name);
                         });

}  // namespace
