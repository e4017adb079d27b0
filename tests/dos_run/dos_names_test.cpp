/*
 * Checks how names given in DOS form lead to files on the host. The first tests cover the pure
 * name rules: cutting to 8.3 and judging which host names fit it. The fixture then fills a
 * temporary folder, makes it the working directory and looks names up in it, reading the outcome
 * as a DOS error number: 0 found, 2 no such file, 3 no such path, 5 access denied.
 */
#include "dos_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/module_builder.h"

namespace {

TEST(DosNames, DosCutsEachNameToEightDotThreeInUpperCase) {
  EXPECT_EQ(dosrun::dos_name("song.mod"), "SONG.MOD");
  EXPECT_EQ(dosrun::dos_name("song"), "SONG");
  EXPECT_EQ(dosrun::dos_name("averylongname.module"), "AVERYLON.MOD");
  EXPECT_EQ(dosrun::dos_name("x_1~2.m-d"), "X_1~2.M-D");
  // Refusal is nullopt rather than a shortened name: an empty base, a second dot, wildcards,
  // spaces and separators have no 8.3 form to be cut to.
  for (const char* refused : {"", ".mod", "a.b.c", "so*g", "so?g", "a b", "a+b", "a;b", "a,b"})
    EXPECT_EQ(dosrun::dos_name(refused), std::nullopt) << refused;
}

TEST(DosNames, OnlyValidEightDotThreeHostNamesCanBeFound) {
  for (const char* valid : {"song.mod", "SONG.MOD", "Song.Mod", "a", "12345678.123"})
    EXPECT_TRUE(dosrun::valid_host_name(valid)) << valid;
  for (const char* invalid : {"averylongname.mod", "song.mods", ".hidden", "song.", "a b.mod", "a.b.c", ""})
    EXPECT_FALSE(dosrun::valid_host_name(invalid)) << invalid;
}

class HostFiles : public ::testing::Test {
 protected:
  // The lookups take relative names, so the folder must be the working directory; getcwd allocates
  // the old path, which TearDown goes back to and then frees.
  void SetUp() override {
    previous_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    std::ofstream("song.mod") << "song";
    std::ofstream("averylongname.mod") << "long";
    mkdir("Sub", 0700);
    std::ofstream("Sub/inner.mod") << "inner";
    mkdir("folder.mod", 0700);
    mkfifo("pipe.mod", 0600);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(previous_), 0);
    free(previous_);
  }
  test::TemporaryDirectory dir_;
  char* previous_ = nullptr;
};

TEST_F(HostFiles, DosFindsAFileByItsNameInAnyCase) {
  for (const char* name : {"SONG.MOD", "song.mod", "Song.mOD", "C:SONG.MOD", ".\\song.mod", "sub\\INNER.MOD",
                           "SUB/inner.mod", "sub\\..\\song.mod", "songwithalongname.mod"})
    EXPECT_EQ(dosrun::find_host_file(name).error, name == std::string("songwithalongname.mod") ? 2 : 0) << name;
  // The path comes back in the host's own spelling, "Sub", since a case-sensitive host could not
  // open "sub".
  EXPECT_EQ(dosrun::find_host_file("sub\\inner.mod").host_path, "Sub/inner.mod");
  EXPECT_EQ(dosrun::find_host_file("songwithalongname.mod").error, 2);  // SONGWITH.MOD: none
}

TEST_F(HostFiles, WhatAFatDiskCouldNotHoldIsNotThere) {
  // The host file exists, but its name is longer than 8.3, so neither the full name nor its cut
  // form reaches it.
  EXPECT_EQ(dosrun::find_host_file("averylongname.mod").error, 2);  // AVERYLON.MOD
  EXPECT_EQ(dosrun::find_host_file("averylon.mod").error, 2);
  EXPECT_EQ(dosrun::find_host_file("missing\\song.mod").error, 3);
  // A plain file used as a folder fails as a path (3), not as a missing file (2).
  EXPECT_EQ(dosrun::find_host_file("song.mod\\x").error, 3);
  EXPECT_EQ(dosrun::find_host_file("D:song.mod").error, 3);
  EXPECT_EQ(dosrun::find_host_file("sub\\").error, 3);
  EXPECT_EQ(dosrun::find_host_file("so*.mod").error, 2);
}

TEST_F(HostFiles, AFolderAPipeOrADeviceIsRefusedAsDosRefusesAFolder) {
  EXPECT_EQ(dosrun::find_host_file("folder.mod").error, 5);
  EXPECT_EQ(dosrun::find_host_file("sub").error, 5);
  EXPECT_EQ(dosrun::find_host_file("pipe.mod").error, 5);
  EXPECT_EQ(dosrun::find_host_file("\\dev\\null").error, 5);
}

// The module the program opens, by the name or the name with ".MOD", as DOS finds it: the file
// that no output of the run may be.
TEST_F(HostFiles, TheModuleIsTheHostFileDosOpensForItsName) {
  for (const char* name : {"song", "SONG", "Song.Mod", "SONG.MOD", ".\\song"})
    EXPECT_EQ(dosrun::module_host_file(name), "song.mod") << name;
  EXPECT_EQ(dosrun::module_host_file("sub\\inner"), "Sub/inner.mod");
  // An empty result stands for no module: "folder" and "pipe" do match names once ".MOD" is added,
  // but are not regular files.
  for (const char* none : {"", "averylongname", "folder", "pipe", "missing"})
    EXPECT_EQ(dosrun::module_host_file(none), "") << none;
}

}  // namespace
