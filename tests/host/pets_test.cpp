/*
 * Checks the list of pets kept between runs and the place given to a new one. Labels are validated
 * and numbered, then written with optional positions to a key file and read back, where bad
 * entries are dropped one by one instead of failing the whole read. Reading always yields at least
 * the first pet in these cases. The placement tests need no files: they work on rectangles of the
 * monitor and of what is already there.
 */
#include "shell/pets.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pelu {
namespace {

namespace fs = std::filesystem;
using shell::Pet;
using shell::Point;
using shell::Rect;

// The file sits in a profile folder that SetUp does not create, so write_pets has to make it.
class PetsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pelu-pets-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    file_ = root_ / "profile" / "pets";
  }
  void TearDown() override { fs::remove_all(root_); }

  void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  static std::string read_text(const fs::path& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }

  fs::path root_;
  fs::path file_;
};

// Reduces pets to their labels, for tests where positions do not matter.
std::vector<std::string> labels(const std::vector<Pet>& pets) {
  std::vector<std::string> names;
  for (const Pet& pet : pets) names.push_back(pet.label);
  return names;
}

TEST(PetLabels, FirstThenNumberedFromTwo) {
  for (const char* label : {"pet", "pet-2", "pet-16", "pet-100"}) EXPECT_TRUE(shell::is_pet_label(label)) << label;
  // The near misses: pet-1 would be a second name for the first pet, pet-02 a second spelling of
  // pet-2, and ../pet a path.
  for (const char* label : {"", "pets", "pet-", "pet-1", "pet-0", "pet-02", "pet-2x", "Pet-2", "pet--2", "../pet"})
    EXPECT_FALSE(shell::is_pet_label(label)) << label;

  // The first pet has no number, so the second gets 2. With 2, 3 and 5 taken in any order, the
  // lowest gap, 4, is next.
  EXPECT_EQ(shell::next_pet_label(std::vector<Pet>{{"pet", {}}}), "pet-2");
  // A removed pet's label is free again: its page took its stored entries with it.
  EXPECT_EQ(shell::next_pet_label(std::vector<Pet>{{"pet", {}}, {"pet-3", {}}, {"pet-2", {}}, {"pet-5", {}}}), "pet-4");
}

TEST_F(PetsFolder, WrittenAndReadBackInOrderWithPositions) {
  // The labels are out of numeric order, one x is negative and one pet has no position, so each of
  // these has to survive the round trip.
  const std::vector<Pet> pets = {{"pet", Point{848, 428}}, {"pet-3", Point{-200, 30}}, {"pet-2", std::nullopt}};
  ASSERT_TRUE(shell::write_pets(file_, pets));
  EXPECT_EQ(shell::read_pets(file_), pets);
  // Exactly read and write for the owner: the mask compares all permission bits, so any access for
  // others fails the test.
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PetsFolder, WhatCannotBeTakenIsLeftOut) {
  struct Case {
    const char* name;
    std::string text;  // nullopt-like: empty means no file at all
    std::vector<std::string> expected;
  };
  std::string seventeen = "[pets]\norder=pet";
  // The list ends up with twenty labels, pet and pet-2 to pet-20, of which the last four must be
  // dropped.
  for (int n = 2; n <= 20; ++n) seventeen += ";pet-" + std::to_string(n);
  const Case cases[] = {
      {"no file", "", {"pet"}},
      {"not a key file", "\x01\x02 garbage {", {"pet"}},
      {"no list", "[pet-2]\nx=1\ny=2\n", {"pet"}},
      {"the first pet first whatever the order", "[pets]\norder=pet-2;pet;pet-3\n", {"pet", "pet-2", "pet-3"}},
      {"the first pet even when left out", "[pets]\norder=pet-4\n", {"pet", "pet-4"}},
      {"unknown and repeated labels", "[pets]\norder=pet-2;cat;pet-2;pet-02;../x;pet-3\n", {"pet", "pet-2", "pet-3"}},
      {"at most sixteen",
       seventeen + "\n",
       {"pet", "pet-2", "pet-3", "pet-4", "pet-5", "pet-6", "pet-7", "pet-8", "pet-9", "pet-10", "pet-11", "pet-12",
        "pet-13", "pet-14", "pet-15", "pet-16"}},
  };
  for (const Case& c : cases) {
    // Clears the previous case's file, so that an empty text really means no file; removing a
    // missing one is no error.
    fs::remove(file_);
    if (!c.text.empty()) write_text(file_, c.text);
    EXPECT_EQ(labels(shell::read_pets(file_)), c.expected) << c.name;
  }
}

// Just the first pet has a usable position. pet-2 lacks its y, the x of pet-3 is not a whole
// number, and 40000 for pet-4 is out of range. The other three pets stay in the list without a
// position.
TEST_F(PetsFolder, APositionNeedsBothWholeCoordinatesInRange) {
  write_text(file_,
             "[pets]\norder=pet;pet-2;pet-3;pet-4\n[pet]\nx=-40\ny=1070\n[pet-2]\nx=12\n[pet-3]\nx=1.5\ny=2\n"
             "[pet-4]\nx=40000\ny=0\n");
  const auto pets = shell::read_pets(file_);
  ASSERT_EQ(pets.size(), 4u);
  EXPECT_EQ(pets[0].position, (Point{-40, 1070}));
  for (std::size_t n = 1; n < pets.size(); ++n) EXPECT_EQ(pets[n].position, std::nullopt) << pets[n].label;
}

TEST_F(PetsFolder, ALinkInTheFilesPlaceIsNeitherReadNorWrittenThrough) {
  const fs::path target = root_ / "elsewhere";
  write_text(target, "[pets]\norder=pet;pet-2\n");
  fs::create_directories(file_.parent_path());
  fs::create_symlink(target, file_);
  // The target lists two pets, so getting the first alone shows that the link was not followed.
  EXPECT_EQ(labels(shell::read_pets(file_)), std::vector<std::string>{"pet"});

  ASSERT_TRUE(shell::write_pets(file_, std::vector<Pet>{{"pet", Point{1, 2}}}));
  // The write puts a regular file in the link's place and leaves the target's text as it was.
  EXPECT_FALSE(fs::is_symlink(file_));
  EXPECT_EQ(read_text(target), "[pets]\norder=pet;pet-2\n");
  EXPECT_EQ(shell::read_pets(file_), (std::vector<Pet>{{"pet", Point{1, 2}}}));
}

TEST_F(PetsFolder, AFolderInTheFilesPlaceFailsTheWrite) {
  fs::create_directories(file_);
  EXPECT_FALSE(shell::write_pets(file_, std::vector<Pet>{{"pet", Point{1, 2}}}));
  EXPECT_TRUE(fs::is_directory(file_));
}

TEST(PlaceNewPet, TheMiddleOrTheNearestFreePlaceAroundIt) {
  const Rect area{0, 0, 1920, 1040};
  const shell::Extent size{224, 224};
  // The centred place: (1920 - 224) / 2 = 848 and (1040 - 224) / 2 = 408.
  const Rect middle{848, 408, 224, 224};
  struct Case {
    const char* name;
    std::vector<Rect> others;
    Point expected;
  };
  // A step is 240, the pet's 224 and a gap of 16, and the place above is tried before the others.
  // For the panel, which covers x 830 to 1090 and y 195 to 845, one step in any direction still
  // overlaps: the left one spans 608 to 832. Two steps up or down leave the area, so two steps
  // left, x 368, is the answer.
  const Case cases[] = {
      {"nobody there: the middle", {}, {848, 408}},
      {"a pet elsewhere: still the middle", {{0, 0, 224, 224}}, {848, 408}},
      {"the middle taken: beside it, one pet and a gap away", {middle}, {848, 408 - 240}},
      {"a pet overlapping the middle by a pixel counts", {{848 + 223, 408 + 223, 224, 224}}, {848, 408 - 240}},
      {"an open panel in the middle", {{830, 195, 260, 650}}, {848 - 240 * 2, 408}},
  };
  for (const Case& c : cases) {
    const Point at = shell::place_new_pet(area, size, c.others);
    EXPECT_EQ(at.x, c.expected.x) << c.name;
    EXPECT_EQ(at.y, c.expected.y) << c.name;
  }
}

TEST(PlaceNewPet, AFullMonitorGivesTheMiddleAndASecondMonitorItsOwnMiddle) {
  const shell::Extent size{224, 224};
  const Rect small{1920, 0, 600, 400};
  std::vector<Rect> everywhere;
  // Tiles of 100 by 100 cover the whole monitor, so no place for the pet is free.
  for (int x = 1920; x < 2520; x += 100)
    for (int y = 0; y < 400; y += 100) everywhere.push_back({x, y, 100, 100});
  const Point full = shell::place_new_pet(small, size, everywhere);
  // With nothing free the middle is used despite the overlap: 1920 + 188 = 2108 across and 88
  // down. The monitor's own origin has to be added.
  EXPECT_EQ(full.x, 1920 + (600 - 224) / 2);
  EXPECT_EQ(full.y, (400 - 224) / 2);
  // The rectangle ends at x 1920, where the second monitor begins, so it takes up nothing there.
  const Point free = shell::place_new_pet(small, size, std::vector<Rect>{{0, 0, 1920, 1080}});
  EXPECT_EQ(free.x, full.x);
  EXPECT_EQ(free.y, full.y);
}

}  // namespace
}  // namespace pelu
