/*
 * Turns the list of pets into key-file text and back, and finds free labels and screen places for
 * new ones. Reading goes through a size-limited file read, then a label check, then a range check
 * on coordinates, and drops whatever fails instead of reporting an error; writing does return its
 * error. Nothing is kept between calls, so callers hold the list and pass it in.
 */
#include "shell/pets.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pelu::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view NUMBERED_PREFIX = "pet-";
// [pets] order=pet;pet-2;… and a group of each placed pet's x and y.
constexpr const char* LIST_GROUP = "pets";
constexpr const char* ORDER_KEY = "order";
// A list of sixteen pets is a few hundred bytes; anything much larger is not ours.
constexpr off_t FILE_MAX_BYTES = 64 * 1024;
// The page keeps a placed window this far inside its monitor.
constexpr int AREA_MARGIN = 8;
// Between pets placed side by side.
constexpr int PET_GAP = 16;

// Accepts one spelling per number, so comparing labels as text is enough to find duplicates:
// "pet-2" gives 2, while "pet-1", "pet-02", "pet-2x" and a number too big for unsigned give
// nothing.
std::optional<unsigned> pet_number(std::string_view label) {
  if (label == FIRST_PET) return 1;
  if (!label.starts_with(NUMBERED_PREFIX)) return std::nullopt;
  const std::string_view digits = label.substr(NUMBERED_PREFIX.size());
  if (digits.empty() || digits.front() == '0') return std::nullopt;
  unsigned number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number < 2) return std::nullopt;
  return number;
}

std::optional<std::string> read_small_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat status{};
  // The checks use the open descriptor, not the path, so they describe the very file that is read
  // next.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= FILE_MAX_BYTES) {
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    // A read may return fewer bytes than asked for, hence the loop. If the file ends before the
    // size taken above, the partial text is dropped.
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (done == bytes.size()) text = std::move(bytes);
  }
  ::close(fd);
  return text;
}

// Gives nothing for a missing key, a value that is not a number, or one out of range, so 40000 is
// rejected rather than wrapped.
std::optional<int> coordinate(GKeyFile* file, const char* group, const char* key) {
  GError* error = nullptr;
  const gint64 value = g_key_file_get_int64(file, group, key, &error);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  // X keeps 16 bits of a position.
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<int>(value);
}

// Edges that only touch do not overlap: a rectangle at x 0 with width 100 leaves x 100 free.
bool overlaps(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

bool is_pet_label(std::string_view label) { return pet_number(label).has_value(); }

// Fills gaps first: with "pet", "pet-2" and "pet-4" the result is "pet-3", so a removed pet's
// label can come back.
std::string next_pet_label(std::span<const Pet> pets) {
  for (unsigned number = 2;; ++number) {
    std::string label = std::string(NUMBERED_PREFIX) + std::to_string(number);
    if (std::ranges::none_of(pets, [&](const Pet& pet) { return pet.label == label; })) return label;
  }
}

std::vector<Pet> read_pets(const fs::path& file) {
  // The first pet is in the list before anything is read, so every way out returns at least that
  // one.
  std::vector<Pet> pets{{std::string(FIRST_PET), std::nullopt}};
  const auto text = read_small_file(file);
  if (!text) return pets;
  GKeyFile* keys = g_key_file_new();
  if (g_key_file_load_from_data(keys, text->data(), text->size(), G_KEY_FILE_NONE, nullptr)) {
    gchar** labels = g_key_file_get_string_list(keys, LIST_GROUP, ORDER_KEY, nullptr, nullptr);
    // The list is null when the group or key is missing, which the loop treats as empty.
    for (gchar** label = labels; label && *label; ++label) {
      const std::string_view name = *label;
      if (!is_pet_label(name)) continue;
      const auto x = coordinate(keys, *label, "x");
      const auto y = coordinate(keys, *label, "y");
      // One valid coordinate without the other counts as never placed.
      const std::optional<Point> position = x && y ? std::optional(Point{*x, *y}) : std::nullopt;
      if (name == FIRST_PET) {
        // The first pet is already in the list, so its entry only supplies the position. The loop
        // runs on after the list is full, so this entry is honoured even when it comes last.
        pets.front().position = position;
      } else if (pets.size() < MAX_PETS &&
                 std::ranges::none_of(pets, [&](const Pet& pet) { return pet.label == name; })) {
        pets.push_back({std::string(name), position});
      }
    }
    g_strfreev(labels);
  }
  g_key_file_free(keys);
  return pets;
}

std::string pets_text(std::span<const Pet> pets) {
  GKeyFile* keys = g_key_file_new();
  std::vector<const gchar*> labels;
  // These pointers borrow the labels' own storage, so the pets must stay unchanged until the list
  // is set.
  for (const Pet& pet : pets) labels.push_back(pet.label.c_str());
  g_key_file_set_string_list(keys, LIST_GROUP, ORDER_KEY, labels.data(), labels.size());
  for (const Pet& pet : pets) {
    // A pet without a position gets no group of its own, and reading it back finds no coordinates
    // and gives an empty position again.
    if (!pet.position) continue;
    g_key_file_set_int64(keys, pet.label.c_str(), "x", pet.position->x);
    g_key_file_set_int64(keys, pet.label.c_str(), "y", pet.position->y);
  }
  gsize length = 0;
  gchar* data = g_key_file_to_data(keys, &length, nullptr);
  std::string text(data, length);
  g_free(data);
  g_key_file_free(keys);
  return text;
}

std::expected<void, std::string> write_pets(const fs::path& file, std::span<const Pet> pets) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return std::unexpected(error.message());
  const std::string text = pets_text(pets);
  GError* failure = nullptr;
  if (!g_file_set_contents_full(file.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &failure)) {
    // The message belongs to the error, so it is copied before the error is freed.
    std::string reason = failure->message;
    g_error_free(failure);
    return std::unexpected(reason);
  }
  return {};
}

Point place_new_pet(const Rect& area, Extent size, std::span<const Rect> others) {
  const int left = area.x + AREA_MARGIN;
  const int top = area.y + AREA_MARGIN;
  // Never less than the left margin, since std::clamp needs its low bound no higher than its high
  // one. A pet too large for the area ends up at the left and top margins.
  const int right = std::max(left, area.x + area.width - size.width - AREA_MARGIN);
  const int bottom = std::max(top, area.y + area.height - size.height - AREA_MARGIN);
  const Point middle{std::clamp(area.x + (area.width - size.width) / 2, left, right),
                     std::clamp(area.y + (area.height - size.height) / 2, top, bottom)};
  // For a 1000 by 800 area at the origin and a 200 by 200 pet, the corner may range from 8 to 792
  // across and 8 to 592 down, the middle is (400, 300), a step is 216 and up to four rings are
  // searched.
  const int step_x = size.width + PET_GAP;
  const int step_y = size.height + PET_GAP;
  // Rings of places around the middle, as far as the area reaches; the nearest free one wins.
  const int rings = std::max((right - left) / step_x, (bottom - top) / step_y) + 1;
  std::optional<Point> best;
  double best_distance = std::numeric_limits<double>::infinity();
  // Stops after the first ring with a free place, so distances are compared only within one ring.
  for (int ring = 0; ring <= rings && !best; ++ring) {
    for (int row = -ring; row <= ring; ++row) {
      for (int column = -ring; column <= ring; ++column) {
        // Skips the inside of the square, which earlier rings have already tried.
        if (std::max(std::abs(row), std::abs(column)) != ring) continue;
        const Point at{middle.x + column * step_x, middle.y + row * step_y};
        if (at.x < left || at.x > right || at.y < top || at.y > bottom) continue;
        const Rect place{at.x, at.y, size.width, size.height};
        if (std::ranges::any_of(others, [&](const Rect& other) { return overlaps(place, other); })) continue;
        const double distance = std::hypot(at.x - middle.x, at.y - middle.y);
        // Strictly less, so the first of equal places in scan order stays: in the example above,
        // with only the middle taken, the place above it at (400, 84) wins.
        if (distance < best_distance) {
          best = at;
          best_distance = distance;
        }
      }
    }
  }
  return best.value_or(middle);
}

}  // namespace pelu::shell
