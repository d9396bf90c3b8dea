/*
 * Tests database loading from a game folder and from in-memory images. Load finds a .dat and a
 * .project under the game root; ReadDatImage and ReadProjectImage parse the two images directly;
 * the writer's images must read back equal to the database they came from. GameFolderTest saves
 * and restores the global game root and drains the recorded message boxes around each test, so no
 * box leaks into the next one. Failures are checked through DatResult values, message-box text,
 * and the reports and exit codes an ErrorRecorder collects. PlainDat builds .dat images word by
 * word to probe the markers and damaged counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/database.h"
#include "data_test_support.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "support/test_data.h"
#include "writers/database_writer.h"

namespace {

using datatest::ErrorRecorder;

// Expected caption of the missing-file box. A recorded box is its caption, a tab, then its body.
const char kReadErrorCaption[] = "\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x83G\x83\x89\x81[";
// データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。
std::string DamagedText(const std::string& stem) {
  // The damage body embeds the name exactly as passed to Load, with no Data folder and no
  // extension.
  return "\x83\x66\x81[\x83^\x83x\x81[\x83X\x83t\x83@\x83\x43\x83\x8B\n" + stem +
         "\x82\xAA\n\x94j\x91\xB9\x82\xB5\x82\xC4\x82\xA2\x82\xE9\x82\xA9\x81\x41\x83o\x81[\x83W\x83\x87\x83\x93\x82\xAA"
         "\x8C\xC3\x82\xA2\x89\xC2\x94\x5C\x90\xAB\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81\x42";
}
// データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください
std::string MissingText(const std::string& path) {
  // Unlike DamagedText, the missing-file body embeds the path with the Data folder and the
  // extension. Its line breaks mix \n and \r in this exact order.
  return "\x83\x66\x81[\x83^\x83x\x81[\x83X\x83t\x83@\x83\x43\x83\x8B\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8"
         "\x94s\x81\x41\x8B\xAD\x90\xA7\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81\x42\n\r\n\r" +
         path + "\r\n\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x82\xA0\x82\xE9\x82\xA9\x8Am\x94\x46\x82\xB5\x82\xC4\x82"
                "\xAD\x82\xBE\x82\xB3\x82\xA2";
}

// Keeps the global game root and the message-box log from carrying over between tests. The root is
// saved in SetUp and restored in TearDown. Boxes are taken at both ends, which discards any left
// unchecked.
class GameFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousRoot_ = GetGameRoot();
    platform_testing::TakeMessageBoxes();
  }
  void TearDown() override {
    SetGameRoot(previousRoot_);
    platform_testing::TakeMessageBoxes();
  }
  // Sets the global root that Load resolves its names against. The fixtures keep their files in a
  // Data subfolder of it.
  void UseFolder(const std::filesystem::path& folder) { SetGameRoot(folder.string()); }
  std::string previousRoot_;
};

using HandmadeDatabase = GameFolderTest;

// DataBase.dat: version 0xC1 first and 0xC0 last, scrambled with keys 5, 0, 0x9C and a check byte; its
// three types use the three block forms.
TEST_F(HandmadeDatabase, ReadsAsTheLayoutSays) {
  UseFolder(testsupport::AssetsDir() / "fixtures" / "handmade_game");
  ErrorRecorder errors;
  Database db;
  ASSERT_TRUE(db.Load("BasicData\\DataBase"));
  EXPECT_TRUE(errors.reports.empty());
  EXPECT_TRUE(errors.exits.empty());
  // An empty box list proves that no damage or missing-file box was shown.
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  EXPECT_EQ(db.formatVersion, 0xC1);
  ASSERT_EQ(db.types.size(), 3u);

  // First word 3: three codes; naming mode stays 0 and the format marker -2.
  const DbTypeData& t0 = db.types[0];
  // Codes 1000, 2000, 1001 give each record two integer cells and one string cell, each kind kept
  // in code order. So record 0 is {10, 11} and {one string}.
  EXPECT_EQ(t0.contentCodes, (std::vector<int32_t>{1000, 2000, 1001}));
  EXPECT_EQ(t0.formatMarker, -2);
  EXPECT_EQ(t0.namingMode, 0);
  // The -21 checks that a negative integer keeps its sign.
  EXPECT_EQ(DbRows(t0), (std::vector<DbRow>{{{10, 11}, {"\x88\xEA"}}, {{20, -21}, {"two"}}}));
  // First word -1: the count follows; naming mode untouched.
  const DbTypeData& t1 = db.types[1];
  EXPECT_EQ(t1.formatMarker, -1);
  EXPECT_EQ(t1.namingMode, 0);
  EXPECT_EQ(t1.contentCodes, std::vector<int32_t>{2000});
  EXPECT_EQ(DbRows(t1), (std::vector<DbRow>{{{}, {"only"}}}));
  // First word -7: naming mode, then the count.
  const DbTypeData& t2 = db.types[2];
  EXPECT_EQ(t2.formatMarker, -7);
  EXPECT_EQ(t2.namingMode, 1);
  EXPECT_EQ(t2.contentCodes, (std::vector<int32_t>{2000, 1000}));
  // The codes are read even when the type holds no records.
  EXPECT_EQ(t2.RecordCount(), 0);

  ASSERT_EQ(db.definitions.size(), 3u);
  const DbTypeDefinition& d0 = db.definitions[0];
  EXPECT_EQ(d0.typeName, "Monsters");
  EXPECT_EQ(d0.contentNames, (std::vector<std::string>{"HP", "Name", "MP"}));
  EXPECT_EQ(d0.dataNames, (std::vector<std::string>{"Slime", "Bat"}));
  EXPECT_EQ(d0.note, "a note");
  // Checking index 99 shows the whole 100-entry settings block was read, not just its start.
  ASSERT_EQ(d0.contentSettings.size(), 100u);
  EXPECT_EQ(d0.contentSettings[99], 99);
  EXPECT_EQ(d0.contentStrings, (std::vector<std::string>{"cs0", "cs1", "cs2"}));
  ASSERT_EQ(d0.contentStringLists.size(), 3u);
  EXPECT_EQ(d0.contentStringLists[0], (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(d0.contentStringLists[1].empty());
  EXPECT_EQ(d0.contentIntegerLists[0], (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(d0.defaultValues, (std::vector<int32_t>{5, 0, 7}));
  // Lists given with fewer entries than contents keep their constructed values for the rest.
  const DbTypeDefinition& d2 = db.definitions[2];
  EXPECT_EQ(d2.dataNames, (std::vector<std::string>{"d0", "d1", "d2"}));
  EXPECT_EQ(d2.defaultValues, (std::vector<int32_t>{0, 9}));
  EXPECT_EQ(d2.contentStrings, (std::vector<std::string>{"", ""}));
}

// SysDataBase.dat: version 0xC0, stored plain; its .project stops after each note.
TEST_F(HandmadeDatabase, OlderVersionStopsTheProjectAfterTheNote) {
  UseFolder(testsupport::AssetsDir() / "fixtures" / "handmade_game");
  ErrorRecorder errors;
  Database db;
  ASSERT_TRUE(db.Load("BasicData\\SysDataBase"));
  EXPECT_EQ(db.formatVersion, 0xC0);
  ASSERT_EQ(db.types.size(), 1u);
  EXPECT_EQ(DbRows(db.types[0]), (std::vector<DbRow>{{{42}, {"sys"}}}));
  ASSERT_EQ(db.definitions.size(), 1u);
  const DbTypeDefinition& d = db.definitions[0];
  EXPECT_EQ(d.typeName, "SysType");
  EXPECT_EQ(d.note, "note");
  // With version 0xC0 the project ends after the note. The fields behind it keep their constructed
  // values: 100 zero settings, and zeros and empty strings per content.
  EXPECT_EQ(d.contentSettings, std::vector<uint8_t>(100, 0));
  EXPECT_EQ(d.defaultValues, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(d.contentStrings, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(d.contentIntegerLists.size(), 2u);
  // A later read of another database is not steered by this one's version.
  Database other;
  ASSERT_TRUE(other.Load("BasicData\\DataBase"));
  EXPECT_EQ(other.definitions[0].defaultValues, (std::vector<int32_t>{5, 0, 7}));
}

// Builds a database covering the forms the reader must restore. Type 0 has mixed codes, including
// 3000, which adds no cell. Type 1 has no codes and four empty records. Type 2 has no records and
// a naming mode above 10000. Each type has its own marker: -2, -1 or -3.
Database SampleDatabase() {
  Database db;
  db.types.resize(3);
  db.definitions.resize(3);
  DbTypeData& a = db.types[0];
  a.contentCodes = {1000, 2000, 1001, 2001, 3000};
  std::vector<DbRow> rows;
  // Record d holds the integers d and -d*1000, the string "s" followed by d, and a non-ASCII text.
  // Record 1's second string is empty instead; for d = 2 the integers are 2 and -2000.
  for (int d = 0; d < 3; ++d) rows.push_back({{d, -d * 1000}, {"s" + std::to_string(d), d == 1 ? "" : "\x82\xA0\x82\xA2"}});
  SetDbRows(a, rows);
  a.namingMode = 1;
  a.formatMarker = -2;
  DbTypeData& b = db.types[1];
  b.formatMarker = -1;
  b.contentCodes = {};
  SetDbRows(b, std::vector<DbRow>(4));
  DbTypeData& c = db.types[2];
  c.formatMarker = -3;
  c.namingMode = 20005;
  c.ResizeRecords(0);
  for (int t = 0; t < 3; ++t) {
    DbTypeDefinition& d = db.definitions[t];
    d.typeName = "Type" + std::to_string(t);
    d.note = t == 1 ? "" : "note";
    // Every per-content list is sized to the type's code count, because the project reader rejects
    // counts above it.
    const size_t n = db.types[t].contentCodes.size();
    d.contentNames.assign(n, "c");
    d.dataNames = {"x", "y"};
    d.contentStrings.assign(n, "cs");
    d.contentStringLists.assign(n, {"l1", "l2"});
    d.contentIntegerLists.assign(n, {4, -5});
    d.defaultValues.assign(n, 3);
    // A non-zero setting shows that the settings block is carried through, not merely left at its
    // default.
    d.contentSettings[7] = 0xEE;
  }
  return db;
}

TEST(DatabaseWriter, RoundTripIsIdentical) {
  // Both the plain and the scrambled .dat must read back equal. Types are compared whole, so this
  // form keeps each type's marker and naming mode.
  for (bool scramble : {false, true}) {
    const Database in = SampleDatabase();
    auto dat = BuildDatabaseDat(in, {.seed = 9, .scramble = scramble});
    auto project = BuildDatabaseProject(in);
    ErrorRecorder errors;
    Database out;
    ASSERT_EQ(out.ReadDatImage(dat, "x"), Database::DatResult::Ok);
    ASSERT_TRUE(out.ReadProjectImage(project));
    EXPECT_EQ(out.types, in.types);
    EXPECT_EQ(out.definitions, in.definitions);
    EXPECT_TRUE(errors.reports.empty());
  }
}

// The 0xC0 form stores no settings, content strings, lists or default values. The input therefore
// clears them to the values a reader leaves, so that equality can hold.
TEST(DatabaseWriter, OlderVersionRoundTrip) {
  Database in = SampleDatabase();
  for (auto& d : in.definitions) {
    const size_t n = d.contentNames.size();
    d.contentSettings.assign(100, 0);
    d.contentStrings.assign(n, "");
    d.contentStringLists.assign(n, {});
    d.contentIntegerLists.assign(n, {});
    d.defaultValues.assign(n, 0);
  }
  auto dat = BuildDatabaseDat(in, {.version = kDbVersionOld});
  auto project = BuildDatabaseProject(in, kDbVersionOld);
  Database out;
  ASSERT_EQ(out.ReadDatImage(dat, "x"), Database::DatResult::Ok);
  EXPECT_EQ(out.formatVersion, 0xC0);
  // ReadProjectImage follows formatVersion, which ReadDatImage has just set to 0xC0. The project
  // image is read in the older form only because of that.
  ASSERT_TRUE(out.ReadProjectImage(project));
  EXPECT_EQ(out.types, in.types);
  EXPECT_EQ(out.definitions, in.definitions);
}

// The save form reads back equal to the written type but records every type with marker -2,
// whatever marker the type had.
TEST(DatabaseWriter, SaveFormOfATypeReadsBack) {
  Database in = SampleDatabase();
  std::vector<uint8_t> buffer;
  ByteCursor w(&buffer);
  for (DbTypeData& t : in.types) ASSERT_TRUE(t.Write(w));
  ByteCursor r(buffer);
  for (const DbTypeData& t : in.types) {
    DbTypeData back;
    ASSERT_TRUE(back.Read(r));
    EXPECT_EQ(back, t);
    EXPECT_EQ(back.formatMarker, -2);
  }
  // The three reads together consume exactly the bytes written.
  EXPECT_TRUE(r.AtEnd());
  // Cut short anywhere: the read fails and marks the cursor.
  for (size_t cut = 0; cut < buffer.size(); cut += 3) {
    ByteCursor shortCursor(std::span<const uint8_t>(buffer.data(), cut));
    bool all = true;
    // Reading stops at the first failure, as a caller would.
    for (size_t i = 0; i < in.types.size() && all; ++i) {
      DbTypeData back;
      all = back.Read(shortCursor);
    }
    EXPECT_FALSE(all) << cut;
    EXPECT_TRUE(shortCursor.Overrun());
  }
}

// Builds a .dat image of ten zero header bytes, the first marker, each word as four little-endian
// bytes, then the end marker. For example, PlainDat({1, 0, 0}) is 10 + 1 + 12 + 1 = 24 bytes.
std::vector<uint8_t> PlainDat(std::initializer_list<int32_t> words, uint8_t first = 0xC1, uint8_t last = 0xC1) {
  std::vector<uint8_t> image(10, 0);
  image.push_back(first);
  for (int32_t w : words) {
    // Shifting through uint32_t keeps negative words well defined: -1 becomes four 0xFF bytes.
    for (int i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * i)));
  }
  image.push_back(last);
  return image;
}

TEST(DatabaseDat, MarkersAndDamage) {
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    Database::DatResult result;
    size_t types;
  };
  // The words read as the type count, then for each type the content count, the codes, the data
  // count and each record's cells. So {1, 1, 2000, 1, 0} is one type with one string code and one
  // record whose string length 0 is damage. In "type count past the end", the count is refused
  // before any type is read, so no type is kept, while the later block failures keep their type.
  const Case cases[] = {
      {"no types", PlainDat({0}), Database::DatResult::Ok, 0},
      {"first 0xC1, end 0xC0", PlainDat({1, 0, 0}, 0xC1, 0xC0), Database::DatResult::Ok, 1},
      {"wrong first marker", PlainDat({0}, 0xC2), Database::DatResult::WrongVersion, 0},
      {"wrong end marker", PlainDat({1, 0, 0}, 0xC1, 0x00), Database::DatResult::Damaged, 1},
      {"negative type count", PlainDat({-1}), Database::DatResult::Damaged, 0},
      {"type count past the end", PlainDat({2, 0, 0}), Database::DatResult::Damaged, 0},
      {"negative content count", PlainDat({1, -1, -5}), Database::DatResult::Damaged, 1},
      {"huge content count", PlainDat({1, 0x7FFFFFFF, 0}), Database::DatResult::Damaged, 1},
      {"negative data count", PlainDat({1, 0, -1}), Database::DatResult::Damaged, 1},
      {"string length zero", PlainDat({1, 1, 2000, 1, 0}), Database::DatResult::Damaged, 1},
      {"string past the end", PlainDat({1, 1, 2000, 1, 99}), Database::DatResult::Damaged, 1},
      {"empty records without limit", PlainDat({1, 0, 0x7FFFFFFF}), Database::DatResult::Damaged, 1},
      {"header only", std::vector<uint8_t>(10, 0), Database::DatResult::Damaged, 0},
      {"short header", std::vector<uint8_t>(4, 0), Database::DatResult::Damaged, 0},
  };
  for (const Case& k : cases) {
    ErrorRecorder errors;
    Database db;
    auto image = k.image;
    EXPECT_EQ(db.ReadDatImage(image, "x"), k.result) << k.what;
    EXPECT_EQ(db.types.size(), k.types) << k.what;
    // None of these results reports through the error sink. The Load tests show how Load turns
    // them into boxes.
    EXPECT_TRUE(errors.reports.empty()) << k.what;
  }
  // A type whose codes give records no fields still reads a moderate number of empty records.
  Database db;
  // Content count 1, code 3000 and data count 1000 give records of no bytes. They are accepted
  // because 1000 stays within the per-image budget for empty elements, which 0x7FFFFFFF above
  // exceeds.
  auto image = PlainDat({1, 1, 3000, 1000});
  ASSERT_EQ(db.ReadDatImage(image, "x"), Database::DatResult::Ok);
  EXPECT_EQ(db.types[0].RecordCount(), 1000);
}

// A block damaged inside its records keeps what was read; every record, the unread ones too, holds as many
// cells as the type's codes give, those not read 0 and "".
TEST(DatabaseDat, RecordsBehindTheDamageHoldBlankCells) {
  const int32_t abc = 0x00636261;  // "abc" and its end byte
  // One type with codes 1000, 2000, 2001 (one integer, two strings) and three records. Record 0
  // reads 5, "abc", "abc". Record 1 reads 6 and "abc", then meets length 0x7FFF, which runs past
  // the end. So its second string and all of record 2 keep blank cells.
  auto image = PlainDat({1, 3, 1000, 2000, 2001, 3, 5, 4, abc, 4, abc, 6, 4, abc, 0x7FFF, 0, 0, 0});
  ErrorRecorder errors;
  Database db;
  ASSERT_EQ(db.ReadDatImage(image, "x"), Database::DatResult::Damaged);
  EXPECT_EQ(DbRows(db.types[0]), (std::vector<DbRow>{{{5}, {"abc", "abc"}}, {{6}, {"abc", ""}}, {{0}, {"", ""}}}));
  EXPECT_EQ(db.GetString(0, 2, 2), "");
  EXPECT_TRUE(db.SetString(0, 2, 2, "set"));
  EXPECT_TRUE(errors.reports.empty());
}

TEST(DatabaseDat, CheckByteIsVerified) {
  Database in = SampleDatabase();
  auto dat = BuildDatabaseDat(in, {.seed = 5});
  {
    ErrorRecorder errors;
    auto image = dat;
    image.push_back(0x55);  // bytes behind the end marker are not checked
    Database db;
    EXPECT_EQ(db.ReadDatImage(image, "Data\\BasicData\\DataBase.dat"), Database::DatResult::Ok);
    EXPECT_TRUE(errors.reports.empty());
  }
  // Flip a bit inside a string's text, so that the structure still reads.
  const std::vector<uint8_t> plain = BuildDatabaseDat(in, {.scramble = false});
  const std::string needle = "s2";
  // The offset found in the plain build is reused in the scrambled build of the same database.
  // Flipping the low bit of 's' changes no length, so only the check can catch it.
  auto it = std::search(plain.begin(), plain.end(), needle.begin(), needle.end());
  ASSERT_NE(it, plain.end());
  auto image = dat;
  image[it - plain.begin()] ^= 0x01;
  ErrorRecorder errors;
  Database db;
  // Unlike the other .dat failures, a failed check reports through the sink, naming the given
  // path, and asks to exit with code 1.
  EXPECT_EQ(db.ReadDatImage(image, "Data\\BasicData\\DataBase.dat"), Database::DatResult::CheckFailed);
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_NE(errors.reports[0].message.find("Data\\BasicData\\DataBase.dat"), std::string::npos);
  EXPECT_EQ(errors.exits, std::vector<int>{1});
}

TEST(DatabaseProject, CountsAboveTheListSizesAreDamage) {
  Database in = SampleDatabase();
  in.types.resize(1);
  in.definitions.resize(1);
  const size_t n = in.definitions[0].contentNames.size();
  struct Case {
    const char* what;
    void (*change)(DbTypeDefinition&, size_t);
  };
  const Case cases[] = {
      {"101 content settings", [](DbTypeDefinition& d, size_t) { d.contentSettings.resize(101); }},
      {"content strings", [](DbTypeDefinition& d, size_t n) { d.contentStrings.resize(n + 1); }},
      {"content string lists", [](DbTypeDefinition& d, size_t n) { d.contentStringLists.resize(n + 1); }},
      {"content integer lists", [](DbTypeDefinition& d, size_t n) { d.contentIntegerLists.resize(n + 1); }},
      {"default values", [](DbTypeDefinition& d, size_t n) { d.defaultValues.resize(n + 1); }},
  };
  // Each case changes one list of a copy, so the other lists keep valid sizes and only that count
  // is at fault.
  for (const Case& k : cases) {
    Database changed = in;
    k.change(changed.definitions[0], n);
    Database out;
    EXPECT_FALSE(out.ReadProjectImage(BuildDatabaseProject(changed))) << k.what;
  }
  auto project = BuildDatabaseProject(in);
  // Every prefix shorter than the whole project must fail; none parses as complete.
  for (size_t cut = 0; cut < project.size(); ++cut) {
    Database out;
    EXPECT_FALSE(out.ReadProjectImage(std::span<const uint8_t>(project.data(), cut))) << cut;
  }
}

// Runs Load against a temporary game folder holding only an empty Data/BasicData, so each test
// writes exactly the files it needs.
class DatabaseLoadTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    // The base SetUp must run first so that the root it saves is the one from before the test, not
    // the temporary folder.
    UseFolder(dir_.path());
    std::filesystem::create_directories(dir_.path() / "Data" / "BasicData");
  }
  std::filesystem::path Folder() const { return dir_.path() / "Data" / "BasicData"; }
  testsupport::TempDir dir_;
};

// With no .dat, Load shows one box naming the full path and asks to exit with code 1. The recorder
// takes the exit, so the test continues.
TEST_F(DatabaseLoadTest, MissingDatEndsTheProcess) {
  ErrorRecorder errors;
  Database db;
  EXPECT_FALSE(db.Load("BasicData\\DataBase"));
  auto boxes = platform_testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string(kReadErrorCaption) + "\t" + MissingText("Data\\BasicData\\DataBase.dat"));
  EXPECT_EQ(errors.exits, std::vector<int>{1});
}

TEST_F(DatabaseLoadTest, MissingProjectEndsTheProcess) {
  ASSERT_TRUE(WriteDatabaseFiles(Folder(), "DataBase", SampleDatabase()));
  // The .dat stays, so the failure comes from the project and names the .project path.
  std::filesystem::remove(Folder() / "DataBase.project");
  ErrorRecorder errors;
  Database db;
  EXPECT_FALSE(db.Load("BasicData\\DataBase"));
  auto boxes = platform_testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string(kReadErrorCaption) + "\t" + MissingText("Data\\BasicData\\DataBase.project"));
  EXPECT_EQ(errors.exits, std::vector<int>{1});
}

// A first marker that is no known version gives WrongVersion. Load then fails without a box and
// without an exit.
TEST_F(DatabaseLoadTest, WrongFirstMarkerFailsQuietly) {
  auto image = PlainDat({0}, 0x41);
  dir_.Write("Data/BasicData/DataBase.dat", std::vector<unsigned char>(image.begin(), image.end()));
  ErrorRecorder errors;
  Database db;
  EXPECT_FALSE(db.Load("BasicData\\DataBase"));
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  EXPECT_TRUE(errors.exits.empty());
}

// A wrong end marker is damage. One box with the "MsgBox" caption appears, the types read so far
// are kept, and no definitions are present.
TEST_F(DatabaseLoadTest, WrongEndMarkerShowsTheDamageMessage) {
  auto image = PlainDat({1, 0, 0}, 0xC1, 0x07);
  dir_.Write("Data/BasicData/DataBase.dat", std::vector<unsigned char>(image.begin(), image.end()));
  ErrorRecorder errors;
  Database db;
  EXPECT_FALSE(db.Load("BasicData\\DataBase"));
  auto boxes = platform_testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "MsgBox\t" + DamagedText("BasicData\\DataBase"));
  EXPECT_EQ(db.types.size(), 1u);  // the types read stay
  EXPECT_TRUE(db.definitions.empty());
}

TEST_F(DatabaseLoadTest, DamagedProjectShowsTheDamageMessage) {
  ASSERT_TRUE(WriteDatabaseFiles(Folder(), "DataBase", SampleDatabase()));
  // Four bytes give 5 as the first count with nothing after it, so the project runs short.
  dir_.Write("Data/BasicData/DataBase.project", std::string("\x05\x00\x00\x00", 4));
  Database db;
  EXPECT_FALSE(db.Load("BasicData\\DataBase"));
  auto boxes = platform_testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "MsgBox\t" + DamagedText("BasicData\\DataBase"));
}

TEST_F(DatabaseLoadTest, WrittenFilesLoad) {
  const Database in = SampleDatabase();
  ASSERT_TRUE(WriteDatabaseFiles(Folder(), "CDataBase", in, {.seed = 1234}));
  Database db;
  ASSERT_TRUE(db.Load("BasicData\\CDataBase"));
  EXPECT_EQ(db.types, in.types);
  EXPECT_EQ(db.definitions, in.definitions);
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
}

TEST_F(DatabaseLoadTest, ProjectAloneIsReadWithTheDatabasesOwnVersion) {
  Database in = SampleDatabase();
  for (auto& d : in.definitions) {
    d.contentSettings.assign(100, 0);
    d.contentStrings.assign(d.contentNames.size(), "");
    d.contentStringLists.assign(d.contentNames.size(), {});
    d.contentIntegerLists.assign(d.contentNames.size(), {});
    d.defaultValues.assign(d.contentNames.size(), 0);
  }
  ASSERT_TRUE(WriteDatabaseFiles(Folder(), "CDataBase", in, {.version = kDbVersionOld}));
  Database loaded;
  ASSERT_TRUE(loaded.Load("BasicData\\CDataBase"));
  // A fresh database that takes the loaded one's version reads the definitions again.
  Database fresh;
  // Copying formatVersion is what makes LoadProjectFile read the older form. A default Database
  // reads the current form.
  fresh.formatVersion = loaded.formatVersion;
  EXPECT_TRUE(fresh.LoadProjectFile("BasicData\\CDataBase"));
  EXPECT_EQ(fresh.definitions, in.definitions);
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  // Read as the current version, the older file runs short: damaged, never read past its end.
  Database wrong;
  // Left at the current version, the reader expects fields the old project lacks and runs out of
  // bytes. The result is one damage box.
  EXPECT_FALSE(wrong.LoadProjectFile("BasicData\\CDataBase"));
  EXPECT_EQ(platform_testing::TakeMessageBoxes().size(), 1u);
}

}  // namespace
