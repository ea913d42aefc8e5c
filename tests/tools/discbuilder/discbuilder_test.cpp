// The disc builder over small data folders: what each kind of line makes, and
// how a bad source stops the build naming its file and line.
#include "tools/discbuilder/builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "character/characterdesc.h"
#include "core/crc32.h"
#include "core/dataset.h"
#include "core/descmgr.h"
#include "core/stringfile.h"
#include "core/wiiinputdesc.h"
#include "host/moviefile.h"
#include "host/types.h"

namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives "", the same as an empty file: no characters come out of the
// stream and nothing is thrown. A file the build did not make therefore shows as a failed
// comparison in the test that reads it. Binary mode keeps the bytes as written, which the checks
// on "\r\n" and on leading tags rely on.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Gives a test its own root holding a data folder, with the disc folder's path beside it. SetUp
// makes only the data folder, so a disc folder that exists was made by a build.
class DiscBuilderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time in separate
    // processes out of each other's folders.
    mRoot = testing::TempDir() + "discbuilder_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name();
    // A run that died before TearDown may have left a folder of the same name, and its files would
    // be read as sources of this test.
    fs::remove_all(mRoot);
    fs::create_directories(mRoot + "/data");
  }
  void TearDown() override { fs::remove_all(mRoot); }

  // The path is taken from the data folder, and the folders above it are made when absent. Writing
  // a path again replaces its text, which is how a test changes disc.txt between two builds.
  void Write(const std::string& path, const std::string& text) {
    const fs::path full = mRoot + "/data/" + path;
    fs::create_directories(full.parent_path());
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before a build reads it.
    std::ofstream(full, std::ios::binary) << text;
  }
  // Builds; the fault's text, or "" when the build succeeded.
  std::string Build() {
    discbuilder::SourceFault fault;
    // Success is "" so that ASSERT_EQ(Build(), "") prints the fault's text when a build stops
    // unexpectedly.
    return discbuilder::BuildDisc(mRoot + "/data", Disc(), &fault) ? "" : fault.Text();
  }
  std::string Disc() const { return mRoot + "/disc"; }
  std::string Data() const { return mRoot + "/data"; }

  std::string mRoot;
};

TEST_F(DiscBuilderTest, EachKindMakesItsFile) {
  // After the kind comes the path on the disc, then the sources, taken from the data folder, and
  // the options written as key=value. The music and movie lines here have options and no source.
  // small.font stands on two lines because each takes a different part of it.
  Write("disc.txt",
        "# a comment\n"
        "systemcnf system.cnf settings.txt\n"
        "strings   global/scripts/wiistrus.txt en.txt   # English\n"
        "strings   global/scripts/wiistrjp.txt ja.txt\n"
        "strings   global/scripts/wiistrge.txt de.txt\n"
        "descriptors global/scripts/wii.ddf wii.xml\n"
        "copy      global/scripts/hello.ds scripts/hello.ds\n"
        "dataset   global/global.wii tex/stone.png\n"
        "sounds    sound/ambient.fev ambient.txt\n"
        "music     music/theme.wii bpm=140\n"
        "movie     fmv/intro.thp seconds=1 width=64 height=48\n"
        "dataset   global/fonts.wii small.font\n"
        "descriptors global/scripts/universe.ddf wii.xml small.font form=text\n");
  Write("small.font", "height 12\nglyphs latin1\n");
  // The sounds stand above the events that use them, since an event looks only at the sounds above
  // it. The bells event lists bell twice, which is allowed.
  Write("ambient.txt", "sound wind noise seconds=0.5 loop 3d\nsound bell tone frequency=660 seconds=0.25\n"
                       "group ambient\nevent wind sounds=wind loop 3d\nevent bells sounds=bell,bell volume=0.5\n");
  Write("settings.txt", "region = SLUS\ntitle = 21234\nvideo = PAL\n");
  Write("en.txt", "# texts\nmenu_title = Brisvane\nempty =\n");
  Write("ja.txt", "menu_title = ブリスベイン\n");
  Write("de.txt", "menu_back = Zurück\nmenu_quit = Spaß ist größer\n");
  Write("wii.xml", "<descriptors>\n<WiiInput name=\"wiiinput\">\n<misc emitter_distance=\"0.25\"/>\n</WiiInput>\n</descriptors>\n");
  Write("scripts/hello.ds", "function hello()\n  return 42\nend\n");
  fs::create_directories(Data() + "/tex");
  // SetUp emptied the root, so the copy meets no file of that name; copy_file would throw if it
  // did.
  fs::copy_file(BRISVANE_SAMPLE_DATA "/textures/stone.png", Data() + "/tex/stone.png");

  ASSERT_EQ(Build(), "");
  // The region and the title are joined into the boot name: SLUS and 21234 give SLUS_212.34.
  EXPECT_NE(ReadFile(Disc() + "/system.cnf").find("SLUS_212.34"), std::string::npos);
  // A key and its text take a line each, ended by "\r\n". The comment line of en.txt is dropped,
  // and a key with no text gets a single space for its text line.
  EXPECT_EQ(ReadFile(Disc() + "/global/scripts/wiistrus.txt"), "menu_title\r\nBrisvane\r\nempty\r\n \r\n");
  // FF FE is the byte order mark of little-endian UTF-16. The size is asserted first so that a
  // file that was not made stops the test at that point.
  const std::string japanese = ReadFile(Disc() + "/global/scripts/wiistrjp.txt");
  ASSERT_GE(japanese.size(), 2u);
  EXPECT_EQ(japanese.substr(0, 2), "\xFF\xFE") << "a text beyond Latin-1 makes the file UTF-16";
  // The source holds ü as the two UTF-8 bytes C3 BC, and the disc holds it as the one byte FC. The
  // literals are split after FC and after the second DF because a \x escape takes in every
  // hexadecimal digit that follows: without the split, the c of "ck" and the e of "er" would
  // become part of the number.
  EXPECT_EQ(ReadFile(Disc() + "/global/scripts/wiistrge.txt"),
            "menu_back\r\nZur\xFC""ck\r\nmenu_quit\r\nSpa\xDF ist gr\xF6\xDF""er\r\n")
      << "a language within Latin-1 is written 8-bit in Latin-1, the fonts' code page";
  EXPECT_EQ(ReadFile(Disc() + "/global/scripts/hello.ds"), "function hello()\n  return 42\nend\n");
  // Only the four-byte tag at the start is compared, here and for the sound and music files; what
  // follows it is not looked at.
  EXPECT_EQ(ReadFile(Disc() + "/global/global.wii").substr(0, 4), "vaps");

  EXPECT_EQ(ReadFile(Disc() + "/sound/ambient.fev").substr(0, 4), "BVEP");
  EXPECT_EQ(ReadFile(Disc() + "/music/theme.wii").substr(0, 4), "OggS");
  const std::string movie = ReadFile(Disc() + "/fmv/intro.thp");
  host::MovieInfo info;
  std::string why;
  ASSERT_TRUE(host::Movie_ParseHeader(movie.data(), movie.size(), movie.size(), &info, &why)) << why;
  // The line asked for one second, which comes to 30 frames.
  EXPECT_EQ(info.frameCount, 30u);
  EXPECT_EQ(info.width, 64u);

  // A font gives its texture to the dataset and its descriptor to the text
  // that follows the other sources'.
  EXPECT_EQ(ReadFile(Disc() + "/global/fonts.wii").substr(0, 4), "vaps");
  const std::string universe = ReadFile(Disc() + "/global/scripts/universe.ddf");
  // "<descriptors>" is 13 characters and its line end one more, so 14 places <WiiInput directly
  // after the opening line. The check also fails when both texts are absent: npos + 14 wraps round
  // to 13, which is not npos.
  EXPECT_EQ(universe.find("<WiiInput"), universe.find("<descriptors>") + 14);
  EXPECT_NE(universe.find("<font name=\"small\" texture=\"small_tex\""), std::string::npos) << universe;

  // The binary descriptors read back into the same record.
  const std::string ddf = ReadFile(Disc() + "/global/scripts/wii.ddf");
  // DescMgr is called through its class, so what it holds is shared by the tests of a process. The
  // flush comes before the load so that the lookup is answered from this file.
  DescMgr::Flush(0);
  ASSERT_EQ(DescMgr::LoadFile(ddf.data(), static_cast<int>(ddf.size()), "wii.ddf"), 1);
  const auto* tuning = static_cast<const WiiInputDesc*>(DescMgr::FindName("wiiinput", static_cast<int>(kWiiInputDescTypeId)));
  ASSERT_NE(tuning, nullptr);
  EXPECT_EQ(tuning->emitter_distance.get(), 0.25f);
}

// A picture is keyed by its file name's CRC-32, or by the id its line gives
// it (the game knows some pictures only by id), in a dataset and in a texture
// stream alike.
TEST_F(DiscBuilderTest, APictureIsKeyedByItsFileNameOrByTheIdItsLineGivesIt) {
  // Gives the four bytes of a key as they stand in the file, highest first: 0x5E980688 becomes 5E
  // 98 06 88. Searching the whole file for them spares the test from knowing where either kind of
  // file keeps its keys.
  const auto bigEndian = [](u32 v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  fs::create_directories(Data() + "/tex");
  // Both names get the same picture, so the two entries can be told apart by their keys and not by
  // their texels.
  fs::copy_file(BRISVANE_SAMPLE_DATA "/textures/stone.png", Data() + "/tex/a.png");
  fs::copy_file(BRISVANE_SAMPLE_DATA "/textures/stone.png", Data() + "/tex/b.png");
  for (const char* kind : {"dataset", "texturestream"}) {
    SCOPED_TRACE(kind);
    Write("disc.txt", std::string(kind) + " out.wii tex/a.png tex/b.png id=b.png:5e980688\n");
    ASSERT_EQ(Build(), "");
    const std::string file = ReadFile(Disc() + "/out.wii");
    // The key is made from a.png without its folder tex/, and the id= option names its picture in
    // the same short way.
    EXPECT_NE(file.find(bigEndian(Halvoran::Crc32("a.png").Value())), std::string::npos);
    EXPECT_NE(file.find(bigEndian(0x5E980688)), std::string::npos);
    // The id replaces the key made from the name; it is not added beside it.
    EXPECT_EQ(file.find(bigEndian(Halvoran::Crc32("b.png").Value())), std::string::npos);
  }
}

// A character's descriptors go beside its dataset, or where its line's
// descriptors= option says.
TEST_F(DiscBuilderTest, ACharacterMakesItsDatasetAndItsDescriptorsBesideOrWhereTheLineSays) {
  // The first line gives no place for the descriptors, so they take the dataset's path with .ddf
  // in place of .wii. The second line puts them in another folder under another name.
  const struct {
    const char* line;
    const char* dataset;
    const char* descriptors;
  } cases[] = {
      {"character characters/hero.wii rigs/hero.rig\n", "/characters/hero.wii", "/characters/hero.ddf"},
      {"character global/a_plyr.wii rigs/hero.rig descriptors=global/scripts/char.ddf\n", "/global/a_plyr.wii",
       "/global/scripts/char.ddf"},
  };
  // The sample rig is copied in because a line may name only sources inside the data folder.
  Write("rigs/hero.rig", ReadFile(BRISVANE_SAMPLE_DATA "/character/hero.rig"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Write("disc.txt", c.line);
    ASSERT_EQ(Build(), "");
    EXPECT_EQ(ReadFile(Disc() + c.dataset).substr(0, 4), "vaps");
    const std::string ddf = ReadFile(Disc() + c.descriptors);
    DescMgr::Flush(0);
    ASSERT_EQ(DescMgr::LoadFile(ddf.data(), static_cast<int>(ddf.size()), "hero.ddf"), 1);
    const auto* hero =
        static_cast<const CharacterDesc*>(DescMgr::FindName("hero", static_cast<int>(kCharacterDescTypeId)));
    ASSERT_NE(hero, nullptr);
    // Its animation table is the one written with it.
    EXPECT_EQ(hero->defaultAnimTable.get(), Halvoran::Crc32("hero_anims").Value());
    // Flushed while ddf is still in scope, so that the next case, which loads the same name, does
    // not meet the hero of this one.
    DescMgr::Flush(0);
  }
}

TEST_F(DiscBuilderTest, ABadSourceStopsTheBuildNamingItsFileAndLine) {
  struct Case {
    const char* what;
    // Path to text, written afresh for each case. An empty a.png or a.txt is enough where the
    // fault lies in the line itself: the id and key faults are expected although an empty a.png
    // could not be decoded.
    std::map<std::string, std::string> files;
    std::string fault;  // the fault's text after the data folder's path
  };
  const Case cases[] = {
      {"unknown kind", {{"disc.txt", "\nfrobnicate a.txt b.txt\n"}}, "/disc.txt:2: no kind of file is called 'frobnicate'"},
      {"no disc path", {{"disc.txt", "copy\n"}}, "/disc.txt:1: 'copy' names no file of the disc"},
      {"disc path leaves the disc", {{"disc.txt", "copy ../x a.txt\n"}}, "/disc.txt:1: the disc path '../x' leaves the disc"},
      {"source leaves the data", {{"disc.txt", "copy x /etc/passwd\n"}}, "/disc.txt:1: the source '/etc/passwd' leaves the data folder"},
      {"missing source", {{"disc.txt", "copy x nothere.txt\n"}}, "/disc.txt:1: the source 'nothere.txt' cannot be read"},
      {"too many sources", {{"disc.txt", "copy x a.txt a.txt\n"}, {"a.txt", ""}}, "/disc.txt:1: 'copy' takes 1 source(s), not 2"},
      {"unknown option", {{"disc.txt", "copy x a.txt size=3\n"}, {"a.txt", ""}}, "/disc.txt:1: 'copy' has no option 'size'"},
      {"made twice", {{"disc.txt", "copy x a.txt\ncopy x a.txt\n"}, {"a.txt", ""}}, "/disc.txt:2: 'x' is made twice"},
      {"string without =", {{"disc.txt", "strings s.txt en.txt\n"}, {"en.txt", "a = b\n\nno equals here\n"}}, "/en.txt:3: a line without '='"},
      {"string key twice", {{"disc.txt", "strings s.txt en.txt\n"}, {"en.txt", "a = b\na = c\n"}}, "/en.txt:2: the key 'a' is given twice"},
      {"string not UTF-8", {{"disc.txt", "strings s.txt en.txt\n"}, {"en.txt", "a = caf\xE9\n"}}, "/en.txt:1: the text is not UTF-8"},
      {"bad region", {{"disc.txt", "systemcnf s c.txt\n"}, {"c.txt", "region = US\n"}}, "/c.txt:1: the region is four letters, as SLUS"},
      {"setting missing", {{"disc.txt", "systemcnf s c.txt\n"}, {"c.txt", "region = SLUS\nvideo = PAL\n"}}, "/c.txt: the setting 'title' is missing"},
      {"unknown descriptor type", {{"disc.txt", "descriptors d.ddf d.xml\n"}, {"d.xml", "<descriptors>\n<nosuchtype name=\"x\"/>\n</descriptors>\n"}}, "/d.xml: "},
      {"dataset of other files", {{"disc.txt", "dataset d.wii a.txt\n"}, {"a.txt", ""}}, "/disc.txt:1: a dataset is made of .png pictures, .mesh descriptions, .font fonts and .rig rigs, not 'a.txt'"},
      {"rig of a bone of no type", {{"disc.txt", "dataset d.wii r.rig\n"}, {"r.rig", "skeleton \"s\"\n  bone \"nosuchbone\" root\nend\n"}}, "/r.rig: line 2: 'nosuchbone' is not a bone type name"},
      {"sound statement", {{"disc.txt", "sounds s.fev a.txt\n"}, {"a.txt", "group g\nbeep x\n"}}, "/a.txt:2: no statement is called 'beep'"},
      {"event before a group", {{"disc.txt", "sounds s.fev a.txt\n"}, {"a.txt", "sound s tone\nevent e sounds=s\n"}}, "/a.txt:2: an event before any group"},
      {"event of no sound", {{"disc.txt", "sounds s.fev a.txt\n"}, {"a.txt", "group g\nevent e sounds=s\n"}}, "/a.txt:2: no sound 's' above the event"},
      {"sound of no kind", {{"disc.txt", "sounds s.fev a.txt\n"}, {"a.txt", "sound s chirp\n"}}, "/a.txt:1: a sound is made as noise, tone or tune, not 'chirp'"},
      {"movie size", {{"disc.txt", "movie m.thp width=100\n"}}, "/disc.txt:1: a movie lasts 1 to 30 seconds"},
      {"id of no picture", {{"disc.txt", "dataset d.wii id=a.png:12\n"}}, "/disc.txt:1: the id 'a.png:12' names no picture of the line"},
      {"id not hexadecimal", {{"disc.txt", "texturestream d.wii a.png id=a.png:12G4\n"}, {"a.png", ""}},
       "/disc.txt:1: an id is given as id=FILE:XXXXXXXX (up to eight hexadecimal digits), not 'id=a.png:12G4'"},
      {"id too long", {{"disc.txt", "texturestream d.wii a.png id=a.png:123456789\n"}, {"a.png", ""}},
       "/disc.txt:1: an id is given as"},
      {"id given twice", {{"disc.txt", "dataset d.wii a.png id=a.png:1 id=a.png:2\n"}, {"a.png", ""}},
       "/disc.txt:1: the picture a.png is given an id twice"},
      {"two pictures of one key", {{"disc.txt", "dataset d.wii a.png b.png id=a.png:7 id=b.png:7\n"}, {"a.png", ""}, {"b.png", ""}},
       "/disc.txt:1: the pictures a.png and b.png have the same key"},
      {"texture stream of other files", {{"disc.txt", "texturestream d.wii a.txt\n"}, {"a.txt", ""}},
       "/disc.txt:1: a texture stream is made of .png pictures, not 'a.txt'"},
      {"font of no glyphs", {{"disc.txt", "dataset d.wii f.font\n"}, {"f.font", "height 12\nglyphs kanji\n"}}, "/f.font:2: the glyphs are latin1, greek, buttons or kana, not 'kanji'"},
      {"font too small", {{"disc.txt", "descriptors d.ddf f.font\n"}, {"f.font", "height 2\n"}}, "/f.font:1: the height is 6 to 64 pixels"},
      {"mesh that does not read", {{"disc.txt", "dataset d.wii m.mesh\n"}, {"m.mesh", "vertex 0 0\n"}}, "/m.mesh: "},
      {"city mesh missing",
       {{"disc.txt", "city c/x city/x.txt\n"},
        {"city/x.txt", "city c/x\ngrid 1 1 10\ncell 0 0\n  mesh m shapes/m.mesh\n"}},
       "/city/x.txt:4: " + Data() + "/city/shapes/m.mesh: cannot be read"},
      {"city picture outside the data",
       {{"disc.txt", "city c/x city/x.txt\n"},
        {"city/x.txt", "city c/x\ngrid 1 1 10\ncell 0 0\n  texture t.png ../../t.png\n"}},
       "/city/x.txt:4: the file '../../t.png' leaves the data folder"},
      {"character of no rig", {{"disc.txt", "character c.wii c.txt\n"}, {"c.txt", ""}}, "/disc.txt:1: a character is made from a .rig text, not 'c.txt'"},
      {"rig that does not read", {{"disc.txt", "character c.wii c.rig\n"}, {"c.rig", "skeleton \"c\"\n  bone \"b\n"}}, "/c.rig:2: "},
      {"rig of another skeleton", {{"disc.txt", "character c.wii c.rig\n"}, {"c.rig", "skeleton \"d\"\n  bone \"pelvis\" root pos 0 0 0\nend\n"}}, "/c.rig: the rig has no skeleton \"c\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files of the case before would otherwise still be there, and could supply a source that this
    // case needs to be missing. Write makes the folder again.
    fs::remove_all(Data());
    for (const auto& [path, text] : c.files) Write(path, text);
    const std::string fault = Build();
    // rfind from position 0 finds the expected text only at the very start, so this compares
    // beginnings. A build that succeeds returns "", which does not match and fails the case.
    EXPECT_EQ(fault.rfind(Data() + c.fault, 0), 0u) << fault;
    // Every case must fail and none starts with a disc, so a folder found here was left by a
    // failed build.
    EXPECT_FALSE(fs::exists(Disc()));
  }
}

TEST_F(DiscBuilderTest, AFailedBuildLeavesTheLastGoodDisc) {
  Write("disc.txt", "copy a.txt a.txt\n");
  Write("a.txt", "first");
  ASSERT_EQ(Build(), "");
  // The first line is still good and only the second fails, so the build has something it could
  // have written before it meets the fault.
  Write("disc.txt", "copy a.txt a.txt\ncopy b.txt missing.txt\n");
  EXPECT_NE(Build(), "");
  EXPECT_EQ(ReadFile(Disc() + "/a.txt"), "first");
  EXPECT_FALSE(fs::exists(Disc() + "/b.txt"));
  // Looks at the folders beside the disc, not inside it: ".new-" in a name there marks a disc that
  // was still being made.
  for (const auto& entry : fs::directory_iterator(mRoot)) {
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << "no half-made disc is left";
  }
}

}  // namespace
