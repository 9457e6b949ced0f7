/*
 * Fills one shell configuration from the identity constants, the page files and the memory limits.
 * The pet window is a fixed 224 by 224 square without frame or background, so only what the page
 * draws is seen.
 */
#include "app/config.hpp"

#include "app/identity.hpp"
#include "app/page_assets.hpp"

namespace pelu::app {

shell::Config build_config() {
  shell::WindowConfig pet;
  pet.title = std::string(PRODUCT_NAME);
  pet.page = "index.html";
  pet.width = COMPACT_SIZE;
  pet.height = COMPACT_SIZE;
  pet.centred = true;
  pet.resizable = false;
  pet.decorated = false;
  pet.transparent = true;
  pet.always_on_top = true;
  pet.skip_taskbar = true;
  pet.visible = true;
  pet.focused = true;

  shell::Config config;
  config.identity = {std::string(APPLICATION_ID), std::string(PRODUCT_NAME), std::string(VERSION)};
  config.pet = std::move(pet);
  config.assets = page_assets();
  config.page_memory = {.base_mib = PAGE_MEMORY_BASE_MIB, .per_pet_mib = PAGE_MEMORY_PER_PET_MIB};
  return config;
}

}  // namespace pelu::app
