#include "app/dispatcher.hpp"

#include "app/pack_value.hpp"
#include "pack/loader.hpp"
#include "shell/arguments.hpp"

namespace pelu::app {

std::optional<shell::Reply> dispatch(std::string_view command, const shell::Value& args) {
  if (command != LOAD_PACK_COMMAND) return std::nullopt;
  auto path = shell::string_argument(args, command, "path");
  if (!path) return std::unexpected(path.error());
  auto pack = pack::load_pack_from_path(*path);
  if (!pack) return std::unexpected(std::move(pack.error()));
  return pack_value(std::move(*pack));
}

}  // namespace pelu::app
