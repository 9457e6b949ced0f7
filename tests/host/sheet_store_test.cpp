#include "app/sheet_store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelu {
namespace {

// Long enough that a move keeps the buffer (no short-string copy).
std::string sheet(const std::string& tag, const char* name) { return std::string(tag).append(name).append(64, '.'); }

pack::LoadedPack pack_of(const std::string& tag, bool with_optional_sheets) {
  pack::LoadedPack pack;
  pack.idle = sheet(tag, "-idle");
  if (with_optional_sheets) {
    pack.sleeping = sheet(tag, "-sleeping");
    pack.dragging = sheet(tag, "-dragging");
  }
  pack.custom_actions.push_back({"wave", "揮手", "loop", 900, sheet(tag, "-wave")});
  return pack;
}

// Every sheet becomes a URL of the page's origin, in the record's order, and the URL's path serves
// the very bytes the loader read, not a copy. The URLs come back in the order the pet most likely
// shows them: the state sheets idle, dragging, walking, sleeping, then the actions'.
TEST(SheetStore, NamesEverySheetByAUrlThatServesItsBytes) {
  app::SheetStore store;
  auto pack = pack_of("a", true);
  const std::vector<std::string> bytes = {pack.idle, *pack.sleeping, *pack.dragging, pack.custom_actions[0].sprite};
  const std::vector<const char*> buffers = {pack.idle.data(), pack.sleeping->data(), pack.dragging->data(),
                                            pack.custom_actions[0].sprite.data()};
  const auto likely = store.publish("pet", pack);

  EXPECT_EQ(likely, (std::vector<std::string>{"pelu://app/sheets/1/0.png", "pelu://app/sheets/1/2.png",
                                              "pelu://app/sheets/1/1.png", "pelu://app/sheets/1/3.png"}));
  const std::vector<std::string> urls = {pack.idle, *pack.sleeping, *pack.dragging, pack.custom_actions[0].sprite};
  EXPECT_EQ(urls, (std::vector<std::string>{"pelu://app/sheets/1/0.png", "pelu://app/sheets/1/1.png",
                                            "pelu://app/sheets/1/2.png", "pelu://app/sheets/1/3.png"}));
  EXPECT_FALSE(pack.walking.has_value());
  for (std::size_t n = 0; n < urls.size(); ++n) {
    const auto sheet = store.find(urls[n].substr(std::string("pelu://app").size()));
    ASSERT_NE(sheet, nullptr) << urls[n];
    EXPECT_EQ(*sheet, bytes[n]) << urls[n];
    EXPECT_EQ(sheet->data(), buffers[n]) << urls[n];
  }
}

// The page shows the last pack it received; while a newer reply is on its way it may still ask for
// the previous pack's sheets. Anything older, and anything never handed out, is not served.
TEST(SheetStore, KeepsTheLatestPackAndTheOneBefore) {
  app::SheetStore store;
  for (const char* tag : {"a", "b", "c"}) {
    auto pack = pack_of(tag, false);
    store.publish("pet", pack);
  }
  EXPECT_EQ(store.find("/sheets/1/0.png"), nullptr);
  ASSERT_NE(store.find("/sheets/2/0.png"), nullptr);
  EXPECT_TRUE(store.find("/sheets/2/0.png")->starts_with("b-idle"));
  ASSERT_NE(store.find("/sheets/3/1.png"), nullptr);
  EXPECT_TRUE(store.find("/sheets/3/1.png")->starts_with("c-wave"));
}

// Each pet's page shows its own pack: one pet's loads never take another pet's sheets away.
TEST(SheetStore, KeepsEachPetsOwnTwoUntilThePetGoes) {
  app::SheetStore store;
  for (const auto& [pet, tag] : {std::pair{"pet", "a"}, {"pet-2", "b"}, {"pet-2", "c"}, {"pet-2", "d"}, {"pet", "e"}}) {
    auto pack = pack_of(tag, false);
    store.publish(pet, pack);
  }
  const auto served = [&](int generation) { return store.find("/sheets/" + std::to_string(generation) + "/0.png"); };
  EXPECT_NE(served(1), nullptr);  // pet's first, kept beside its newer one
  EXPECT_EQ(served(2), nullptr);  // pet-2's oldest of three
  EXPECT_NE(served(3), nullptr);
  EXPECT_NE(served(4), nullptr);
  EXPECT_NE(served(5), nullptr);

  store.forget("pet-2");
  EXPECT_EQ(served(3), nullptr);
  EXPECT_EQ(served(4), nullptr);
  ASSERT_NE(served(5), nullptr);
  EXPECT_TRUE(served(5)->starts_with("e-idle"));
}

// The same character on two pets: one URL for each of its sheets, so that it is decoded once, served
// for as long as either pet keeps it.
TEST(SheetStore, SheetsAlikeShareTheirUrlWhileAnyPetKeepsThem) {
  app::SheetStore store;
  auto first = pack_of("a", true);
  store.publish("pet", first);
  auto second = pack_of("a", true);
  second.custom_actions[0].sprite = sheet("other", "-wave");
  store.publish("pet-2", second);
  EXPECT_EQ(second.idle, first.idle);
  EXPECT_EQ(*second.dragging, *first.dragging);
  EXPECT_EQ(second.custom_actions[0].sprite, "pelu://app/sheets/2/3.png");

  for (const char* tag : {"b", "c"}) {
    auto pack = pack_of(tag, false);
    store.publish("pet", pack);
  }
  ASSERT_NE(store.find("/sheets/1/0.png"), nullptr);  // still pet-2's
  EXPECT_TRUE(store.find("/sheets/1/0.png")->starts_with("a-idle"));
  store.forget("pet-2");
  EXPECT_EQ(store.find("/sheets/1/0.png"), nullptr);
  EXPECT_EQ(store.find("/sheets/2/3.png"), nullptr);
}

TEST(SheetStore, ServesNothingForAPathThatNamesNoKeptSheet) {
  app::SheetStore store;
  auto pack = pack_of("a", false);
  store.publish("pet", pack);
  ASSERT_NE(store.find("/sheets/1/1.png"), nullptr);
  for (const char* path : {"/sheets/1/2.png", "/sheets/2/0.png", "/sheets/0/0.png", "/sheets/01/0.png",
                           "/sheets/1/00.png", "/sheets/1/0.PNG", "/sheets/1/0.png/", "/sheets/1/0", "/sheets/1/.png",
                           "/sheets//0.png", "/sheets/1/+0.png", "/sheets/1/-1.png", "/sheets/1/0.png?x", "/sheets/1",
                           "/sheets/", "/sheets/18446744073709551617/0.png", "/index.html", "", "sheets/1/0.png"})
    EXPECT_EQ(store.find(path), nullptr) << path;
}

}  // namespace
}  // namespace pelu
