// pelu-make-sample-pack OUTPUT_ZIP ICON_DIR: draws the sample character and writes its pack and
// the application icons, the same bytes on every run.
// pelu-make-sample-pack --characters DIR: draws the other shipped characters as DIR/<name>/, folders
// of numbered frames with a pack.json for pelupack-make.
#include "archive.hpp"
#include "characters.hpp"
#include "icon.hpp"
#include "manifest.hpp"
#include "pack_contents.hpp"
#include "sheet.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;
using namespace pelu::sample;

namespace {

// Becomes the file name of each icon, whatever its size.
constexpr const char* APP_ID = "com.pelu.PetPlayer";

using pelu::make::ArchiveEntry;

// Renders the pack into memory, manifest first, then state sheets, then actions. The manifest and
// the action sheets come from the same list and both name files through action_entry(), so each
// sprite_path has a matching entry. The first sheet that fails ends the work, and its entry name
// leads the error text.
std::expected<std::vector<ArchiveEntry>, std::string> pack_entries() {
    const std::vector<SampleAction> actions = sample_actions();
    const std::string manifest = manifest_text(actions);

    std::vector<ArchiveEntry> entries;
    entries.push_back({"manifest.json", manifest, true});
    auto add_sheet = [&](const std::string& entry, const Frames& frames) -> std::expected<void, std::string> {
        auto png = render_sheet(frames);
        if (!png) return std::unexpected(entry + ": " + png.error());
        entries.push_back({entry, std::string(png->begin(), png->end())});
        return {};
    };
    for (const StateSheet& sheet : state_sheets()) {
        if (auto added = add_sheet(sheet.entry, sheet.frames()); !added) return std::unexpected(added.error());
    }
    for (const SampleAction& action : actions) {
        if (auto added = add_sheet(action_entry(action), action.frames()); !added)
            return std::unexpected(added.error());
    }
    return entries;
}

// Creates missing parent folders and replaces an existing file. The error_code overload reports a
// folder failure as a returned message instead of an exception.
std::expected<void, std::string> write_file(const fs::path& path, const Bytes& data) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(path.parent_path().string() + ": " + error.message());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffered bytes, so the test below also catches an error that shows up
    // only then, such as a full disk. A failed open ends up there too.
    out.close();
    if (!out) return std::unexpected(path.string() + ": write failed");
    return {};
}

std::expected<void, std::string> write_icons(const fs::path& icon_dir) {
    for (int size : ICON_SIZES) {
        auto png = render_icon(size);
        if (!png) return std::unexpected(std::to_string(size) + " px icon: " + png.error());
        const std::string edge = std::to_string(size);
        // Size 16 gives hicolor/16x16/apps/com.pelu.PetPlayer.png under icon_dir, the folder
        // layout of the freedesktop icon theme.
        const fs::path path = icon_dir / "hicolor" / (edge + "x" + edge) / "apps" / (std::string(APP_ID) + ".png");
        if (auto written = write_file(path, *png); !written) return written;
    }
    return {};
}

// The archive is written only once all its entries have rendered, so a drawing error leaves
// pack_path untouched. Icons come last; if one fails, the finished archive and any earlier icons
// stay on disk.
std::expected<void, std::string> make_sample(const std::string& pack_path, const fs::path& icon_dir) {
    auto entries = pack_entries();
    if (!entries) return std::unexpected(entries.error());
    if (auto written = pelu::make::write_archive(pack_path, *entries); !written) return written;
    return write_icons(icon_dir);
}

// Writes each character's pack.json, then its frames one file at a time. It stops at the first
// error and leaves what was already written.
std::expected<void, std::string> write_characters(const fs::path& dir) {
    for (const Character& character : characters()) {
        const fs::path folder = dir / character.name;
        if (auto written =
                write_file(folder / "pack.json", Bytes(character.pack_json.begin(), character.pack_json.end()));
            !written) {
            return written;
        }
        for (const CharacterSheet& sheet : character.sheets) {
            for (int i = 0; i < CHARACTER_FRAMES; ++i) {
                Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, CHARACTER_FRAME_PX, CHARACTER_FRAME_PX),
                                cairo_surface_destroy);
                cairo_t* cr = cairo_create(surface.get());
                // The drawing functions work in 256-unit coordinates; this scale fits them to the
                // frame's pixel size.
                cairo_scale(cr, CHARACTER_FRAME_PX / 256.0, CHARACTER_FRAME_PX / 256.0);
                sheet.draw(cr, frame_time(sheet, i));
                // The context is finished with before encoding; the surface lives on through its
                // own reference.
                cairo_destroy(cr);
                auto png = encode_png(surface.get());
                if (!png) return std::unexpected(character.name + " " + sheet.folder + ": " + png.error());
                std::string number = std::to_string(i + 1);
                // Pads to two digits so that names sort in frame order: index 0 gives "01.png" and
                // index 9 gives "10.png".
                if (number.size() < 2) number.insert(0, 1, '0');
                if (auto written = write_file(folder / sheet.folder / (number + ".png"), *png); !written)
                    return written;
            }
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // This must come before the general case, because both forms have argc == 3 and "--characters"
    // would otherwise be taken as the output path.
    if (argc == 3 && std::string_view(argv[1]) == "--characters") {
        if (auto written = write_characters(argv[2]); !written) {
            std::cerr << "pelu-make-sample-pack: " << written.error() << "\n";
            return 1;
        }
        return 0;
    }
    // Exit status 2 means wrong usage, while 1 means that drawing or writing failed.
    if (argc != 3) {
        std::cerr << "usage: pelu-make-sample-pack OUTPUT_ZIP ICON_DIR\n"
                     "       pelu-make-sample-pack --characters DIR\n";
        return 2;
    }
    if (auto made = make_sample(argv[1], argv[2]); !made) {
        std::cerr << "pelu-make-sample-pack: " << made.error() << "\n";
        return 1;
    }
    return 0;
}
