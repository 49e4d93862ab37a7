// pellan/games/tarnwick/crash_report/graphics_driver_info.h
//
// GPU attributes for crash reports: the caller's GPU description plus what
// the graphics adapter in use reports about itself, as annotations.
//
// The adapter in use is the first adapter, in enumeration order, whose name
// occurs in the caller's description. Its facts come from an adapter source:
// DXGI's adapter enumeration in production (GetGpuAttributes of a
// description alone), any GpuAdapterSource elsewhere, such as a fixed list
// in tests.
//
//   for (const auto& [key, value] : crash_reporter::GetGpuAttributes(description)) {
//     handler.UpdateAnnotation(key, value);
//   }

#ifndef PELLAN_GAMES_TARNWICK_CRASH_REPORT_GRAPHICS_DRIVER_INFO_H_
#define PELLAN_GAMES_TARNWICK_CRASH_REPORT_GRAPHICS_DRIVER_INFO_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "absl/container/flat_hash_map.h"

namespace crash_reporter {

// Annotation keys to values, both UTF-8. Holds "gpu_pixflume_desc" (the
// caller's description, always present) and, when an adapter matched, all
// of "gpu_desc", "gpu_vendor_id", "gpu_device_id", "gpu_vram",
// "gpu_sys_ram_dedicated", "gpu_sys_ram_shared" and "gpu_driver_version".
using GpuAttributes = absl::flat_hash_map<std::string, std::string>;

// What an adapter says about itself (DXGI_ADAPTER_DESC).
struct GpuAdapterDescription {
  // UTF-16.
  std::wstring description;
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
  uint64_t dedicated_video_memory = 0;
  uint64_t dedicated_system_memory = 0;
  uint64_t shared_system_memory = 0;
};

// One enumerated adapter.
class GpuAdapter {
 public:
  virtual ~GpuAdapter() = default;
  // Empty when the adapter cannot describe itself.
  virtual std::optional<GpuAdapterDescription> Description() = 0;
  // The 64-bit user-mode driver version, or empty when the adapter does not
  // report one.
  virtual std::optional<uint64_t> UserModeDriverVersion() = 0;
};

// An enumeration of adapters by index, from 0.
class GpuAdapterSource {
 public:
  virtual ~GpuAdapterSource() = default;
  // The adapter at `index`, or null when there is none; enumeration stops at
  // the first null.
  virtual std::unique_ptr<GpuAdapter> Adapter(uint32_t index) = 0;
};

// The value of "gpu_driver_version" when the adapter reports no user-mode
// driver version.
inline constexpr char kUnknownDriverVersion[] = "unknown";

// The attributes for `description` from `source`. An adapter matches when its
// name, converted to UTF-8, occurs as a contiguous byte sequence in
// `description` (an empty name matches every description); an adapter whose
// name is not valid UTF-16, or that cannot describe itself, never matches.
// Numbers are unsigned decimals; the driver version is four 16-bit parts,
// most significant first, joined by ".".
GpuAttributes GetGpuAttributes(std::string_view description, GpuAdapterSource& source);

// GetGpuAttributes with DXGI's adapters. When no DXGI factory can be
// created, logs ERROR "Failed to create DXGI factory." with the error and
// returns "gpu_pixflume_desc" alone. Windows only.
GpuAttributes GetGpuAttributes(std::string_view description);

}  // namespace crash_reporter

#endif  // PELLAN_GAMES_TARNWICK_CRASH_REPORT_GRAPHICS_DRIVER_INFO_H_
