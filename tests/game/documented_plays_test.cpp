// Every headless command the README and docs/ give for the sample disc runs
// as written: the optimised program plays it (only the disc, the folders its
// files are written to and the frames it draws are the test's own), it ends with status 0, and
// every file it was asked to write is there; the player's own saved game, in
// the folder the program saves to by default, is left as it was. The recordings that play the
// traversal objects are checked to reach them, and the whole game's to reach
// the stroll after the credits and begin it, as a reader following the docs
// would expect to see.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/nameid.h"
#include "tests/game/missiontracelines.h"
#include "tests/game/program.h"

namespace {

using namespace std::chrono_literals;
using brisvane_test::Program;
using brisvane_test::ReadFile;
using testnames::Id;

const std::string kSource = BRISVANE_SOURCE_DIR;

struct Documented {
  std::string where;  // file and line, for the messages
  std::vector<std::string> words;
};

// A page's lines as a reader meets its commands: outside a fenced block, an
// inline code span that goes on over a line break is one line (numbered by
// its first), so that a command written over two or three lines is read
// whole.
std::vector<std::pair<int, std::string>> JoinedLines(const std::string& page) {
  std::vector<std::pair<int, std::string>> out;
  std::istringstream in(page);
  int lineNo = 0;
  bool fenced = false, spanOpen = false;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (spanOpen) {
      out.back().second += " " + line;
    } else {
      out.emplace_back(lineNo, line);
    }
    if (!fenced && std::count(line.begin(), line.end(), '`') % 2 == 1) spanOpen = !spanOpen;
  }
  return out;
}

// The `bash tools/play.sh ...` commands of the README and docs/, in the order
// they are written (a play may load what the one before it saved).
std::vector<Documented> DocumentedCommands() {
  std::vector<std::string> pages = {kSource + "/README.md"};
  std::vector<std::string> docs;
  for (const auto& entry : std::filesystem::directory_iterator(kSource + "/docs"))
    if (entry.path().extension() == ".md") docs.push_back(entry.path().string());
  std::sort(docs.begin(), docs.end());
  pages.insert(pages.end(), docs.begin(), docs.end());
  const std::regex command(R"(bash tools/play\.sh([^`#\n]*))");
  std::vector<Documented> out;
  for (const std::string& page : pages) {
    for (const auto& [lineNo, line] : JoinedLines(ReadFile(page))) {
      for (auto it = std::sregex_iterator(line.begin(), line.end(), command); it != std::sregex_iterator(); ++it) {
        Documented d{std::filesystem::path(page).filename().string() + ":" + std::to_string(lineNo), {}};
        std::istringstream words((*it)[1].str());
        for (std::string w; words >> w;) d.words.push_back(w);
        out.push_back(d);
      }
    }
  }
  return out;
}

bool Has(const std::vector<std::string>& words, const std::string& w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

// The traces a documented play wrote (empty where it was not asked for one).
struct Traces {
  std::string player, messages, missions;
};

// What a recording must show once played as documented, read from the trace
// that shows it (a command that does not ask for that trace is not checked).
struct Reaches {
  const char* recording;
  const char* trace;  // the option that writes it
  const char* says;   // what the docs promise, for the message
  std::function<bool(const Traces&)> seen;
};

int CountMessages(const std::string& trace, const char* message) {
  int n = 0;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0, container = 0, id = 0;
    if (std::sscanf(line.c_str(), "%u %x %x", &frame, &container, &id) == 3 && id == Id(message)) ++n;
  }
  return n;
}

// How often the container was sent the message.
int CountMessagesTo(const std::string& trace, const char* container, const char* message) {
  int n = 0;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0, to = 0, id = 0;
    if (std::sscanf(line.c_str(), "%u %x %x", &frame, &to, &id) == 3 && to == Id(container) && id == Id(message)) ++n;
  }
  return n;
}

bool SomeModeIs(const std::string& trace, int mode) {
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0;
    int m = -1;
    if (std::sscanf(line.c_str(), "%u %d", &frame, &m) == 2 && m == mode) return true;
  }
  return false;
}

const Reaches kReaches[] = {
    {"ledge_grab.txt", "--player-trace", "the player hangs from the ledge (mode 5)",
     [](const Traces& t) { return SomeModeIs(t.player, 5); }},
    {"lever_pull.txt", "--message-trace", "the lever is pulled up",
     [](const Traces& t) { return CountMessages(t.messages, "sample_lever_up") >= 1; }},
    {"crank_turn.txt", "--message-trace", "the crank brings the shutter to the top again",
     [](const Traces& t) { return CountMessages(t.messages, "sample_shutter_up") >= 2; }},
    {"box_carry.txt", "--message-trace", "the box is used twice",
     [](const Traces& t) { return CountMessages(t.messages, "sample_box_used") >= 2; }},
    {"box_push.txt", "--message-trace", "the box leans on the wall",
     [](const Traces& t) { return CountMessages(t.messages, "sample_box_leans") >= 1; }},
    {"beam_walk.txt", "--player-trace", "the player walks the beam (mode 10)",
     [](const Traces& t) { return SomeModeIs(t.player, 10); }},
    {"box_turn.txt", "--message-trace", "the box is lifted, turned with and set down again",
     [](const Traces& t) {
       return CountMessages(t.messages, "sample_box_lifted") == 1 && CountMessages(t.messages, "sample_box_set_down") == 1;
     }},
    {"box_stack.txt", "--message-trace", "the lifted box is set on top of the fixed one",
     [](const Traces& t) {
       return CountMessagesTo(t.messages, "sample_stack_base", "sample_box_stacked") == 1;
     }},
    {"box_drop.txt", "--message-trace", "the lifted box is dropped over the rock's edge to the ground",
     [](const Traces& t) {
       return CountMessagesTo(t.messages, "sample_floor_1_1", "sample_box_lands") == 1;
     }},
    {"stick_throw.txt", "--message-trace", "the thrower's stick comes by the player",
     [](const Traces& t) { return CountMessages(t.messages, "sample_stick_reaches") == 1; }},
    {"box_lift.txt", "--message-trace", "the box is lifted and set down again",
     [](const Traces& t) {
       return CountMessages(t.messages, "sample_box_lifted") == 1 && CountMessages(t.messages, "sample_box_set_down") == 1;
     }},
    {"playthrough.txt", "--mission-trace",
     "the whole game is played, from the title to the stroll after the credits, which has begun",
     [](const Traces& t) {
       // Begun: the game world root runs it (state 7), its world loaded,
       // not only named as the mission while its world loads (state 6).
       constexpr unsigned kRootRuns = 7;
       const std::vector<brisvane_test::MissionLine> lines = brisvane_test::ReadMissionTrace(t.missions);
       return !lines.empty() && lines.back().mission == Id("sample_stroll") && lines.back().root == kRootRuns;
     }},
};

// Every file under the folder, by its path in it, with its bytes.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      out[std::filesystem::relative(entry.path(), folder).string()] = ReadFile(entry.path().string());
  }
  return out;
}

TEST(DocumentedPlays, EveryHeadlessCommandOfTheDocsRunsAsWritten) {
  const std::string dir = testing::TempDir() + "documented_plays_" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::set<std::string> writes = {"--screenshot",    "--player-trace", "--message-trace", "--npc-trace",
                                        "--mission-trace", "--sound-trace",  "--music-trace",   "--fume-trace",
                                        "--breakable-trace", "--joint-trace", "--object-trace", "--voice-trace",
                                        "--log"};
  // The player's own game, saved where the program keeps saves by default:
  // a command that names no save folder must leave it as it is.
  const std::string playerData = dir + "/player_data";
  const brisvane_test::ScopedEnv playerDataHome("XDG_DATA_HOME", playerData);
  {
    Program save({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "700", "--input",
                  kSource + "/tests/data/input/new_game_named.txt", "--save-dir", playerData + "/brisvane"});
    ASSERT_EQ(save.Wait(), 0) << save.Err();
  }
  const std::map<std::string, std::string> playersSaves = FolderContents(playerData);
  ASSERT_EQ(playersSaves.count("brisvane/save/game1.dat"), 1u);

  std::set<std::string> recordingsChecked;
  int played = 0;
  for (const Documented& doc : DocumentedCommands()) {
    // A play in a window, or one that runs until it is closed, is for a person.
    if (!Has(doc.words, "--headless") || !Has(doc.words, "--frames")) continue;
    SCOPED_TRACE(doc.where);
    std::vector<std::string> args = {"--disc", BRISVANE_SAMPLE_DISC};
    std::vector<std::string> outputs;
    std::map<std::string, std::string> written;  // option -> the file it wrote
    std::string recording;
    for (size_t i = 0; i < doc.words.size(); ++i) {
      const std::string& w = doc.words[i];
      const bool takesValue = i + 1 < doc.words.size() && doc.words[i + 1].rfind("--", 0) != 0;
      if (!takesValue) {
        args.push_back(w);
        continue;
      }
      std::string value = doc.words[++i];
      if (writes.count(w) != 0) {
        value = dir + "/" + std::filesystem::path(value).filename().string();
        outputs.push_back(value);
        written[w] = value;
      } else if (w == "--screenshot-at" || w == "--screenshot-after") {
        // FRAME:FILE, or EVENT:N:FILE.
        size_t colon = value.find(':');
        if (w == "--screenshot-after" && colon != std::string::npos) colon = value.find(':', colon + 1);
        value = value.substr(0, colon + 1) + dir + "/" + value.substr(colon + 1);
        outputs.push_back(value.substr(colon + 1));
      } else if (w == "--save-dir") {
        // Plays that name the same folder share it, as they do for a reader.
        value = dir + "/saves_" + std::filesystem::path(value).filename().string();
      } else if (w == "--input") {
        recording = std::filesystem::path(value).filename().string();
        value = kSource + "/" + value;
      }
      args.push_back(w);
      args.push_back(value);
    }
    for (const std::string& output : outputs) std::filesystem::remove(output);
    // Only the frames whose pictures are read are drawn (the game still runs
    // every frame in full): drawing every frame in software is most of the
    // plays' cost and changes nothing they write.
    Program run(args, /*quickBoot=*/false, brisvane_test::Drawing::kReadFrames, brisvane_test::Saves::kProgramDefault);
    ASSERT_EQ(run.Wait(1800s), 0) << run.Err();
    ++played;
    for (const std::string& output : outputs)
      EXPECT_TRUE(std::filesystem::exists(output) && std::filesystem::file_size(output) > 0) << output;
    for (const Reaches& r : kReaches) {
      if (recording != r.recording || written.count(r.trace) == 0) continue;
      recordingsChecked.insert(recording);
      Traces traces;
      if (written.count("--player-trace")) traces.player = ReadFile(written["--player-trace"]);
      if (written.count("--message-trace")) traces.messages = ReadFile(written["--message-trace"]);
      if (written.count("--mission-trace")) traces.missions = ReadFile(written["--mission-trace"]);
      EXPECT_TRUE(r.seen(traces)) << r.recording << ": " << r.says;
    }
  }
  EXPECT_GT(played, 20);
  EXPECT_TRUE(FolderContents(playerData) == playersSaves) << "a documented command touched the player's saves";
  EXPECT_EQ(recordingsChecked.size(), std::size(kReaches)) << "a checked recording is no longer in the docs with the trace that shows it";
  std::filesystem::remove_all(dir);
}

}  // namespace
