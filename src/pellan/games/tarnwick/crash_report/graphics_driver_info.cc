// pellan/games/tarnwick/crash_report/graphics_driver_info.cc

#include "pellan/games/tarnwick/crash_report/graphics_driver_info.h"

#include "absl/strings/str_cat.h"
#include "pellan/games/tarnwick/crash_report/text_conversions.h"

namespace crash_reporter {
namespace {

// Takes the parts from the top 16 bits down. For 0x001E000F000D0A5C they are 0x001E, 0x000F,
// 0x000D and 0x0A5C, which gives "30.15.13.2652".
std::string FormatDriverVersion(uint64_t version) {
  return absl::StrCat((version >> 48) & 0xFFFF, ".", (version >> 32) & 0xFFFF, ".",
                      (version >> 16) & 0xFFFF, ".", version & 0xFFFF);
}

}  // namespace

GpuAttributes GetGpuAttributes(std::string_view description, GpuAdapterSource& source) {
  GpuAttributes attributes;
  // Set before the search, so the key is present even when no adapter matches.
  attributes["gpu_pixflume_desc"] = std::string(description);
  // The loop has no bound of its own and relies on the source returning null past its last
  // adapter.
  for (uint32_t index = 0;; ++index) {
    std::unique_ptr<GpuAdapter> adapter = source.Adapter(index);
    if (adapter == nullptr) break;
    const std::optional<GpuAdapterDescription> desc = adapter->Description();
    // Skips this adapter but goes on, since a later one may still match.
    if (!desc) continue;
    const std::optional<std::string> name = WideToUtf8Optional(desc->description);
    // The search is by bytes and is case-sensitive. An empty name is found at position 0, so it
    // matches.
    if (!name || description.find(*name) == std::string_view::npos) continue;

    attributes["gpu_desc"] = *name;
    attributes["gpu_vendor_id"] = absl::StrCat(desc->vendor_id);
    attributes["gpu_device_id"] = absl::StrCat(desc->device_id);
    attributes["gpu_vram"] = absl::StrCat(desc->dedicated_video_memory);
    attributes["gpu_sys_ram_dedicated"] = absl::StrCat(desc->dedicated_system_memory);
    attributes["gpu_sys_ram_shared"] = absl::StrCat(desc->shared_system_memory);
    const std::optional<uint64_t> version = adapter->UserModeDriverVersion();
    attributes["gpu_driver_version"] =
        version ? FormatDriverVersion(*version) : std::string(kUnknownDriverVersion);
    // Later adapters must not overwrite the attributes of the first match.
    break;
  }
  return attributes;
}

}  // namespace crash_reporter
