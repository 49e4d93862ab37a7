/*
 * Checks how GetGpuAttributes picks an adapter and formats its facts, with fixed adapter lists in
 * place of DXGI. Each test builds a FixtureAdapterSource from FixtureAdapter records, and the code
 * under test pulls adapters from it by index until one matches or the list ends. The source also
 * records the requested indexes, which lets a test see where enumeration stopped. The remaining
 * checks compare the returned map, either whole or by its size and single keys.
 */
#include "pellan/games/tarnwick/crash_report/graphics_driver_info.h"

#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// One list entry. An empty description plays an adapter that cannot describe itself, and an empty
// driver_version one that reports no version.
struct FixtureAdapter {
  std::optional<GpuAdapterDescription> description;
  std::optional<uint64_t> driver_version;
};

// Adapters from a list; records which indexes were asked for.
class FixtureAdapterSource : public GpuAdapterSource {
 public:
  explicit FixtureAdapterSource(std::vector<FixtureAdapter> adapters)
      : adapters_(std::move(adapters)) {}

  std::unique_ptr<GpuAdapter> Adapter(uint32_t index) override {
    // Recorded before the range check, so a request past the end of the list is kept too.
    requested_.push_back(index);
    if (index >= adapters_.size()) return nullptr;
    // Hands out a copy of the entry, so the returned adapter does not depend on the list and the
    // same index can be asked for again.
    return std::make_unique<ListedAdapter>(adapters_[index]);
  }

  const std::vector<uint32_t>& requested() const { return requested_; }

 private:
  class ListedAdapter : public GpuAdapter {
   public:
    explicit ListedAdapter(FixtureAdapter adapter) : adapter_(std::move(adapter)) {}
    std::optional<GpuAdapterDescription> Description() override { return adapter_.description; }
    std::optional<uint64_t> UserModeDriverVersion() override { return adapter_.driver_version; }

   private:
    FixtureAdapter adapter_;
  };

  std::vector<FixtureAdapter> adapters_;
  std::vector<uint32_t> requested_;
};

// Builds a described adapter. The default ids appear in the attributes as decimals: 0x10DE is 4318
// and 0x2484 is 9348.
FixtureAdapter Adapter(std::wstring name, uint32_t vendor = 0x10DE, uint32_t device = 0x2484,
                       std::optional<uint64_t> version = 0x001E000F000D0A5CULL) {
  GpuAdapterDescription desc;
  desc.description = std::move(name);
  desc.vendor_id = vendor;
  desc.device_id = device;
  // This size and the shared size below do not fit in 32 bits, so narrowing either one on the way
  // to the text would change the expected value.
  desc.dedicated_video_memory = 8589934592ULL;
  desc.dedicated_system_memory = 0;
  desc.shared_system_memory = 17112760320ULL;
  return {desc, version};
}

TEST(GpuAttributesTest, MatchingAdapterGivesEveryKey) {
  // The first name does not occur in the description and the second does, so the match is at index
  // 1 and index 2 must not be requested.
  FixtureAdapterSource source({Adapter(L"Basic Render"), Adapter(L"NVIDIA GeForce RTX 3070")});
  EXPECT_THAT(GetGpuAttributes("ANGLE (NVIDIA GeForce RTX 3070 Direct3D11)", source),
              UnorderedElementsAre(
                  Pair("gpu_pixflume_desc", "ANGLE (NVIDIA GeForce RTX 3070 Direct3D11)"),
                  Pair("gpu_desc", "NVIDIA GeForce RTX 3070"), Pair("gpu_vendor_id", "4318"),
                  Pair("gpu_device_id", "9348"), Pair("gpu_vram", "8589934592"),
                  Pair("gpu_sys_ram_dedicated", "0"), Pair("gpu_sys_ram_shared", "17112760320"),
                  Pair("gpu_driver_version", "30.15.13.2652")));
  // Enumeration stops at the match.
  EXPECT_EQ(source.requested(), (std::vector<uint32_t>{0, 1}));
}

TEST(GpuAttributesTest, WhichAdapterMatches) {
  struct Case {
    const char* label;
    std::vector<FixtureAdapter> adapters;
    std::string description;
    const char* matched;  // null: none
  };
  // Default-constructed, so both of its optionals are empty.
  FixtureAdapter undescribed;
  // In "lower index wins" both names occur in the description, so order alone decides. The lone
  // surrogate 0xD800 is not valid UTF-16 and cannot convert. In the non-ASCII case the literal is
  // split after \xa4 because the following "f" would otherwise be read as another hex digit of the
  // escape.
  const std::vector<Case> cases = {
      {"no adapters", {}, "Radeon", nullptr},
      {"name absent", {Adapter(L"Radeon RX 6800")}, "Intel UHD", nullptr},
      {"name with prefix and suffix", {Adapter(L"Radeon")}, "AMD Radeon(TM) X", "Radeon"},
      {"lower index wins", {Adapter(L"Radeon RX"), Adapter(L"Radeon")}, "Radeon RX 6800",
       "Radeon RX"},
      {"case matters", {Adapter(L"radeon")}, "Radeon", nullptr},
      {"empty description, named adapter", {Adapter(L"Radeon")}, "", nullptr},
      {"empty name matches an empty description", {Adapter(L"")}, "", ""},
      {"empty name matches anything", {Adapter(L"Radeon X"), Adapter(L"")}, "Intel", ""},
      {"ill-formed name is skipped", {Adapter(std::wstring(1, wchar_t{0xD800})), Adapter(L"Arc")},
       "Intel Arc", "Arc"},
      {"undescribed adapter is skipped", {undescribed, Adapter(L"Arc")}, "Arc", "Arc"},
      {"non-ASCII name", {Adapter(L"Gr\u00e4fik")}, "Gr\xc3\xa4" "fik 1", "Gr\xc3\xa4" "fik"},
  };
  for (const Case& c : cases) {
    FixtureAdapterSource source(c.adapters);
    const GpuAttributes attributes = GetGpuAttributes(c.description, source);
    EXPECT_EQ(attributes.at("gpu_pixflume_desc"), c.description) << c.label;
    // With no match the map holds only the caller's description. A match adds seven keys, which
    // makes 8.
    if (c.matched == nullptr) {
      EXPECT_EQ(attributes.size(), 1u) << c.label;
    } else {
      EXPECT_EQ(attributes.size(), 8u) << c.label;
      EXPECT_EQ(attributes.count("gpu_desc") ? attributes.at("gpu_desc") : "<none>", c.matched)
          << c.label;
    }
  }
}

TEST(GpuAttributesTest, DriverVersionText) {
  const std::vector<std::pair<std::optional<uint64_t>, std::string>> cases = {
      {0x001E000F000D0A5CULL, "30.15.13.2652"},
      {0, "0.0.0.0"},
      {0xFFFFFFFFFFFFFFFFULL, "65535.65535.65535.65535"},
      {0x0001000200030004ULL, "1.2.3.4"},
      {std::nullopt, kUnknownDriverVersion},
  };
  for (const auto& [version, text] : cases) {
    // The adapter's name equals the description, so every case matches and reaches the version
    // code.
    FixtureAdapterSource source({Adapter(L"GPU", 1, 2, version)});
    EXPECT_EQ(GetGpuAttributes("GPU", source).at("gpu_driver_version"), text);
  }
}

}  // namespace
}  // namespace crash_reporter
