/*
 * Runs whole character packs through the loader, from bytes in memory and from files on disk, and
 * checks the loaded result or the exact message. The table tests start from a fixture that loads,
 * bend one or two things, pack it into a ZIP and load it, so the message names the fault that was
 * met first. That makes the order of checks part of what is tested: manifest, version, package
 * name, idle sheet, optional sheets, then custom actions one after another. The path tests add
 * what memory cannot show: missing files, links, leaked descriptors, and a path that changes while
 * it is being opened.
 */
#include "pack/loader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "pack/format.hpp"
#include "pack/json_writer.hpp"
#include "pack/manifest.hpp"
#include "pack_fixture.hpp"

namespace pelu::pack {
namespace {

namespace fx = pelu::pack::testing;
using Json = nlohmann::ordered_json;

constexpr const char* IDLE_BASE64 = "iVBORw0KGgoAAAANSUhEUgAABAAAAAQA";  // the bare 24-byte header

// "OK" or the loader's message, so that a table prints what went wrong.
std::string outcome(const fx::PackFiles& files) {
  // Kept in a named variable so that the bytes live until the load has returned.
  const std::string archive = fx::pack_archive(files);
  const auto pack = load_pack_from_bytes(fx::as_bytes(archive));
  return pack ? "OK" : pack.error();
}

// Asks read_manifest for its own wording, so the tables pin the loader's prefix and not the
// parser's text. If the manifest is accepted after all, the returned sentence matches no loader
// message and the row fails.
std::string manifest_error(const std::string& text) {
  const auto manifest = read_manifest(text);
  return manifest ? "read_manifest accepted " + text : "manifest.json 格式錯誤：" + manifest.error();
}

// Counts units, not bytes: 65 copies of 揮 are 65 characters but 195 bytes in UTF-8, which lets the
// name rows tell a character limit from a byte limit.
std::string repeat(const std::string& unit, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

// Adds both halves of an action, its manifest record and its sheet. The sheet is made from the id
// alone, so a wrong sprite_path in the record does not move it. The default of 24 bytes is the
// shortest PNG header that passes. Rows about a missing or faulty sheet push the record by itself.
void add_action(fx::PackFiles& files, Json action, std::size_t sheet_bytes = 24) {
  files.manifest["custom_actions"].push_back(action);
  files.entries.push_back(fx::action_sheet(action["id"], sheet_bytes));
}

// A manifest padded with trailing white space to exactly `size` bytes.
std::string manifest_of_size(std::size_t size) {
  // JSON allows white space after the value, so the padding changes the size and not the meaning.
  // The size must not be below the length of the dumped text, or resize would cut it.
  std::string text = fx::PackFiles{}.manifest.dump();
  text.resize(size, ' ');
  return text;
}

// bend receives a fresh default pack, which loads as it stands, so a message can come only from
// what the row changed.
struct Case {
  const char* name;
  std::function<void(fx::PackFiles&)> bend;
  std::string expected;  // "OK" or the exact message
};

void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // Made anew for every row, so that no change carries over to the next one.
    fx::PackFiles files;
    c.bend(files);
    EXPECT_EQ(outcome(files), c.expected) << c.name;
  }
}

TEST(LoadPack, ManifestAndStateSheetChecksInTheirOrder) {
  const std::string bad_json = "{\"schema_version\": \"1.0\",";
  const std::string duplicate_key = R"({"schema_version":"1.0","package_name":"a","package_name":"b"})";
  const std::string negative_duration =
      R"({"schema_version":"1.0","package_name":"pelu","loop_durations_ms":{"idle":-1}})";
  // Captures by value, because the returned function runs later, inside run, when these parameters
  // are gone.
  const auto sheet = [](const char* name, std::string bytes) {
    return [=](fx::PackFiles& f) { f.entries.push_back({name, bytes}); };
  };
  run({
      {"manifest missing", [](auto& f) { f.with_manifest = false; }, "角色包缺少必要檔案：manifest.json"},
      {"manifest under another case",
       [](auto& f) {
         // Stores the same manifest text under the other name, so nothing but the letter case can
         // make it missing.
         f.with_manifest = false;
         f.entries.push_back({"Manifest.json", f.manifest.dump()});
       },
       "角色包缺少必要檔案：manifest.json"},
      {"manifest one byte over its limit", [](auto& f) { f.manifest_text = manifest_of_size(MANIFEST_MAX_BYTES + 1); },
       "檔案超過允許大小：manifest.json"},
      {"manifest not JSON", [&](auto& f) { f.manifest_text = bad_json; }, manifest_error(bad_json)},
      {"manifest key repeated", [&](auto& f) { f.manifest_text = duplicate_key; }, manifest_error(duplicate_key)},
      {"negative duration", [&](auto& f) { f.manifest_text = negative_duration; }, manifest_error(negative_duration)},
      {"version 2.0", [](auto& f) { f.manifest["schema_version"] = "2.0"; },
       "目前只支援 PeluPack 1.x，這份角色包是 2.0"},
      {"version 1", [](auto& f) { f.manifest["schema_version"] = "1"; }, "目前只支援 PeluPack 1.x，這份角色包是 1"},
      {"version 10.0", [](auto& f) { f.manifest["schema_version"] = "10.0"; },
       "目前只支援 PeluPack 1.x，這份角色包是 10.0"},
      {"version with a leading space", [](auto& f) { f.manifest["schema_version"] = " 1.0"; },
       "目前只支援 PeluPack 1.x，這份角色包是  1.0"},
      {"version before package name",
       [](auto& f) {
         // Both fields are wrong. Answering with the version shows that it is checked first, so a
         // pack of another format is not judged by the 1.x naming rules.
         f.manifest["schema_version"] = "0.9";
         f.manifest["package_name"] = "Pelu";
       },
       "目前只支援 PeluPack 1.x，這份角色包是 0.9"},
      {"package name upper case", [](auto& f) { f.manifest["package_name"] = "Pelu"; },
       "角色包 package_name 只能使用小寫英文字母、數字、底線和連字號"},
      {"package name with a space", [](auto& f) { f.manifest["package_name"] = "pe lu"; },
       "角色包 package_name 只能使用小寫英文字母、數字、底線和連字號"},
      {"package name with a dot", [](auto& f) { f.manifest["package_name"] = "pe.lu"; },
       "角色包 package_name 只能使用小寫英文字母、數字、底線和連字號"},
      {"package name non-ASCII", [](auto& f) { f.manifest["package_name"] = "pelü"; },
       "角色包 package_name 只能使用小寫英文字母、數字、底線和連字號"},
      {"package name empty", [](auto& f) { f.manifest["package_name"] = ""; },
       "角色包 package_name 只能使用小寫英文字母、數字、底線和連字號"},
      {"package name before idle sheet",
       [](auto& f) {
         // An empty name and no idle sheet: the name is refused before any sheet is looked for.
         f.manifest["package_name"] = "";
         f.entries.clear();
       },
       "角色包 package_name 只能使用小寫英文字母、數字、底線和連字號"},
      {"idle missing", [](auto& f) { f.entries.clear(); }, "角色包缺少必要檔案：sprites/idle.png"},
      {"idle under another case", [](auto& f) { f.entries = {{"Sprites/Idle.png", fx::png_sheet()}}; },
       "角色包缺少必要檔案：sprites/idle.png"},
      {"idle with a backslash", [](auto& f) { f.entries = {{"sprites\\idle.png", fx::png_sheet()}}; },
       "角色包缺少必要檔案：sprites/idle.png"},
      {"idle one byte over its limit",
       [](auto& f) { f.entries = {{"sprites/idle.png", fx::png_sheet(1024, 1024, SHEET_MAX_BYTES + 1)}}; },
       "檔案超過允許大小：sprites/idle.png"},
      {"idle a JPEG", [](auto& f) { f.entries = {{"sprites/idle.png", "\xFF\xD8\xFF\xE0" + std::string(40, '\0')}}; },
       "sprites/idle.png 不是有效的 PNG 圖片"},
      {"idle 1024 by 768", [](auto& f) { f.entries = {{"sprites/idle.png", fx::png_sheet(1024, 768)}}; },
       "sprites/idle.png 尺寸須為 1024 × 1024，收到 1024 × 768"},
      {"idle before optional sheets",
       [](auto& f) {
         // The idle header is one byte short and the sleeping sheet is no image either, so the
         // message tells which was examined first.
         f.entries = {{"sprites/idle.png", fx::png_sheet(1024, 1024, 23)}, {"sprites/sleeping.png", "x"}};
       },
       "sprites/idle.png 不是有效的 PNG 圖片"},
      {"sleeping 512 by 512", sheet("sprites/sleeping.png", fx::png_sheet(512, 512)),
       "sprites/sleeping.png 尺寸須為 1024 × 1024，收到 512 × 512"},
      {"walking one byte over its limit", sheet("sprites/walking.png", fx::png_sheet(1024, 1024, SHEET_MAX_BYTES + 1)),
       "檔案超過允許大小：sprites/walking.png"},
      {"dragging not a PNG", sheet("sprites/dragging.png", "GIF89a"), "sprites/dragging.png 不是有效的 PNG 圖片"},
      {"sleeping before walking before dragging",
       [](auto& f) {
         // Added in the reverse of the expected order, so the answer follows the loader's own
         // sequence and not the order of entries in the archive.
         f.entries.push_back({"sprites/dragging.png", "x"});
         f.entries.push_back({"sprites/walking.png", "x"});
         f.entries.push_back({"sprites/sleeping.png", "x"});
       },
       "sprites/sleeping.png 不是有效的 PNG 圖片"},
      {"optional sheet before custom actions",
       [](auto& f) {
         f.entries.push_back({"sprites/walking.png", "x"});
         // Playback "Loop" would be refused as well, so this row fails differently if actions are
         // examined before the optional sheets.
         add_action(f, fx::action_json("wave", "Loop"));
       },
       "sprites/walking.png 不是有效的 PNG 圖片"},
  });
}

TEST(LoadPack, CustomActionChecksInTheirOrder) {
  // Replaces one key of an otherwise valid action and supplies its sheet, leaving that key as the
  // only fault.
  const auto with = [](std::string key, Json value) {
    return [=](fx::PackFiles& f) {
      Json action = fx::action_json("wave");
      action[key] = value;
      add_action(f, action);
    };
  };
  // Builds sprite_path from the same id, so the path agrees with it and cannot be the reason for
  // the refusal. No sheet is added: a bad id has to be reported before the sheet is read.
  const auto with_id = [](std::string id) {
    return [=](fx::PackFiles& f) {
      Json action = fx::action_json("wave");
      action["id"] = id;
      action["sprite_path"] = "sprites/actions/" + id + ".png";
      f.manifest["custom_actions"].push_back(action);
    };
  };
  // With a space on each side this makes 1 + 63 + 1 = 65 characters, one too many. The row is
  // refused although the trimmed name would fit, so the length is counted before trimming.
  const std::string letters_63 = repeat("a", 63);
  run({
      {"21 valid actions",
       [](auto& f) {
         // Gives the ids a0 to a20, all distinct and with sheets, so only their number is wrong.
         for (int i = 0; i < 21; ++i) add_action(f, fx::action_json(std::string("a").append(std::to_string(i))));
       },
       "自訂動作最多支援 20 個"},
      {"21 actions are counted before any is examined",
       [](auto& f) {
         // The id "Bad" would be refused for its upper case letter, and no sheets exist; the count
         // has to be checked ahead of both.
         for (int i = 0; i < 21; ++i) f.manifest["custom_actions"].push_back(fx::action_json("Bad"));
       },
       "自訂動作最多支援 20 個"},
      {"id upper case", with_id("Wave"), "自訂動作識別碼格式不正確：Wave"},
      {"id starts with underscore", with_id("_wave"), "自訂動作識別碼格式不正確：_wave"},
      {"id starts with hyphen", with_id("-wave"), "自訂動作識別碼格式不正確：-wave"},
      {"id with a dot", with_id("wa.ve"), "自訂動作識別碼格式不正確：wa.ve"},
      {"id with a space", with_id("wa ve"), "自訂動作識別碼格式不正確：wa ve"},
      {"id non-ASCII", with_id("揮手"), "自訂動作識別碼格式不正確：揮手"},
      {"id empty", with_id(""), "自訂動作識別碼格式不正確："},
      {"id of 49 characters", with_id(repeat("a", 49)), "自訂動作識別碼格式不正確：" + repeat("a", 49)},
      {"id repeated after the first sheet was read",
       [](auto& f) {
         // The first action is complete and gets as far as its sheet. The second has the same id
         // but another playback, so the id alone makes it a repeat.
         add_action(f, fx::action_json("wave"));
         f.manifest["custom_actions"].push_back(fx::action_json("wave", "one-shot"));
       },
       "自訂動作識別碼重複：wave"},
      {"display name blank", with("display_name", " \t\u3000"), "自訂動作名稱無效：wave"},
      {"display name empty", with("display_name", ""), "自訂動作名稱無效：wave"},
      {"display name of 65 Chinese characters", with("display_name", repeat("揮", 65)), "自訂動作名稱無效：wave"},
      {"display name of 65 with a space each side", with("display_name", " " + letters_63 + " "),
       "自訂動作名稱無效：wave"},
      {"playback Loop", with("playback", "Loop"), "自訂動作播放方式無效：wave"},
      {"playback with a trailing space", with("playback", "one-shot "), "自訂動作播放方式無效：wave"},
      {"duration 249", with("duration_ms", 249), "自訂動作播放時間超出範圍：wave"},
      {"duration 60001", with("duration_ms", 60001), "自訂動作播放時間超出範圍：wave"},
      {"duration 0", with("duration_ms", 0), "自訂動作播放時間超出範圍：wave"},
      {"sprite path upper case even when that entry exists",
       [](auto& f) {
         // An image does exist at the path given, yet the path must be the one derived from the
         // id, sprites/actions/wave.png.
         Json action = fx::action_json("wave");
         action["sprite_path"] = "sprites/actions/Wave.png";
         add_action(f, action);
         f.entries.push_back({"sprites/actions/Wave.png", fx::png_sheet()});
       },
       "自訂動作圖片路徑不正確：wave"},
      {"sprite path with ./", with("sprite_path", "./sprites/actions/wave.png"), "自訂動作圖片路徑不正確：wave"},
      {"sprite path .PNG", with("sprite_path", "sprites/actions/wave.PNG"), "自訂動作圖片路徑不正確：wave"},
      {"bad playback reported before the missing sheet",
       [](auto& f) { f.manifest["custom_actions"].push_back(fx::action_json("wave", "Loop")); },
       "自訂動作播放方式無效：wave"},
      {"sheet missing", [](auto& f) { f.manifest["custom_actions"].push_back(fx::action_json("wave")); },
       "角色包缺少必要檔案：sprites/actions/wave.png"},
      {"sheet one byte over its limit",
       [](auto& f) { add_action(f, fx::action_json("wave"), ACTION_SHEET_MAX_BYTES + 1); },
       "檔案超過允許大小：sprites/actions/wave.png"},
      {"sheet not a PNG",
       [](auto& f) {
         f.manifest["custom_actions"].push_back(fx::action_json("wave"));
         f.entries.push_back({"sprites/actions/wave.png", "not an image"});
       },
       "sprites/actions/wave.png 不是有效的 PNG 圖片"},
      {"sheet of 256 by 256",
       [](auto& f) {
         f.manifest["custom_actions"].push_back(fx::action_json("wave"));
         f.entries.push_back({"sprites/actions/wave.png", fx::png_sheet(256, 256)});
       },
       "sprites/actions/wave.png 尺寸須為 1024 × 1024，收到 256 × 256"},
      {"fifth sheet over the total is refused before its image is checked",
       [](auto& f) {
         // Four sheets at their limit fill the 64 MiB total exactly, 16 MiB each, so the single
         // byte of the fifth goes over. That byte is no PNG either, which shows that the total is
         // checked before the image.
         for (const char* id : {"a", "b", "c", "d"}) add_action(f, fx::action_json(id), ACTION_SHEET_MAX_BYTES);
         f.manifest["custom_actions"].push_back(fx::action_json("e"));
         f.entries.push_back({"sprites/actions/e.png", "x"});
       },
       "自訂動作圖片總大小超過 64 MiB"},
      {"first faulty action wins",
       [](auto& f) {
         // The second action has a bad playback and the third a bad id. Within one action the id
         // is checked first, so the answer about jump shows that actions are finished one by one,
         // not checked id by id across the list.
         add_action(f, fx::action_json("wave"));
         f.manifest["custom_actions"].push_back(fx::action_json("jump", "bounce"));
         f.manifest["custom_actions"].push_back(fx::action_json("Dance"));
       },
       "自訂動作播放方式無效：jump"},
  });
}

// Holds the accepted side of the limits refused above, such as 48 characters against 49, 250 ms
// against 249 and 20 actions against 21. Moving a limit means changing both tests.
TEST(LoadPack, AcceptsEveryLimitExactly) {
  const auto with = [](std::string key, Json value) {
    return [=](fx::PackFiles& f) {
      Json action = fx::action_json("wave");
      action[key] = value;
      add_action(f, action);
    };
  };
  // Unlike its namesake in the refusal test, this one adds the sheet too, since the pack has to
  // load completely.
  const auto with_id = [](std::string id) { return [=](fx::PackFiles& f) { add_action(f, fx::action_json(id)); }; };
  run({
      {"manifest at its limit", [](auto& f) { f.manifest_text = manifest_of_size(MANIFEST_MAX_BYTES); }, "OK"},
      {"idle at its limit",
       [](auto& f) { f.entries = {{"sprites/idle.png", fx::png_sheet(1024, 1024, SHEET_MAX_BYTES)}}; }, "OK"},
      {"versions 1.9.1, 1. and 1.x", [](auto& f) { f.manifest["schema_version"] = "1.9.1"; }, "OK"},
      {"version bare prefix", [](auto& f) { f.manifest["schema_version"] = "1."; }, "OK"},
      {"package name of every allowed kind", [](auto& f) { f.manifest["package_name"] = "a-z_0-9"; }, "OK"},
      {"extra entries and keys",
       [](auto& f) {
         // Unknown keys may hold nested objects, fractions and null without harm, and entries the
         // loader does not ask for are left unexamined, even a .png that is no image.
         f.manifest["author"] = {{"name", "someone"}, {"links", {1, 2.5, nullptr}}};
         f.entries.push_back({"readme.txt", "hello"});
         f.entries.push_back({"sprites/extra.png", "not checked"});
         f.entries.push_back({"sprites/actions/", ""});
       },
       "OK"},
      {"20 actions",
       [](auto& f) {
         for (int i = 0; i < 20; ++i) add_action(f, fx::action_json(std::string("a").append(std::to_string(i))));
       },
       "OK"},
      {"id of 48 characters", with_id(repeat("a", 48)), "OK"},
      {"id wave-2_b", with_id("wave-2_b"), "OK"},
      {"id 9lives", with_id("9lives"), "OK"},
      {"display name of 64 Chinese characters", with("display_name", repeat("揮", 64)), "OK"},
      {"display name of 64 with a leading space", with("display_name", std::string(" ").append(repeat("a", 63))), "OK"},
      {"duration 250", with("duration_ms", 250), "OK"},
      {"duration 60000", with("duration_ms", 60000), "OK"},
      {"playback one-shot", with("playback", "one-shot"), "OK"},
      {"sheet at its limit", [](auto& f) { add_action(f, fx::action_json("wave"), ACTION_SHEET_MAX_BYTES); }, "OK"},
      {"four sheets at their limit make exactly the total",
       [](auto& f) {
         // The sum equals the total limit, which still passes; one byte more is refused in the
         // test above.
         for (const char* id : {"a", "b", "c", "d"}) add_action(f, fx::action_json(id), ACTION_SHEET_MAX_BYTES);
       },
       "OK"},
  });
}

// Writes the loaded pack as JSON so that one string comparison covers all its fields. The "error:
// " prefix keeps a failed load from looking like a reply.
std::string loaded_json(const fx::PackFiles& files) {
  const std::string archive = fx::pack_archive(files);
  auto pack = load_pack_from_bytes(fx::as_bytes(archive));
  return pack ? loaded_pack_json(std::move(*pack)) : "error: " + pack.error();
}

TEST(LoadPack, AnswersTheLoadedPack) {
  fx::PackFiles files;
  // The pack's display name keeps its outer spaces, while the action's name below, with a wide
  // space before it and a plain one after, comes out trimmed as 揮手.
  files.manifest["display_name"] = " 小 Pelu ";
  // One value of each kind: 250 is the lowest in range and is used, 60001 is one too high and
  // gives way to 1200, and jump is no state and is ignored. Sleeping is not listed and gets 5000.
  files.manifest["loop_durations_ms"] = {{"idle", 250}, {"walking", 60001}, {"jump", 500}};
  Json wave = fx::action_json("wave", "one-shot", 800);
  wave["display_name"] = "\u3000揮手 ";
  add_action(files, wave);
  add_action(files, fx::action_json("dance"));
  // Two bytes longer than the idle sheet, so its Base64 ends in AAA= and a mix-up of the two
  // sheets would show in the text.
  files.entries.push_back({"sprites/sleeping.png", fx::png_sheet(1024, 1024, 26)});
  const std::string expected = std::string(R"({"package_name":"pelu","display_name":" 小 Pelu ",)") + R"("idle":")" +
                               IDLE_BASE64 + R"(","sleeping":")" + IDLE_BASE64 + R"(AAA=","walking":null,)" +
                               R"("dragging":null,"durations_ms":{"idle":250,"sleeping":5000,"walking":1200,)" +
                               R"("dragging":1200},"custom_actions":[{"id":"wave","display_name":"揮手",)" +
                               R"("playback":"one-shot","duration_ms":800,"sprite":")" + IDLE_BASE64 +
                               R"("},{"id":"dance","display_name":"動作 dance","playback":"loop",)" +
                               R"("duration_ms":1000,"sprite":")" + IDLE_BASE64 + R"("}]})";
  EXPECT_EQ(loaded_json(files), expected);
}

// White space decides only whether the fallback is used. A name with any other character in it is
// shown exactly as written, spaces included.
TEST(LoadPack, ShowsThePackageNameWhenTheDisplayNameIsBlank) {
  struct NameCase {
    const char* name;
    std::optional<std::string> display_name;
    std::string shown;
  };
  // The wide space U+3000 and the no-break space U+00A0 count as white space here; the zero width
  // space U+200B does not, so a name made of it alone is kept.
  const NameCase cases[] = {
      {"absent", std::nullopt, "pelu"},
      {"empty", "", "pelu"},
      {"three spaces", "   ", "pelu"},
      {"other white space", "\t\u3000\u00A0\n", "pelu"},
      {"surrounding spaces kept", "  小 Pelu  ", "  小 Pelu  "},
      {"zero width space is text", "\u200B", "\u200B"},
  };
  for (const auto& c : cases) {
    fx::PackFiles files;
    // An absent name leaves the key out of the manifest altogether, which is a different input
    // from an empty string.
    if (c.display_name) files.manifest["display_name"] = *c.display_name;
    const std::string archive = fx::pack_archive(files);
    const auto pack = load_pack_from_bytes(fx::as_bytes(archive));
    ASSERT_TRUE(pack) << c.name << ": " << pack.error();
    EXPECT_EQ(pack->display_name, c.shown) << c.name;
    EXPECT_EQ(pack->package_name, "pelu") << c.name;
  }
}

// Calls state_duration on a manifest built by hand, with no archive involved. The third argument,
// 3000, is the fallback.
TEST(StateDuration, UsesTheManifestValueOnlyWithinRange) {
  struct DurationCase {
    const char* name;
    std::map<std::string, std::uint64_t> loop_durations_ms;
    std::uint64_t expected;
  };
  // A value out of range is dropped, not clamped: 60001 gives 3000 and not 60000. This is gentler
  // than the rule for custom actions, where the same number refuses the pack.
  const DurationCase cases[] = {
      {"absent", {}, 3000},
      {"250 used", {{"idle", 250}}, 250},
      {"60000 used", {{"idle", 60000}}, 60000},
      {"249 set aside", {{"idle", 249}}, 3000},
      {"100 set aside", {{"idle", 100}}, 3000},
      {"60001 set aside", {{"idle", 60001}}, 3000},
      {"0 set aside", {{"idle", 0}}, 3000},
      {"largest value set aside", {{"idle", UINT64_MAX}}, 3000},
      {"other state's key", {{"walking", 500}}, 3000},
      {"key under another case", {{"Idle", 500}}, 3000},
      {"unknown key", {{"jump", 500}}, 3000},
  };
  for (const auto& c : cases) {
    Manifest manifest;
    manifest.loop_durations_ms = c.loop_durations_ms;
    EXPECT_EQ(state_duration(manifest, "idle", 3000), c.expected) << c.name;
  }
}

TEST(LoadPack, DurationsHoldAllFourStatesEvenWithoutTheirSheets) {
  fx::PackFiles files;
  // No optional sheet is in this pack. Sleeping at 100 is below the range and falls back to 5000,
  // while dragging at 700 is used although there is nothing to drag with it.
  files.manifest["loop_durations_ms"] = {{"sleeping", 100}, {"dragging", 700}};
  const std::string archive = fx::pack_archive(files);
  const auto pack = load_pack_from_bytes(fx::as_bytes(archive));
  ASSERT_TRUE(pack) << pack.error();
  EXPECT_EQ(pack->durations_ms.idle, 3000u);
  EXPECT_EQ(pack->durations_ms.sleeping, 5000u);
  EXPECT_EQ(pack->durations_ms.walking, 1200u);
  EXPECT_EQ(pack->durations_ms.dragging, 700u);
  EXPECT_FALSE(pack->sleeping || pack->walking || pack->dragging);
  EXPECT_TRUE(pack->custom_actions.empty());
}

TEST(LoadPack, ByteLevelFaultsOfTheArchive) {
  struct FaultCase {
    const char* name;
    std::function<void(std::string&)> patch;
    std::string expected;
  };
  fx::PackFiles files;
  // Gives the rows below an optional sheet to damage, since the default pack carries none.
  files.entries.push_back({"sprites/walking.png", fx::png_sheet(1024, 1024, 4096)});
  const std::string valid = fx::pack_archive(files);
  // An encrypted optional sheet is not treated as absent: the name is there, so the load fails
  // with the message for a required file. Halving the archive loses the end record, which a ZIP
  // keeps at its end and which a reader needs to find the entries.
  const FaultCase cases[] = {
      {"untouched", [](std::string&) {}, "OK"},
      {"truncated", [](std::string& a) { a.resize(a.size() / 2); }, "不是有效的 ZIP 角色包：Not a zip archive"},
      {"encrypted manifest", [](std::string& a) { fx::set_encrypted_flag(a, "manifest.json"); },
       "角色包缺少必要檔案：manifest.json"},
      {"encrypted optional sheet", [](std::string& a) { fx::set_encrypted_flag(a, "sprites/walking.png"); },
       "角色包缺少必要檔案：sprites/walking.png"},
      {"manifest declares more than its limit",
       [](std::string& a) { fx::set_declared_size(a, "manifest.json", MANIFEST_MAX_BYTES + 1); },
       "檔案超過允許大小：manifest.json"},
      {"sheet CRC mismatch", [](std::string& a) { fx::set_crc(a, "sprites/walking.png", 0); },
       "讀取 sprites/walking.png 失敗：CRC error"},
  };
  for (const auto& c : cases) {
    // A copy per row, since the patch edits in place and the next row needs the valid bytes again.
    std::string archive = valid;
    c.patch(archive);
    const auto pack = load_pack_from_bytes(fx::as_bytes(archive));
    EXPECT_EQ(pack ? "OK" : pack.error(), c.expected) << c.name;
  }
}

// Listing the directory opens a descriptor of its own, which is counted too. It adds the same
// amount to every call, so the result is good for comparing two calls but not as an exact count.
std::size_t open_descriptors() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

TEST(LoadPackFromPath, FindsOpensAndClosesTheFile) {
  const fx::TempDir dir;
  const auto valid = dir.write("pelu.pelupack.zip", fx::pack_archive({}));
  fx::PackFiles no_idle;
  no_idle.entries.clear();
  const auto broken = dir.write("broken.pelupack.zip", fx::pack_archive(no_idle));
  const auto text = dir.write("notes.pelupack.zip", "just some notes\n");
  std::filesystem::create_directory(dir.path / "folder.pelupack.zip");
  std::filesystem::create_symlink(valid, dir.path / "link.pelupack.zip");
  // The target was never created, so the link itself exists but leads nowhere.
  std::filesystem::create_symlink(dir.path / "gone", dir.path / "dangling.pelupack.zip");

  struct PathCase {
    const char* name;
    std::string path;
    std::string expected;
  };
  const std::string not_found = "找不到 PeluPack 檔案，請重新匯入。";
  // The row with a leading space names a file that does not exist; trimming the path would find
  // the valid pack and answer OK. The NUL row works alike: a C call would stop reading at the NUL
  // and open the valid pack, so the loader has to refuse the whole string.
  const PathCase cases[] = {
      {"empty", "", not_found},
      {"only spaces", "   ", not_found},
      {"only Unicode white space", "\t\u3000\u00A0\n", not_found},
      {"folder", (dir.path / "folder.pelupack.zip").string(), not_found},
      {"missing file", (dir.path / "deleted.pelupack.zip").string(), not_found},
      {"dangling link", (dir.path / "dangling.pelupack.zip").string(), not_found},
      {"path is not trimmed", std::string(" ").append(valid.string()), not_found},
      {"path cut at a NUL", valid.string() + std::string(1, '\0') + "x", not_found},
      {"text file", text.string(), "不是有效的 ZIP 角色包：Not a zip archive"},
      {"fault inside the archive", broken.string(), "角色包缺少必要檔案：sprites/idle.png"},
      {"valid pack", valid.string(), "OK"},
      {"link to a valid pack", (dir.path / "link.pelupack.zip").string(), "OK"},
  };
  // Counted after the fixture files are written, so that only the loads can change it.
  const std::size_t descriptors = open_descriptors();
  for (const auto& c : cases) {
    const auto pack = load_pack_from_path(c.path);
    EXPECT_EQ(pack ? "OK" : pack.error(), c.expected) << c.name;
    // Checked while the result is still alive: the file must be closed by the time the load
    // returns, not when the pack is destroyed.
    EXPECT_EQ(open_descriptors(), descriptors) << c.name << " left a file open";
  }
}

// Between the loader's look at the path and its open, the path may come to name a FIFO, whose open
// would wait for a writer forever. Two links take turns at the path while loads run on a thread of
// their own, so that a blocked open shows as a missed deadline (and is then released), not a hung test.
TEST(LoadPackFromPath, APathSwappedForAFifoNeverBlocks) {
  const fx::TempDir dir;
  const auto valid = dir.write("pelu.pelupack.zip", fx::pack_archive({}));
  const auto fifo = dir.path / "fifo";
  // Asserted before any thread starts. Leaving the test later with a joinable thread would end the
  // whole process.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto path = dir.path / "swapped.pelupack.zip";
  std::filesystem::create_symlink(valid, path);

  std::atomic<bool> stop = false;
  // Starts with the FIFO because the path already names the pack. The new link is made under
  // another name and renamed over the path, which replaces it in one step, so the path is never
  // missing during the swaps.
  std::thread swapper([&] {
    for (bool to_fifo = true; !stop; to_fifo = !to_fifo) {
      std::filesystem::create_symlink(to_fifo ? fifo : valid, dir.path / "next");
      std::filesystem::rename(dir.path / "next", path);
    }
  });
  constexpr int LOADS = 3000;
  // Atomic because the main thread polls it. It goes up only after a load has returned, so a
  // blocked load holds it below LOADS.
  std::atomic<int> loads = 0;
  std::mutex mutex;
  // Keeps each distinct answer once, however many of the 3000 loads gave it. The main thread reads
  // it only after joining the loader.
  std::set<std::string> outcomes;
  std::thread loader([&] {
    for (; loads < LOADS; ++loads) {
      const auto pack = load_pack_from_path(path.string());
      const std::scoped_lock lock(mutex);
      outcomes.insert(pack ? "OK" : pack.error());
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (loads < LOADS && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Recorded before the rescue below. Once blocked loads are freed the count reaches LOADS anyway,
  // and a check made then would hide the block.
  const bool finished = loads == LOADS;
  // The swapper has to be gone before the path is removed, or its next rename would bring the path
  // back.
  stop = true;
  swapper.join();
  std::filesystem::remove(path);  // the loads that remain find nothing; a writer frees a blocked one
  while (loads < LOADS) {
    // Opening a FIFO for writing without blocking fails while nobody has it open for reading, so
    // this is repeated. When a load is waiting in its open, the call succeeds and wakes it, and
    // the close then gives it end of file.
    if (const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0) close(writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  loader.join();
  EXPECT_TRUE(finished) << "a load blocked on the FIFO";
  // Both answers are right, depending on which link a load met: the pack, or a path that leads to
  // no regular file. Anything left over is a failure.
  outcomes.erase("OK");
  outcomes.erase("找不到 PeluPack 檔案，請重新匯入。");
  // The message is built only when the check fails, so begin() is read only from a set that holds
  // something.
  EXPECT_TRUE(outcomes.empty()) << "also answered: " << *outcomes.begin();
}

}  // namespace
}  // namespace pelu::pack

namespace pelu::pack {
namespace {

// Takes the result by value so that the pack can be moved into the writer. Success and failure
// both become one string, which lets faulty archives be compared in the same way as valid ones.
std::string json_or_message(std::expected<LoadedPack, std::string> pack) {
  return pack ? loaded_pack_json(std::move(*pack)) : pack.error();
}

// A file is read through its own source; it must answer exactly what the same bytes in memory do.
TEST(LoadPackFromPath, ReadsAFileExactlyAsTheSameBytesInMemory) {
  std::string pattern = fx::png_sheet(1024, 1024, 24);
  // Follows a valid header with bytes that vary from place to place: i = 0 gives 0, i = 1 gives
  // the top byte of 2654435761, which is 158. A block read from the wrong offset therefore changes
  // the result, as it would not in a run of equal bytes. The odd 5 bytes keep the length off a
  // round block size.
  for (std::uint32_t i = 0; pattern.size() < 3 * 1024 * 1024 + 5; ++i) {
    pattern.push_back(static_cast<char>(i * 2654435761u >> 24));
  }
  fx::PackFiles large;
  // The same content once stored and once deflated, so both ways of reading an entry cover several
  // megabytes.
  large.entries = {{"sprites/idle.png", pattern, false}, {"sprites/walking.png", pattern, true}};
  add_action(large, fx::action_json("wave"));
  std::string bad_crc = fx::pack_archive(large);
  fx::set_crc(bad_crc, "sprites/walking.png", 1);
  const std::string valid = fx::pack_archive(large);

  struct SourceCase {
    const char* name;
    std::string archive;
  };
  // Dropping the last 30 bytes cuts into the end record of the ZIP, so that row compares two
  // refusals to open. The CRC row compares failures that come up later, while a sheet is being
  // read.
  const SourceCase cases[] = {
      {"small pack", fx::pack_archive({})},
      {"stored and deflated sheets past the read-ahead", valid},
      {"CRC mismatch", bad_crc},
      {"truncated", valid.substr(0, valid.size() - 30)},
  };
  const fx::TempDir dir;
  for (const auto& c : cases) {
    // Writes under the same name in every round, so a load must see the new content and nothing
    // kept from the file before it.
    const auto path = dir.write("pack.pelupack.zip", c.archive);
    const std::string from_file = json_or_message(load_pack_from_path(path.string()));
    const std::string from_memory = json_or_message(load_pack_from_bytes(fx::as_bytes(c.archive)));
    // Replies run to megabytes; on a mismatch the beginnings say enough.
    EXPECT_TRUE(from_file == from_memory)
        << c.name << "\n  file:   " << from_file.substr(0, 120) << "\n  memory: " << from_memory.substr(0, 120);
  }
}

}  // namespace
}  // namespace pelu::pack
