// What A takes in the sample disc's menus and save dialogs, played by the
// real program from recordings: the row the player sees lit, and nothing
// else. A pointer resting on a row takes nothing the d-pad lit away from it,
// and lights nothing that comes under it; a direction pressed with A takes
// nothing but the row lit as the frame began; and in the menu player 2
// opened, each pad's A is judged by its own pointer.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/types.h"
#include "tests/game/citygolden.h"
#include "tests/game/failurelines.h"
#include "tests/game/missiontracelines.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::Count;
using brisvane_test::MissionLine;
using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;
using brisvane_test::ReadMissionTrace;
using brisvane_test::ReadSecondPlayerTrace;
using brisvane_test::SecondPlayerLine;
using namespace brisvane_test::root_state;
namespace fs = std::filesystem;

// The title world's states in the mission trace: the title runs in 26,
// quitting a game to it passes 16 and 17.
constexpr unsigned kTitle = 26, kQuitting = 16, kCredits = 32;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A recorded play in a save folder of its own, with its mission trace.
std::unique_ptr<Program> Play(const char* input, const std::string& saves, int frames, const std::string& trace,
                              const std::string& language = "en", std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--disc",     BRISVANE_SAMPLE_DISC, "--headless", "--frames",  std::to_string(frames),
                                   "--fixed-dt", "0.0166667",          "--no-sound", "--language", language,
                                   "--save-dir", saves,                "--input",
                                   std::string(BRISVANE_TEST_DATA "/input/") + input, "--mission-trace", trace};
  args.insert(args.end(), more.begin(), more.end());
  return std::make_unique<Program>(args);
}

// A recorded play run in several languages at once, each in a save folder of
// its own (the stem, "_" and the language) with its mission trace (the
// folder's name and ".txt") and, with playerTrace, its player trace (the
// folder's name and "_p.txt").
struct LanguageRun {
  std::string language, folder;
  std::unique_ptr<Program> program;
};
std::vector<LanguageRun> PlayInLanguages(const char* input, const std::string& stem, int frames,
                                         std::initializer_list<const char*> languages, std::vector<std::string> more = {},
                                         bool playerTrace = false) {
  std::vector<LanguageRun> runs;
  for (const char* language : languages) {
    const std::string folder = stem + "_" + language;
    fs::remove_all(folder);
    std::vector<std::string> args = more;
    if (playerTrace) args.insert(args.end(), {"--player-trace", folder + "_p.txt"});
    runs.push_back({language, folder, Play(input, folder, frames, folder + ".txt", language, args)});
  }
  return runs;
}

// The root states a trace went through, each once for each stay.
std::vector<unsigned> States(const std::vector<MissionLine>& lines) {
  std::vector<unsigned> states;
  for (const MissionLine& t : lines)
    if (states.empty() || states.back() != t.root) states.push_back(t.root);
  return states;
}

// What came after the first pause: the states from it on.
std::vector<unsigned> FromThePause(const std::vector<MissionLine>& lines) {
  const std::vector<unsigned> all = States(lines);
  std::vector<unsigned> after;
  bool paused = false;
  for (unsigned s : all) {
    paused = paused || s == kPause;
    if (paused) after.push_back(s);
  }
  return after;
}

// The lit button of a two-button question on screen: its label is drawn in
// the dialogs' gold (1, 0.75, 0.35), the other's in white. Counts the gold
// pixels over each button (the labels lie at y 254 to 286 from the top,
// the first button x 186 to 314, the second 326 to 454).
struct Lit {
  u32 first = 0, second = 0;
};
Lit LitButtons(const std::vector<u8>& rgba) {
  Lit lit;
  for (u32 y = 254; y < 286; ++y) {
    for (u32 x = 186; x < 454; ++x) {
      const u8* p = &rgba[(y * 640 + x) * 4];
      const bool gold = p[0] >= 200 && p[1] >= 140 && p[1] <= 215 && p[2] <= 150;
      if (!gold) continue;
      if (x < 314) ++lit.first;
      if (x >= 326) ++lit.second;
    }
  }
  return lit;
}

// The pointer resting where a careful question's Yes comes (over a damaged
// save's "Delete the damaged save file?", and over "Start a new game over the
// saved game?") lights nothing: No is lit as the question comes, and right
// (which keeps No lit) and A with the pointer still on Yes take No, the saved
// file as it was; in English and in French. In the pause menu the pointer
// resting on Quit to title while up four times lights Resume: A takes Resume
// and the errand goes on, unsaved play not thrown away. A menu that turns the
// pointer on as it opens lights nothing under it (in French): the pointer
// resting on the title menu's Options before 1, A takes New game (its game
// saved under the name typed); resting on Quit to title before 1 pauses, A
// resumes.
TEST(SampleDiscMenuPick, APointerRestingOnARowTakesNothingTheDPadLitAwayFromIt) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_menupick_" + std::to_string(getpid());
  const std::string ada = stem + "_ada";
  fs::remove_all(ada);
  {
    std::unique_ptr<Program> save = Play("new_game_named.txt", ada, 700, stem + "_ada.txt");
    ASSERT_EQ(save->Wait(), 0) << save->Err();
  }
  const std::string adasGame = ReadBytes(ada + "/save/game1.dat");
  ASSERT_EQ(std::string(adasGame.c_str() + 44), "Ada");
  std::string damaged = adasGame;
  damaged[70000] ^= 0x01;

  struct Run {
    const char* input;
    std::string language;
    bool damaged;
    int frames;
    int picture;  // the frame of the question's picture, 0 for none
    std::string folder;
    std::unique_ptr<Program> program;
  };
  // (The questions come at fixed frames of the title's own flow: the
  // delete question from frame 494, right at 551; the new-game question
  // from 204, A at 285.)
  std::vector<Run> runs;
  for (const char* language : {"en", "fr"}) {
    runs.push_back({"menu_pick_delete_pointer.txt", language, true, 640, 540, {}, nullptr});
    runs.push_back({"menu_pick_new_over_pointer.txt", language, false, 400, 280, {}, nullptr});
  }
  runs.push_back({"menu_pick_quit_pointer.txt", "en", false, 700, 0, {}, nullptr});
  runs.push_back({"menu_pick_rest_open.txt", "fr", false, 700, 0, {}, nullptr});
  for (size_t i = 0; i < runs.size(); ++i) {
    Run& r = runs[i];
    r.folder = stem + "_" + std::to_string(i);
    fs::remove_all(r.folder);
    if (r.picture != 0) {  // the questions over Ada's game
      fs::copy(ada, r.folder, fs::copy_options::recursive);
      if (r.damaged) std::ofstream(r.folder + "/save/game1.dat", std::ios::binary) << damaged;
    }
    std::vector<std::string> more;
    if (r.picture != 0) more = {"--screenshot-at", std::to_string(r.picture) + ":" + r.folder + ".png"};
    r.program = Play(r.input, r.folder, r.frames, r.folder + ".txt", r.language, more);
  }
  for (Run& r : runs) {
    SCOPED_TRACE(std::string(r.input) + " " + r.language);
    ASSERT_EQ(r.program->Wait(), 0) << r.program->Err();
    const std::string log = r.program->Err();
    EXPECT_EQ(Count(log, "script error"), 0) << log;
    const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(r.folder + ".txt"));
    if (r.picture != 0) {
      const Lit lit = LitButtons(TakePlayPicture(r.folder + ".png"));
      EXPECT_EQ(lit.first, 0u) << "Yes is lit under the resting pointer";
      EXPECT_GE(lit.second, 10u) << "No is lit";
    }
    if (r.damaged) {
      EXPECT_EQ(Count(log, "SaveGame: delete?"), 1) << log;
      EXPECT_EQ(Count(log, "SaveGame: done (C99E9CCA"), 0) << "the file was deleted\n" << log;
      EXPECT_TRUE(ReadBytes(r.folder + "/save/game1.dat") == damaged) << "the damaged file was changed";
    } else if (r.picture != 0) {
      EXPECT_EQ(Count(log, "SaveGame: save?"), 0) << "a new game over Ada's\n" << log;
      EXPECT_TRUE(ReadBytes(r.folder + "/save/game1.dat") == adasGame) << "Ada's game was changed";
      for (const MissionLine& t : lines) EXPECT_NE(t.root, kRun) << "frame " << t.frame << ": a new game runs";
    } else {
      EXPECT_EQ(FromThePause(lines), (std::vector<unsigned>{kPause, kRun})) << "Resume, not Quit to title";
    }
    if (std::string(r.input) == "menu_pick_rest_open.txt") {
      const std::string game = ReadBytes(r.folder + "/save/game1.dat");
      ASSERT_GT(game.size(), 48u) << "New game, not Options: its game is saved";
      EXPECT_EQ(std::string(game.c_str() + 44), "Hero");
    }
    fs::remove_all(r.folder);
    fs::remove(r.folder + ".txt");
  }
  fs::remove_all(ada);
  fs::remove(stem + "_ada.txt");
}

// A direction pressed with A takes nothing but the row lit as the frame
// began: in the pause menu, down and A together on Save game ask whether to
// save (not Quit to title, which asks nothing); in the title menu, down and A
// on Options open the options (their B comes back to the title menu on
// Options, from which down and A roll the credits), not the credits at once.
TEST(SampleDiscMenuPick, ADirectionAndAInOneFrameTakeTheRowLitAsTheFrameBegan) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_downa_" + std::to_string(getpid());
  const std::string pause = stem + "_pause", title = stem + "_title";
  for (const std::string& folder : {pause, title}) fs::remove_all(folder);
  std::unique_ptr<Program> paused = Play("menu_pick_down_a.txt", pause, 700, pause + ".txt");
  std::unique_ptr<Program> titled = Play("menu_pick_title_down_a.txt", title, 480, title + ".txt", "fr");
  ASSERT_EQ(paused->Wait(), 0) << paused->Err();
  ASSERT_EQ(titled->Wait(), 0) << titled->Err();

  const std::string log = paused->Err();
  // (over the new game's own save, made as it was named)
  EXPECT_EQ(Count(log, "SaveGame: save? (5CCB86E9 B9DC3D0C DB89562E"), 1) << "Save game asks\n" << log;
  EXPECT_EQ(Count(log, "script error"), 0) << log;
  EXPECT_EQ(FromThePause(ReadMissionTrace(ReadFile(pause + ".txt"))), (std::vector<unsigned>{kPause, kRun}))
      << "B, B: the question, then the menu, closed; never the title";

  // The title menu opens at frame 201, down and A come at 250 and the last
  // A at 378: the credits roll after it, not after down and A.
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(title + ".txt"));
  unsigned credits = 0;
  for (const MissionLine& t : lines)
    if (credits == 0 && t.root == kCredits) credits = t.frame;
  EXPECT_GT(credits, 370u) << "the credits rolled at down and A";
  EXPECT_EQ(Count(titled->Err(), "script error"), 0) << titled->Err();
  for (const std::string& folder : {pause, title}) {
    fs::remove_all(folder);
    fs::remove(folder + ".txt");
  }
}

// The pause menu player 2 opened: with player 1's pointer resting beside the
// panel, player 2's A (its own pointer nowhere) takes the lit Save game;
// player 1's down and player 2's A in one frame take Save game again, lit as
// the frame began; player 2's pointer clicking beside the rows takes nothing,
// and moving onto Resume and clicking takes Resume: the errand goes on.
TEST(SampleDiscMenuPick, EachPadsAIsJudgedByItsOwnPointerInTheMenuPlayer2Opened) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_p2pick_" + std::to_string(getpid());
  fs::remove_all(stem);
  std::unique_ptr<Program> run = Play("menu_pick_player2.txt", stem, 1250, stem + ".txt");
  ASSERT_EQ(run->Wait(), 0) << run->Err();
  const std::string log = run->Err();
  // Save game asked twice, over the new game's own save.
  EXPECT_EQ(Count(log, "SaveGame: save? (5CCB86E9 B9DC3D0C DB89562E"), 2) << log;
  EXPECT_EQ(Count(log, "script error"), 0) << log;
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(stem + ".txt"));
  EXPECT_EQ(FromThePause(lines), (std::vector<unsigned>{kPause, kRun})) << "Resume, never the title";
  for (const MissionLine& t : lines) {
    EXPECT_NE(t.root, kQuitting) << "frame " << t.frame;
    if (t.frame > 300) {
      EXPECT_NE(t.root, kTitle) << "frame " << t.frame;
    }
  }
  fs::remove_all(stem);
  fs::remove(stem + ".txt");
}

// Menus opened out of one another in one play (menu_rule_walk.txt), each
// frame of each judged by the game's own check of the menus' rule (a breach
// would be a failure line). The title menu: the pointer moving along Options
// after up lit Load game takes Options, not Load game; A still held from that
// click drags nothing as the pointer comes onto the music volume's slider
// (the volume stays 0.6 throughout). The name keyboard takes the d-pad's A at
// once, the pointer resting on the screen: the game is saved as "zHero".
// The pause menu: the pointer moving along Resume after the d-pad lit Quit
// to title takes Resume. The Home Button Menu opened over the pause menu
// (Save game lit): its A at once goes back to the game, and reaches
// neither the menu (Save game asks nothing) nor the game. Player 1's 1 in
// the first frame of player 2's join opens the pause menu as the join ends.
// In English and German.
TEST(SampleDiscMenuPick, MenusOpenedOutOfOneAnotherKeepTheRuleOnEveryFrame) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_menuwalk_" + std::to_string(getpid());
  std::vector<LanguageRun> runs = PlayInLanguages("menu_rule_walk.txt", stem, 1080, {"en", "de"});
  for (LanguageRun& r : runs) {
    SCOPED_TRACE(r.language);
    ASSERT_EQ(r.program->Wait(), 0) << r.program->Err();
    const std::string log = r.program->Err();
    EXPECT_EQ(brisvane_test::FailureLinesIn(log), "") << log;
    EXPECT_EQ(Count(log, "script error"), 0) << log;
    EXPECT_EQ(Count(log, "(531D689E"), 0) << "Load game was taken, not Options\n" << log;
    EXPECT_EQ(Count(log, "Home Button Menu: back to the game"), 1) << log;
    EXPECT_EQ(Count(log, "SaveGame: save? (5CCB86E9 B9DC3D0C DB89562E"), 0) << "the Home Button Menu's A took Save game\n" << log;
    const std::string game = ReadBytes(r.folder + "/save/game1.dat");
    ASSERT_GT(game.size(), 48u) << "the new game was not saved";
    EXPECT_EQ(std::string(game.c_str() + 44), "zHero") << "the keyboard's first A was dropped";
    const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(r.folder + ".txt"));
    ASSERT_FALSE(lines.empty());
    for (const MissionLine& t : lines) {
      ASSERT_NEAR(t.music, 0.6f, 0.001f) << "frame " << t.frame << ": an A held from outside Options dragged";
      ASSERT_NE(t.root, kQuitting) << "frame " << t.frame << ": Quit to title was taken, not Resume";
    }
    // Resume; the pause the Home Button Menu opened over, closed by B;
    // then the join's kept pause, closed by B.
    EXPECT_EQ(FromThePause(lines), (std::vector<unsigned>{kPause, kRun, kPause, kRun, kPause, kRun}))
        << "Quit to title taken, the Home Button Menu's A refused, or the pause pressed in the join lost";
    EXPECT_EQ(lines.back().root, kRun) << "the game is not running at the end (the Home Button Menu stayed?)";
    fs::remove_all(r.folder);
    fs::remove(r.folder + ".txt");
  }
}

// Player 2 joins on the title (title_menu_player2_join.txt): the A of his
// that closes the Home Button Menu player 1 opened goes back to the game and
// lets no one join; his A while the title menu shows lets him join under
// it (the title's world runs under its menu) in its five frames, and the
// menu keeps the one rule through them: player 1's pointer moving onto
// Options and clicking in the join's frames opens Options. There player 2's
// B and A are not his to press: Options stays, and player 1's right sets
// the music volume to 0.7. In English and Italian.
TEST(SampleDiscMenuPick, Player2JoinsUnderTheTitleMenuWhichKeepsTheRuleThroughTheJoin) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_menujoin_" + std::to_string(getpid());
  std::vector<LanguageRun> runs =
      PlayInLanguages("title_menu_player2_join.txt", stem, 560, {"en", "it"}, {"--quick-boot"}, true);
  for (LanguageRun& r : runs) {
    SCOPED_TRACE(r.language);
    ASSERT_EQ(r.program->Wait(), 0) << r.program->Err();
    const std::string log = r.program->Err();
    EXPECT_EQ(brisvane_test::FailureLinesIn(log), "") << log;
    EXPECT_EQ(Count(log, "script error"), 0) << log;
    EXPECT_EQ(Count(log, "Home Button Menu: back to the game"), 1) << log;
    const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(r.folder + ".txt"));
    const std::vector<SecondPlayerLine> second = ReadSecondPlayerTrace(ReadFile(r.folder + "_p.txt"));
    ASSERT_FALSE(lines.empty());
    // The Home Button Menu's opening (its count, the trace's second last
    // column), the join's states and the music volume's change.
    unsigned homeOpened = 0, volumeSet = 0;
    bool title = false;
    for (const MissionLine& t : lines) {
      if (homeOpened == 0 && t.homeOpens > 0) homeOpened = t.frame;
      if (volumeSet == 0 && t.music > 0.65f) volumeSet = t.frame;
      if (title) {
        EXPECT_EQ(t.root, kTitle) << "frame " << t.frame << ": the title was left";
      }
      title = title || t.root == kTitle;
    }
    ASSERT_NE(homeOpened, 0u) << "the Home Button Menu did not open";
    std::vector<unsigned> joins;
    unsigned joinedFrom = 0;
    for (const SecondPlayerLine& s : second) {
      if (joins.empty() || joins.back() != s.join) joins.push_back(s.join);
      if (joinedFrom == 0) joinedFrom = s.frame;
    }
    EXPECT_EQ(joins, (std::vector<unsigned>{1, 3, 4, 5, 6})) << "the join did not go through under the menu";
    EXPECT_GT(joinedFrom, homeOpened + 100) << "the A that closed the Home Button Menu let player 2 join";
    ASSERT_NE(volumeSet, 0u) << "Options did not open from the click in the join's frames, or player 2 closed it";
    // (Options opened by the click 5 frames into the join; right is pressed
    // 38 frames into it.)
    EXPECT_GT(volumeSet, joinedFrom + 30);
    EXPECT_LT(volumeSet, joinedFrom + 50);
    fs::remove_all(r.folder);
    fs::remove(r.folder + ".txt");
    fs::remove(r.folder + "_p.txt");
  }
}

}  // namespace
