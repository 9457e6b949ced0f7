// The sheets the pet windows draw, prepared once for the device scale they are drawn at: decoded and
// scaled on a thread of their own, with their shapes and shadows. Seen only by this folder.
#pragma once

#include <cairo.h>
#include <glib.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "shell/sprite/image.hpp"
#include "shell/sprite/sheet_shapes.hpp"

namespace pelu::shell::gtk {

// One sheet at one scale, drawn straight from these surfaces (device pixels, no device scale).
class PreparedSheet {
 public:
  struct Shadows {
    sprite::SheetShadows shadows;
    std::array<cairo_surface_t*, sprite::FRAMES> masks{};  // A8, over `shadows`' bytes
  };

  PreparedSheet(int scale, sprite::ArgbImage pixels);
  ~PreparedSheet();
  PreparedSheet(const PreparedSheet&) = delete;
  PreparedSheet& operator=(const PreparedSheet&) = delete;

  int scale() const { return scale_; }
  int cell() const { return shapes_.cell; }
  cairo_surface_t* image() const { return image_; }
  const sprite::SheetShapes& shapes() const { return shapes_; }
  // What its pixels and shadows take.
  std::size_t bytes() const;
  // Built on first use of a style: the sleeping one is needed by one sheet of a pack at most.
  const Shadows& shadows(bool sleeping);

 private:
  int scale_;
  sprite::ArgbImage pixels_;
  cairo_surface_t* image_;
  sprite::SheetShapes shapes_;
  std::array<std::unique_ptr<Shadows>, 2> shadows_;
};

// A sheet asked for: ready, being prepared, or failed with the text the page gets.
using SheetLookup = std::variant<std::shared_ptr<PreparedSheet>, std::monostate, std::string>;

class SpriteSheets {
 public:
  // The bytes a URL names, from the resources the host serves; nullptr for none.
  using Source = std::function<std::shared_ptr<const std::string>(const std::string& url)>;
  // Called on the main thread each time a sheet is ready or has failed.
  using Finished = std::function<void()>;

  SpriteSheets(Source source, Finished finished);
  // Waits for the sheet being prepared; the others are dropped.
  ~SpriteSheets();
  SpriteSheets(const SpriteSheets&) = delete;
  SpriteSheets& operator=(const SpriteSheets&) = delete;

  // The sheet of `url` at `scale`, prepared first of all when it is not yet.
  SheetLookup find(const std::string& url, int scale);
  // Sheets the page of pet `owner` is likely to show, the likeliest first, prepared in this order after
  // anything asked for, until the sheets prepared ahead for every pet take AHEAD_MAX_BYTES (each pet's
  // likeliest first); the ones named before for that pet are let go.
  void prepare_ahead(const std::string& owner, std::vector<std::string> urls, int scale);
  // What the windows show now, kept while they do; with the ahead sheets and the last few shown, the
  // only sheets kept.
  void set_shown(std::vector<std::pair<std::string, int>> shown);

 private:
  struct Key {
    std::string url;
    int scale;
    auto operator<=>(const Key&) const = default;
  };
  struct Entry {
    SheetLookup state = std::monostate{};
    unsigned long used = 0;  // when last shown or asked for, for keeping the latest few
  };
  struct Job {
    Key key;
    std::shared_ptr<const std::string> bytes;
  };

  void queue(const Key& key, bool urgent);
  void work();
  void take_results();
  void evict();
  void keep_ahead_within_budget();

  Source source_;
  Finished finished_;
  std::map<Key, Entry> entries_;
  std::map<std::string, std::vector<Key>> ahead_;  // by owner
  std::vector<Key> shown_;
  unsigned long uses_ = 0;

  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::vector<std::pair<Key, SheetLookup>> results_;
  guint results_idle_ = 0;
  bool stopping_ = false;
  std::thread worker_;  // last: it starts once everything it uses exists
};

}  // namespace pelu::shell::gtk
