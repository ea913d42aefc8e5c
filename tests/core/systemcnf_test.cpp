/*
 * Checks how the text of a system.cnf file becomes a title number, region, title id and video
 * mode. SystemCnf_Init must run first: it sets the defaults, slps, 99999 and ntsc, and
 * SystemCnf_Parse then overwrites just what its text supplies. The first table compares the parsed
 * fields, the second the messages on stderr, and the last test parses two texts into one record.
 */
#include "core/systemcnf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/discwriter/systemcnfwriter.h"

namespace {

struct Expect {
  int titleNumber;
  const char* numberText;
  const char* region;
  const char* titleId;
  const char* videoMode;
};

// Parses text handed over in a buffer of its exact size (no terminator), so
// that a read past its end is caught.
SystemCnf Parse(const std::string& text) {
  // The buffer is gone once this returns, so the strings read from the result must not point into
  // it.
  SystemCnf cnf;
  SystemCnf_Init(&cnf);
  std::vector<char> buffer(text.begin(), text.end());
  SystemCnf_Parse(&cnf, buffer.data(), static_cast<u32>(buffer.size()));
  return cnf;
}

TEST(SystemCnf, TheBootLineGivesTheTitleAndVmodeTheVideoMode) {
  struct Case {
    std::string text;
    Expect expect;
  };
  // The digits on both sides of the dot form one number: SLES_500.01 gives 50001, and SLPS_000.07
  // gives 7 with the text zero-padded to 00007. Keywords and regions match in either case, blanks
  // around "=" are optional, and the video mode needs just its first letters, so "palette" counts
  // as pal while "pa" is too short and leaves ntsc.
  const Case cases[] = {
      {"", {99999, "99999", "slps", "BISLPS-99999", "ntsc"}},
      {discwriter::SystemCnfText("SLUS", 12345, "PAL"), {12345, "12345", "slus", "BASLUS-12345", "pal"}},
      {"BOOT2 = cdrom0:\\SLES_500.01;1\r\nVMODE = NTSC\r\n", {50001, "50001", "sles", "BESLES-50001", "ntsc"}},
      {"boot2=cdrom0:\\slpm_654.32;1\nvmode\t=\tpalette", {65432, "65432", "slpm", "BISLPM-65432", "pal"}},
      {"BOOT2 = cdrom0:\\SLPS_000.07;1", {7, "00007", "slps", "BISLPS-00007", "ntsc"}},
      // An unknown region is reported and keeps the title id.
      {"BOOT2 = cdrom0:\\ABCD_111.22;1", {11122, "11122", "abcd", "BISLPS-99999", "ntsc"}},
      // A boot line cut short at the end of the file keeps the defaults.
      {"BOOT2 = cdrom0:\\SLUS_123.4", {99999, "99999", "slps", "BISLPS-99999", "ntsc"}},
      {"BOOT2 = cdrom0:\\", {99999, "99999", "slps", "BISLPS-99999", "ntsc"}},
      {"VMODE =", {99999, "99999", "slps", "BISLPS-99999", "ntsc"}},
      {"VMODE = pa", {99999, "99999", "slps", "BISLPS-99999", "ntsc"}},
  };
  for (const Case& c : cases) {
    const SystemCnf cnf = Parse(c.text);
    EXPECT_EQ(cnf.titleNumber, c.expect.titleNumber) << c.text;
    EXPECT_STREQ(cnf.numberText, c.expect.numberText) << c.text;
    EXPECT_STREQ(cnf.region, c.expect.region) << c.text;
    EXPECT_STREQ(cnf.titleId, c.expect.titleId) << c.text;
    EXPECT_STREQ(cnf.videoMode, c.expect.videoMode) << c.text;
  }
}

// A damaged or foreign file keeps the defaults where it says nothing usable,
// and the log says what was wrong with system.cnf.
TEST(SystemCnf, WhatItCannotUseIsReportedNamingTheFile) {
  // The binary case passes its length of 9 because its first byte is a NUL, at which a plain
  // string constructor would stop.
  const struct {
    std::string text;
    const char* report;  // null: nothing reported
    const char* titleId;
  } cases[] = {
      {discwriter::SystemCnfText("SLUS", 12345, "PAL"), nullptr, "BASLUS-12345"},
      {"VMODE = NTSC\r\n", "SystemCnf: system.cnf has no boot line", "BISLPS-99999"},
      {std::string("\0\x01\x7f" "DSET\xff\xfe", 9), "SystemCnf: system.cnf has no boot line", "BISLPS-99999"},
      {"BOOT2 = cdrom0:\\SLUS_1x3.4z;1\nVMODE = PAL\n", "the title code of system.cnf's boot line is not five digits",
       "BISLPS-99999"},
      {"BOOT2 = cdrom0:\\SLUS_123.45;1\nVMODE = SECAM\n", "system.cnf's video mode is neither pal nor ntsc",
       "BASLUS-12345"},
      {"BOOT2 = cdrom0:\\ABCD_111.22;1", "SYSTEM.CNF CONTAINS UNKNOWN COUNTRY CODE", "BISLPS-99999"},
      {"BOOT2 = cdrom0:\\SLUS_123.4", "SYSTEM.CNF BOOT LINE IS TOO SHORT", "BISLPS-99999"},
  };
  for (const auto& c : cases) {
    // The capture has to be closed by GetCapturedStderr before the next case can start another.
    testing::internal::CaptureStderr();
    const SystemCnf cnf = Parse(c.text);
    const std::string log = testing::internal::GetCapturedStderr();
    // A usable file must leave the log empty; for the others the message need only occur somewhere
    // in it.
    if (c.report == nullptr) {
      EXPECT_EQ(log, "") << c.text;
    } else {
      EXPECT_NE(log.find(c.report), std::string::npos) << c.text << "\n" << log;
    }
    EXPECT_STREQ(cnf.titleId, c.titleId) << c.text;
  }
}

TEST(SystemCnf, AVmodeLineWithoutABootLineKeepsTheTitle) {
  SystemCnf cnf;
  SystemCnf_Init(&cnf);
  const std::string first = discwriter::SystemCnfText("SLUS", 20001, "NTSC");
  // Both parses share one record with no SystemCnf_Init between them, which would bring back
  // BISLPS-99999. The first text says NTSC, so "pal" at the end can come only from the second.
  SystemCnf_Parse(&cnf, first.data(), static_cast<u32>(first.size()));
  const std::string second = "VMODE = PAL\r\n";
  SystemCnf_Parse(&cnf, second.data(), static_cast<u32>(second.size()));
  EXPECT_STREQ(cnf.titleId, "BASLUS-20001");
  EXPECT_STREQ(cnf.videoMode, "pal");
}

}  // namespace
