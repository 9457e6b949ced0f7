/*
 * Builds the manifest as a JSON tree and returns it as indented text with a final newline. The
 * ordered JSON type keeps keys in the order they are inserted.
 */
#include "manifest.hpp"

#include <nlohmann/json.hpp>

namespace pelu::sample {

std::string manifest_text(const std::vector<SampleAction>& actions) {
    nlohmann::ordered_json custom_actions = nlohmann::ordered_json::array();
    for (const SampleAction& action : actions) {
        // Going through action_entry() keeps sprite_path equal to the name under which the sheet
        // is archived.
        custom_actions.push_back({
            {"id", action.id},
            {"display_name", action.display_name},
            {"playback", action.playback},
            {"duration_ms", action.duration_ms},
            {"sprite_path", action_entry(action)},
        });
    }
    const nlohmann::ordered_json manifest = {
        {"schema_version", "1.0"},
        {"package_name", "pelu-sample"},
        {"display_name", "Pelu 小綠"},
        {"loop_durations_ms", {{"idle", 3000}, {"sleeping", 5000}, {"walking", 1200}, {"dragging", 1200}}},
        {"custom_actions", custom_actions},
    };
    return manifest.dump(2) + "\n";
}

}  // namespace pelu::sample
