#include "shell/gtk/sprite_sheets.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

namespace pelu::shell::gtk {
namespace {

// Served sheets are 1024 px a side; this keeps a file that lies about its size from costing more
// than a few such sheets.
constexpr std::uint32_t SHEET_MAX_EDGE_PX = 4096;
// Sheets shown lately besides those shown now and those prepared ahead: a click that stops an action
// and the next that plays it again find it still prepared.
constexpr std::size_t KEPT_RECENT = 2;
// What the sheets prepared ahead may take: a pack's every sheet at scale 1 (some 2.4 MiB each), its
// state sheets and a few actions at scale 2 (some 9 MiB each). The others are prepared when shown.
constexpr std::size_t AHEAD_MAX_BYTES = 48u << 20;

// A sheet the page waits for is worked out on a few threads at once, its frames and its bands of rows.
constexpr unsigned MAX_THREADS = 4;

void on_threads(int count, const std::function<void(int)>& work) {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, MAX_THREADS);
  std::atomic<int> next = 0;
  auto run = [&] {
    for (int i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::jthread> helpers;
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(run);
  run();
}

cairo_surface_t* surface_over(std::uint32_t* pixels, int width, int height) {
  return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, width,
                                             height, width * 4);
}

// Scaled once with cairo's good filter, which averages every source pixel a target pixel covers; each
// band of rows with surfaces of its own, as cairo draws on a surface from one thread at a time.
sprite::ArgbImage scaled(sprite::ArgbImage image, int edge) {
  if (image.width == edge && image.height == edge) return image;
  sprite::ArgbImage target{edge, edge, std::vector<std::uint32_t>(std::size_t(edge) * edge)};
  constexpr int BANDS = 8;
  on_threads(BANDS, [&](int band) {
    const int top = edge * band / BANDS;
    const int rows = edge * (band + 1) / BANDS - top;
    cairo_surface_t* from = surface_over(image.pixels.data(), image.width, image.height);
    cairo_surface_t* to = surface_over(target.pixels.data() + std::size_t(top) * edge, edge, rows);
    cairo_t* cr = cairo_create(to);
    cairo_translate(cr, 0, -top);
    cairo_scale(cr, double(edge) / image.width, double(edge) / image.height);
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(to);
    cairo_surface_destroy(to);
    cairo_surface_destroy(from);
  });
  return target;
}

}  // namespace

PreparedSheet::PreparedSheet(int scale, sprite::ArgbImage pixels)
    : scale_(scale),
      pixels_(std::move(pixels)),
      image_(surface_over(pixels_.pixels.data(), pixels_.width, pixels_.height)),
      shapes_(sprite::sheet_shapes(pixels_, scale, on_threads)) {}

std::size_t PreparedSheet::bytes() const {
  std::size_t total = pixels_.pixels.size() * sizeof(std::uint32_t);
  for (const auto& style : shadows_)
    if (style)
      for (const auto& mask : style->shadows.masks) total += mask.alpha.size();
  return total;
}

PreparedSheet::~PreparedSheet() {
  for (auto& style : shadows_)
    if (style)
      for (cairo_surface_t* mask : style->masks) cairo_surface_destroy(mask);
  cairo_surface_destroy(image_);
}

const PreparedSheet::Shadows& PreparedSheet::shadows(bool sleeping) {
  auto& style = shadows_[sleeping];
  if (!style) {
    style = std::make_unique<Shadows>();
    style->shadows =
        sprite::sheet_shadows(pixels_, scale_, sleeping ? sprite::ASLEEP_SHADOW : sprite::AWAKE_SHADOW, on_threads);
    for (int frame = 0; frame < sprite::FRAMES; ++frame) {
      sprite::AlphaMask& mask = style->shadows.masks[frame];
      style->masks[frame] = cairo_image_surface_create_for_data(mask.alpha.data(), CAIRO_FORMAT_A8, mask.area.width,
                                                                mask.area.height, mask.stride);
    }
  }
  return *style;
}

SpriteSheets::SpriteSheets(Source source, Finished finished)
    : source_(std::move(source)), finished_(std::move(finished)), worker_([this] { work(); }) {}

SpriteSheets::~SpriteSheets() {
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  worker_.join();
  if (results_idle_) g_source_remove(results_idle_);
}

SheetLookup SpriteSheets::find(const std::string& url, int scale) {
  const Key key{url, scale};
  auto [entry, added] = entries_.try_emplace(key);
  entry->second.used = ++uses_;
  if (added) {
    queue(key, true);
  } else if (std::holds_alternative<std::monostate>(entry->second.state)) {
    // Asked for ahead and not reached yet: it goes first now.
    const std::scoped_lock lock(mutex_);
    auto job = std::ranges::find(jobs_, key, &Job::key);
    if (job != jobs_.end() && job != jobs_.begin()) {
      Job moved = std::move(*job);
      jobs_.erase(job);
      jobs_.push_front(std::move(moved));
    }
  }
  // Read again: a source that serves nothing fails the entry at once.
  return entries_.at(key).state;
}

void SpriteSheets::prepare_ahead(const std::string& owner, std::vector<std::string> urls, int scale) {
  std::vector<Key>& ahead = ahead_[owner];
  ahead.clear();
  for (std::string& url : urls) ahead.push_back({std::move(url), scale});
  for (const Key& key : ahead)
    if (entries_.try_emplace(key).second) queue(key, false);
  if (ahead.empty()) ahead_.erase(owner);
  evict();
}

void SpriteSheets::set_shown(std::vector<std::pair<std::string, int>> shown) {
  shown_.clear();
  for (auto& [url, scale] : shown) {
    Key key{std::move(url), scale};
    if (auto entry = entries_.find(key); entry != entries_.end()) entry->second.used = ++uses_;
    shown_.push_back(std::move(key));
  }
  evict();
}

void SpriteSheets::queue(const Key& key, bool urgent) {
  auto bytes = source_(key.url);
  if (!bytes) {
    entries_.at(key).state = "沒有這張角色圖片：" + key.url;
    return;
  }
  {
    const std::scoped_lock lock(mutex_);
    Job job{key, std::move(bytes)};
    if (urgent)
      jobs_.push_front(std::move(job));
    else
      jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SpriteSheets::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    SheetLookup result;
    auto image = sprite::decode_png(*job.bytes, SHEET_MAX_EDGE_PX);
    job.bytes.reset();
    if (!image) {
      result = "無法顯示角色圖片 " + job.key.url + "：" + image.error();
    } else {
      auto sheet = std::make_shared<PreparedSheet>(job.key.scale,
                                                   scaled(std::move(*image), 4 * sprite::BOX_CSS_PX * job.key.scale));
      sheet->shadows(false);  // the style of every sheet but one, made here rather than at its first showing
      result = std::move(sheet);
    }
    const std::scoped_lock lock(mutex_);
    if (stopping_) return;
    results_.emplace_back(std::move(job.key), std::move(result));
    if (!results_idle_)
      results_idle_ = g_idle_add(
          [](gpointer data) -> gboolean {
            static_cast<SpriteSheets*>(data)->take_results();
            return G_SOURCE_REMOVE;
          },
          this);
  }
}

void SpriteSheets::take_results() {
  std::vector<std::pair<Key, SheetLookup>> results;
  {
    const std::scoped_lock lock(mutex_);
    results.swap(results_);
    results_idle_ = 0;
  }
  for (auto& [key, result] : results)
    if (auto entry = entries_.find(key); entry != entries_.end()) entry->second.state = std::move(result);
  keep_ahead_within_budget();
  finished_();
}

// Prepared in order, so once those ready pass the budget, the rest of every pet's list is let go.
void SpriteSheets::keep_ahead_within_budget() {
  std::size_t used = 0;
  std::size_t longest = 0;
  for (const auto& [owner, ahead] : ahead_) longest = std::max(longest, ahead.size());
  for (std::size_t rank = 0; rank < longest; ++rank) {
    for (const auto& [owner, ahead] : ahead_) {
      if (rank >= ahead.size()) continue;
      const auto entry = entries_.find(ahead[rank]);
      const auto* ready =
          entry == entries_.end() ? nullptr : std::get_if<std::shared_ptr<PreparedSheet>>(&entry->second.state);
      if (ready) used += (*ready)->bytes();
    }
    if (used > AHEAD_MAX_BYTES) {
      for (auto& [owner, ahead] : ahead_)
        if (ahead.size() > rank + 1) ahead.resize(rank + 1);
      return evict();
    }
  }
}

void SpriteSheets::evict() {
  auto wanted = [this](const Key& key) {
    for (const auto& [owner, ahead] : ahead_)
      if (std::ranges::find(ahead, key) != ahead.end()) return true;
    return std::ranges::find(shown_, key) != shown_.end();
  };
  std::vector<std::pair<unsigned long, Key>> others;
  for (const auto& [key, entry] : entries_)
    if (!wanted(key)) others.emplace_back(entry.used, key);
  std::ranges::sort(others, std::greater{}, &std::pair<unsigned long, Key>::first);
  if (others.size() <= KEPT_RECENT) return;
  for (std::size_t i = KEPT_RECENT; i < others.size(); ++i) entries_.erase(others[i].second);
  const std::scoped_lock lock(mutex_);
  std::erase_if(jobs_, [this](const Job& job) { return !entries_.contains(job.key); });
}

}  // namespace pelu::shell::gtk
