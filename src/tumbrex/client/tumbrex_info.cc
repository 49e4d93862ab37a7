// tumbrex/client/tumbrex_info.cc

#include "tumbrex/client/tumbrex_info.h"

#include <cstddef>
#include <type_traits>

namespace tumbrex {
namespace {

// Constant-initialized, so the image holds the load-time values; `used`
// keeps it when nothing in a module reads it directly. The explicit
// alignment stops the compiler from padding the section beyond the block.
__attribute__((section("TBRXinfo"), used, aligned(8))) TumbrexInfo g_tumbrex_info;

}  // namespace

TumbrexInfo* TumbrexInfo::GetTumbrexInfo() { return &g_tumbrex_info; }

void TumbrexInfo::CheckLayout() {
  static_assert(std::is_standard_layout_v<TumbrexInfo>, "a shared layout");
  static_assert(std::is_trivially_copyable_v<TumbrexInfo>, "read as bytes from outside");
  static_assert(sizeof(TumbrexInfo) == kSize, "56 bytes");
  static_assert(offsetof(TumbrexInfo, reserved_for_handler_) == 12, "layout");
  static_assert(offsetof(TumbrexInfo, extra_memory_ranges_) == 24, "layout");
  static_assert(offsetof(TumbrexInfo, simple_annotations_) == 32, "layout");
  static_assert(offsetof(TumbrexInfo, reserved_for_handler_2_) == 40, "layout");
  static_assert(offsetof(TumbrexInfo, annotations_list_) == 48, "layout");
}

}  // namespace tumbrex
