// uprv_getICUData_uts46 returns an ICU common data package whose table of
// contents holds the UTS #46 normalization data.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tallyhost.h"

namespace {

TEST(IcuDataExportTest, ReturnsPackageWithUts46Data) {
  HMODULE dll = LoadLibraryW(L"tallyhost.dll");
  ASSERT_NE(dll, nullptr);
  auto get_data = reinterpret_cast<decltype(&uprv_getICUData_uts46)>(
      reinterpret_cast<void*>(GetProcAddress(dll, "uprv_getICUData_uts46")));
  ASSERT_NE(get_data, nullptr);
  const auto* package = static_cast<const uint8_t*>(get_data());
  ASSERT_NE(package, nullptr);
  // The data follows an alignment double, as in every compiled-in package.
  const uint8_t* bytes = package + sizeof(double);

  // Data header: its size, then the two magic bytes.
  uint16_t header_size;
  std::memcpy(&header_size, bytes, sizeof(header_size));
  EXPECT_EQ(bytes[2], 0xda);
  EXPECT_EQ(bytes[3], 0x27);

  // Table of contents: a count, then (name offset, data offset) pairs
  // relative to the table's start.
  const uint8_t* toc = bytes + header_size;
  uint32_t count;
  std::memcpy(&count, toc, sizeof(count));
  std::vector<std::string> names;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t name_offset;
    std::memcpy(&name_offset, toc + 4 + 8 * i, sizeof(name_offset));
    names.emplace_back(reinterpret_cast<const char*>(toc + name_offset));
  }
  EXPECT_EQ(names, std::vector<std::string>{"icudt72l/uts46.nrm"});
  FreeLibrary(dll);
}

}  // namespace
