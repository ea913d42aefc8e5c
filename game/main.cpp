// The brisvane program: reads the options that the platform layers and the run
// loop take, then boots the game.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "game/boot_all.h"
#include "game/componentfactories.h"
#include "game/drawnframes.h"
#include "game/messagetrace.h"
#include "game/musictrace.h"
#include "game/missiontrace.h"
#include "game/soundtrace.h"
#include "game/tracefile.h"
#include "game/breakabletrace.h"
#include "game/jointtrace.h"
#include "game/fumetrace.h"
#include "game/npctrace.h"
#include "game/voicetrace.h"
#include "game/objecttrace.h"
#include "game/framepictures.h"
#include "game/playertrace.h"
#include "game/sceneunittest.h"
#include "game/statehash.h"
#include "game/utgame.h"
#include "host/audio/audiooutput.h"
#include "host/cmdline/commandline.h"
#include "host/dvd.h"
#include "host/gx/video.h"
#include "host/input/pad.h"
#include "host/input/sdlpad.h"
#include "host/nand.h"
#include "host/os.h"
#include "host/osreset.h"
#include "host/removeatend.h"
#include "host/sc.h"
#include "host/vi.h"

namespace {

struct Options {
  bool headless = false;
  u32 frames = 0;       // 0: until the program is ended
  double fixedDt = 0.0; // 0: the frame time follows the clock
  std::string log;
  std::string input;     // a recorded input file; empty: the devices
  std::string disc = BRISVANE_DEFAULT_DISC;
  std::string saveDir;  // empty: the player's own folder, or a headless run's own (HeadlessSaveDir)
  std::string screenshot;  // where the picture on display goes when the run ends
  std::string playerTrace;  // where player 1's mode, state and position go, a line a frame
  std::string musicTrace;  // where the music bars' judgements go, a line each
  std::string messageTrace;  // where the containers' messages go, a line each
  std::string fumeTrace;     // where the seeker fumes' states, places and targets go, a line a frame each
  std::string breakableTrace;  // where the breakables' states and their pieces' places go, a line a frame each
  std::string jointTrace;      // where the chain links' and hinged objects' places go, a line a frame each
  std::string npcTrace;      // where the NPCs' lists, states and positions go, a line a frame each
  std::string voiceTrace;    // where every voice line that starts goes, with where it was said
  std::string objectTrace;   // where the containers made and let go go, a line each
  std::string missionTrace;  // where the world root's and the missions' states go, a line a change
  std::string soundTrace;    // where the sound groups' volumes go, a line a frame
  std::vector<std::string> screenshotsAt;  // "FRAME:FILE": the picture on display after that frame
  std::vector<std::string> screenshotsAfter;  // "EVENT:N:FILE": the picture N frames after EVENT's
  std::string window;      // "WxH"; empty: the frame buffer's size
  std::string language;    // the console's language; empty: the locale's
  bool fullscreen = false;
  bool noSound = false;
  bool quickBoot = false;
  bool verbose = false;  // the developer's details on standard error too
  bool listComponentTypes = false;
  bool drawReadFrames = false;  // draw only the frames whose picture is read, and a few before each
  u32 stateHashEvery = 0;  // 0: no digests of the state
  u32 driveKilobytesPerSecond = 0;  // 0: the disc reads as fast as the files do
};

// A window size "WxH": the picture gets the largest whole scale of 640x480
// that the window holds.
bool ParseWindowSize(const std::string& text, gx::VideoSettings* video) {
  unsigned w = 0, h = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &end) != 2 || w < 64 || h < 48 || w > 16384 || h > 16384)
    return false;
  video->windowWidth = w;
  video->windowHeight = h;
  video->scale = 0;
  return true;
}

// A headless run is a replay or a check, never the player's own game: with no
// --save-dir it keeps its flash memory in a new folder under the temporary
// directory, removed when the program ends, so that it neither reads nor
// writes the player's saved games. A reset runs the program again in the same
// process, which takes up the same folder (it is named in the environment),
// as the console's flash memory outlives a reset.
constexpr const char* kHeadlessSaveDirVariable = "BRISVANE_HEADLESS_SAVE_DIR";
std::string gHeadlessSaveDir;

void RemoveHeadlessSaveDir() {
  if (gHeadlessSaveDir.empty()) return;
  host::NANDUnmount();
  std::error_code error;
  std::filesystem::remove_all(gHeadlessSaveDir, error);
}

// The folder, or empty (with the reason in the log) when none can be made.
// Two things remove it. A normal end removes it at exit, once the flash
// memory's requests are done, so it is gone by the time the program's status
// is known. A fatal end (a panic's abort, a failed allocation, a second
// SIGINT, a kill) runs no exit handlers, and a signal handler could not
// safely walk and remove a folder tree: a watcher process started with the
// folder removes it once the program has gone, however it went. It is forked,
// so this runs before any thread starts.
std::string HeadlessSaveDir() {
  const char* kept = std::getenv(kHeadlessSaveDirVariable);
  if (host::IsRerun() && kept != nullptr && kept[0] != '\0') {
    gHeadlessSaveDir = kept;  // the first run's watcher watches it still
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/brisvane-saves-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      OSReport("brisvane: no folder for a headless run's saves can be made in %s (--save-dir names one)\n",
               pattern.c_str());
      return "";
    }
    gHeadlessSaveDir = pattern;
    setenv(kHeadlessSaveDirVariable, gHeadlessSaveDir.c_str(), 1);
    host::RemoveFolderAtProcessEnd(gHeadlessSaveDir.c_str());
  }
  std::atexit(RemoveHeadlessSaveDir);
  OSReportDetail("brisvane: a headless run keeps its saves in %s, removed at its end (--save-dir keeps them)\n",
                 gHeadlessSaveDir.c_str());
  return gHeadlessSaveDir;
}

}  // namespace

int main(int argc, char** argv) {
  // The buttons come first: a reset or power-off pressed while the options are
  // read, the log opens or the disc folder is scanned waits for the run loop's
  // first pass instead of ending the program.
  host::SetProgramArguments(argv);
  OSSetPowerCallback(PowerCallback);
  OSSetResetCallback(ResetCallback);

  host::CommandLine cli{"Brisvane, a third-person action-adventure game.", "brisvane"};
  cli.SetVersionFlag("--version", "brisvane " BRISVANE_VERSION);
  Options options;
  cli.AddFlag("--headless", options.headless, "Run without a window or a sound device");
  cli.AddFlag("--verbose", options.verbose,
              "Show the developer's details (what registered, heap set-up, statistics at exit) on standard error "
              "too; a log file always has them");
  cli.AddOption("--frames", options.frames, "Run N frames, then end the program")
      .TypeName("N")
      .Decimal()
      .Range(1u, 0xFFFFFFFFu);
  cli.AddOption("--fixed-dt", options.fixedDt,
                "Advance the clock by S seconds each frame instead of following real time")
      .TypeName("S")
      .Finite()
      .Range(0.000001, 1.0);
  cli.AddOption("--disc", options.disc, "Play the disc whose files are in the folder DIR")
      .TypeName("DIR")
      .CaptureDefault();
  cli.AddOption("--save-dir", options.saveDir,
                "Keep the console's flash memory (the saved games) in the folder DIR (default: brisvane in "
                "$XDG_DATA_HOME, else ~/.local/share; with --headless, a new folder of the run's own, removed at "
                "its end)")
      .TypeName("DIR");
  cli.AddOption("--log", options.log, "Write the log to FILE instead of standard error").TypeName("FILE");
  cli.AddOption("--input", options.input, "Play the remotes from the recorded input FILE, one line a frame")
      .TypeName("FILE");
  cli.AddOption("--screenshot", options.screenshot, "When the run ends, write the picture on display to FILE as PNG")
      .TypeName("FILE");
  cli.AddOption("--state-hash", options.stateHashEvery,
                "Every N frames, print a digest of the game's containers and of the picture on display")
      .TypeName("N")
      .Decimal()
      .Range(1u, 0xFFFFFFFFu);
  cli.AddOption("--drive-speed", options.driveKilobytesPerSecond,
                "Read the disc no faster than N kilobytes a second, as a slow drive would")
      .TypeName("N")
      .Decimal()
      .Range(1u, 4000000u);
  cli.AddFlag("--draw-read-frames", options.drawReadFrames,
              "Draw only the frames whose picture is read (--screenshot-at, --screenshot-after, --state-hash, "
              "--screenshot with --frames) and a few before each; the game still runs every frame")
      .Needs("--headless");
  cli.AddOption("--screenshot-at", options.screenshotsAt,
                "After frame N, write the picture on display to FILE as PNG (repeatable)")
      .TypeName("N:FILE")
      .Check([](const std::string& text) -> std::string {
        const size_t colon = text.find(':');
        const bool good = colon != std::string::npos && colon > 0 && colon + 1 < text.size() &&
                          text.find_first_not_of("0123456789") == colon && std::strtoul(text.c_str(), nullptr, 10) > 0;
        return good ? "" : "wants FRAME:FILE, not " + text;
      });
  cli.AddOption("--screenshot-after", options.screenshotsAfter,
                "N frames after the frame in which EVENT is first seen (state=S or state=S.STEP: the game world root "
                "in state S, at that step; checkpoint=C: the running mission at checkpoint C; message=NAME: a "
                "container sent the message NAME), write the picture on display to FILE as PNG (repeatable)")
      .TypeName("EVENT:N:FILE")
      .Check(FramePictures_CheckAfter);
  cli.AddOption("--player-trace", options.playerTrace,
                "Write player 1's mode, state and position to FILE, one line a frame (and one for player 2)")
      .TypeName("FILE");
  cli.AddOption("--message-trace", options.messageTrace,
                "Write every message a container is sent to FILE, one line each")
      .TypeName("FILE");
  cli.AddOption("--music-trace", options.musicTrace,
                "Write every judgement of a music bar (missed, good, perfect, a hold begun) to FILE, one line each")
      .TypeName("FILE");
  cli.AddOption("--fume-trace", options.fumeTrace,
                "Write each seeker fume's state flags, holders, age, position and the container it homes on to FILE, "
                "one line a frame each")
      .TypeName("FILE");
  cli.AddOption("--breakable-trace", options.breakableTrace,
                "Write each breakable object's state flags and its pieces' ids and positions to FILE, one line a frame "
                "each")
      .TypeName("FILE");
  cli.AddOption("--joint-trace", options.jointTrace,
                "Write each chain link's and hinged object's joint state, position and x axis to FILE, one line a "
                "frame each")
      .TypeName("FILE");
  cli.AddOption("--npc-trace", options.npcTrace,
                "Write each NPC's list, state, position, goal, plan step, AI-map sector and what its right hand holds "
                "to FILE, one line a frame each")
      .TypeName("FILE");
  cli.AddOption("--voice-trace", options.voiceTrace,
                "Write every voice line that starts (an NPC's, the player's, an object's) to FILE: the frame, where its "
                "speaker stands, its sound and its subtitle, one line each")
      .TypeName("FILE");
  cli.AddOption("--object-trace", options.objectTrace,
                "Write each container that comes into the world or leaves it to FILE, one line each")
      .TypeName("FILE");
  cli.AddOption("--mission-trace", options.missionTrace,
                "Write the game's and the mission's states to FILE, one line each time they change")
      .TypeName("FILE");
  cli.AddOption("--sound-trace", options.soundTrace,
                "Write the music's and the sound effects' volumes, as set and as played, to FILE, one line a frame")
      .TypeName("FILE");
  cli.AddOption("--language", options.language,
                "Set the console's language: ja, en, de, fr, es, it or nl (default: the locale's)")
      .TypeName("L")
      .Check([](const std::string& text) -> std::string {
        if (host::ConsoleLanguageOf(text.c_str()) >= 0) return "";
        return "wants a language such as en, de, fr, es or it, not " + text;
      });
  const host::CommandLine::Option window =
      cli.AddOption("--window", options.window, "Open a window of W by H pixels")
          .TypeName("WxH")
          .Check([](const std::string& text) -> std::string {
            gx::VideoSettings unused;
            if (ParseWindowSize(text, &unused)) return "";
            return "wants a size such as 1280x960 (64x48 to 16384x16384), not " + text;
          });
  cli.AddFlag("--fullscreen", options.fullscreen, "Cover the whole screen").Excludes(window);
  cli.AddFlag("--no-sound", options.noSound, "Play no sound (the sound still runs, on the null device)");
  cli.AddFlag("--quick-boot", options.quickBoot,
              "Pass over the warnings, the logos, the boot movies and the title's fades: straight to the title");
  cli.AddFlag("--list-component-types", options.listComponentTypes,
              "Print the component types the program can create from data (their factories), then end");
  if (const auto status = cli.Parse(argc, argv)) return *status;
  if (options.listComponentTypes) return Game_PrintComponentFactories();
  // After a reset the run goes on for the frames it has left.
  options.frames = Brontavel_FrameLimitAfterReset(options.frames);

  host::SetVerboseReports(options.verbose);
  // A recorded play without a window is a replay: it steps by the frame time
  // the recordings are made and checked with, 0.0166667 s (a sixtieth of a
  // second to seven places), whatever the machine's speed, so that it plays
  // the same every time (--fixed-dt chooses another step). Exactly 1/60 s
  // falls behind that step by about 33 ns a frame: over a few
  // thousand frames a timed moment (a guard's round) lands a frame later and
  // a recording timed to it misses it.
  constexpr double kRecordedPlayStep = 0.0166667;
  if (options.headless && !options.input.empty() && options.fixedDt == 0.0) options.fixedDt = kRecordedPlayStep;
  gx::VideoSettings video;
  if (!options.window.empty()) ParseWindowSize(options.window, &video);
  if (options.fullscreen) {
    video.fullscreen = true;
    video.scale = 0;
  }
  gx::Video_Configure(video);

  if (!options.log.empty() && !host::SetLogFile(options.log.c_str(), host::IsRerun())) {
    std::fprintf(stderr, "brisvane: cannot open the log file %s\n", options.log.c_str());
    return 1;
  }
  if (!options.language.empty()) {
    host::SetConsoleLanguage(host::ConsoleLanguageOf(options.language.c_str()));
  }
  // Before the controllers and the disc start their threads: see HeadlessSaveDir.
  if (options.saveDir.empty() && options.headless) {
    options.saveDir = HeadlessSaveDir();
    if (options.saveDir.empty()) {
      std::fprintf(stderr, "brisvane: a headless run's save folder cannot be made (the log says why)\n");
      return 1;
    }
  }
  host::SetHeadless(options.headless);
  host::SdlPad_Install();
  UTGame::SetQuickBoot(options.quickBoot);
  if (options.noSound) host::audio::SetOutput(host::audio::Output::Null, "--no-sound");
  // Fixed frame times: unheard sound plays by the frame too, so a stream that
  // runs dry (a disc taken out) does so at the same frame in every run.
  if (options.fixedDt > 0) host::audio::SetNullStep(options.fixedDt);
  if (!options.input.empty() && !host::Pad_UseRecordedFile(options.input.c_str())) {
    std::fprintf(stderr, "brisvane: cannot use the input file %s (the log says why)\n", options.input.c_str());
    return 1;
  }
  if (!options.playerTrace.empty() && !PlayerTrace_Open(options.playerTrace.c_str())) {
    std::fprintf(stderr, "brisvane: cannot write the player trace %s\n", options.playerTrace.c_str());
    return 1;
  }
  if (!options.messageTrace.empty() && !MessageTrace_Open(options.messageTrace.c_str())) {
    std::fprintf(stderr, "brisvane: cannot write the message trace %s\n", options.messageTrace.c_str());
    return 1;
  }
  if (!options.musicTrace.empty() && !MusicTrace_Open(options.musicTrace.c_str())) {
    std::fprintf(stderr, "brisvane: cannot write the music trace %s\n", options.musicTrace.c_str());
    return 1;
  }
  if (!options.fumeTrace.empty() && !FumeTrace_Open(options.fumeTrace.c_str())) {
    std::fprintf(stderr, "brisvane: cannot write the fume trace %s\n", options.fumeTrace.c_str());
    return 1;
  }
  if (!options.breakableTrace.empty() && !BreakableTrace_Open(options.breakableTrace.c_str())) {
    std::fprintf(stderr, "brisvane: cannot write the breakable trace %s\n", options.breakableTrace.c_str());
    return 1;
  }
  if (!options.jointTrace.empty() && !JointTrace_Open(options.jointTrace.c_str())) {
    std::fprintf(stderr, "brisvane: cannot write the joint trace %s\n", options.jointTrace.c_str());
    return 1;
  }
  if (!options.npcTrace.empty() && !NpcTrace_Open(options.npcTrace.c_str())) {
    std::fprintf(stderr, "brisvane: cannot write the NPC trace %s\n", options.npcTrace.c_str());
    return 1;
  }
  if (!options.voiceTrace.empty() && !VoiceTrace_Open(options.voiceTrace.c_str())) {
    std::fprintf(stderr, "brisvane: cannot write the voice trace %s\n", options.voiceTrace.c_str());
    return 1;
  }
  if (!options.objectTrace.empty() && !ObjectTrace_Open(options.objectTrace.c_str())) {
    std::fprintf(stderr, "brisvane: cannot write the object trace %s\n", options.objectTrace.c_str());
    return 1;
  }
  if (!options.missionTrace.empty() && !MissionTrace_Open(options.missionTrace.c_str())) {
    std::fprintf(stderr, "brisvane: cannot write the mission trace %s\n", options.missionTrace.c_str());
    return 1;
  }
  if (!options.soundTrace.empty() && !SoundTrace_Open(options.soundTrace.c_str())) {
    std::fprintf(stderr, "brisvane: cannot write the sound trace %s\n", options.soundTrace.c_str());
    return 1;
  }
  for (const std::string& shot : options.screenshotsAt) {
    if (!FramePictures_Add(shot.c_str())) {
      std::fprintf(stderr, "brisvane: --screenshot-at wants FRAME:FILE, not %s\n", shot.c_str());
      return 1;
    }
  }
  for (const std::string& shot : options.screenshotsAfter) {
    if (!FramePictures_AddAfter(shot.c_str())) {
      std::fprintf(stderr, "brisvane: --screenshot-after %s\n", FramePictures_CheckAfter(shot).c_str());
      return 1;
    }
  }
  if (options.drawReadFrames) {
    DrawnFrames_Enable();
    DrawnFrames_ReadEvery(options.stateHashEvery);
    for (const std::string& shot : options.screenshotsAt) DrawnFrames_Read(std::stoul(shot));
    if (!options.screenshot.empty()) DrawnFrames_Read(options.frames);
  }
  Brontavel_SetFrameLimit(options.frames);
  Brontavel_SetFixedStep(options.fixedDt);
  Game_PrintStateHashes(options.stateHashEvery);
  OSReport("brisvane %s: starting%s\n", BRISVANE_VERSION, options.headless ? " headless" : "");
  // The game root job runs the game world root; the developer list, which
  // offers the scene root, comes up when a disc has no world to show.
  OSReportDetail("brisvane: game world root \"%s\" registered\n", gtheUTGame.Name());
  OSReportDetail("brisvane: developer root \"%s\" registered\n", gSceneUnittest.Name());
  host::DVDSetThrottle(options.driveKilobytesPerSecond * 1000u);
  if (!host::DVDInsertDisc(options.disc.c_str())) {
    OSReport("brisvane: no disc in the drive: the game asks for one (--disc names the folder of a disc)\n");
  }

  if (options.saveDir.empty()) options.saveDir = host::NANDDefaultRoot();
  if (options.saveDir.empty() || !host::NANDSetRoot(options.saveDir.c_str())) {
    std::fprintf(stderr, "brisvane: the save folder %s cannot be used (the log says why)\n", options.saveDir.c_str());
    return 1;
  }

  // A run of fixed frame times is repeatable: so are its saves, each request
  // of flash memory done as it is made instead of on the I/O thread.
  if (options.fixedDt > 0) host::NANDSetSynchronous(true);

  int status = Brontavel_Main();
  std::printf("brisvane: %u frames\n", Brontavel_FramesRun());
  // A file the run was asked to write that did not get written is a failure.
  if (!options.screenshot.empty() && !host::SaveShownFrame(options.screenshot.c_str())) status = 1;
  if (!FramePictures_AllWritten()) status = 1;
  Brontavel_DestroySingletons();
  // The render thread ends here, with the OpenGL libraries all still there.
  gx::Video_StopRenderThread();
  // A trace that lost a write, here or before a reset, fails the run.
  if (!Traces_CloseAll() || Traces_LostBeforeReset()) status = 1;
  if (!host::CloseLogFile()) {
    std::fprintf(stderr, "brisvane: the log file %s could not be written in full\n", options.log.c_str());
    status = 1;
  }
  return status;
}
