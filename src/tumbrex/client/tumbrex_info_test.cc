/*
 * Checks the info block from two sides: where the process's own block ended up, and at which
 * offsets a block keeps the addresses it is given. The first test finds the section through the
 * running image's headers, then reads the same bytes from the executable on disk. The second works
 * on a local block, so the process's own block stays unchanged.
 */
#include "tumbrex/client/tumbrex_info.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>

#include "gtest/gtest.h"

namespace tumbrex {
namespace {

// The section header named `name` of this program's image, or null.
const IMAGE_SECTION_HEADER* FindSection(const char* name) {
  const auto* image = reinterpret_cast<const char*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    // A section name has no terminator when it fills all eight bytes, as "TBRXinfo" does, so the
    // comparison must be bounded.
    if (std::strncmp(reinterpret_cast<const char*>(section->Name), name,
                     IMAGE_SIZEOF_SHORT_NAME) == 0) {
      return section;
    }
  }
  return nullptr;
}

TEST(TumbrexInfoTest, BlockFillsItsOwnWritableSection) {
  const IMAGE_SECTION_HEADER* section = FindSection(TumbrexInfo::kSectionName);
  ASSERT_NE(section, nullptr);
  const auto* image = reinterpret_cast<const char*>(GetModuleHandleW(nullptr));
  EXPECT_EQ(reinterpret_cast<const char*>(TumbrexInfo::GetTumbrexInfo()),
            image + section->VirtualAddress);
  // An exact 56 shows that nothing else shares the section.
  EXPECT_EQ(section->Misc.VirtualSize, 56u);
  EXPECT_TRUE(section->Characteristics & IMAGE_SCN_MEM_WRITE);

  // The load-time bytes, as the file on disk holds them.
  wchar_t path[MAX_PATH];
  ASSERT_NE(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  std::ifstream file(path, std::ios::binary);
  file.seekg(section->PointerToRawData);
  std::string bytes(56, '\0');
  ASSERT_TRUE(file.read(&bytes[0], bytes.size()));
  // Stored low byte first, 0x54627278 becomes 78 72 62 54, which reads "xrbT", and \x38 is the
  // size, 56. The explicit length 12 keeps the embedded zero bytes.
  EXPECT_EQ(bytes, std::string("xrbT\x38\0\0\0\x01\0\0\0", 12) + std::string(44, '\0'));
}

TEST(TumbrexInfoTest, HoldsTheAddressesItIsGiven) {
  TumbrexInfo info;
  EXPECT_EQ(info.signature(), 0x54627278u);
  EXPECT_EQ(info.size(), 56u);
  EXPECT_EQ(info.version(), 1u);
  SimpleStringDictionary dictionary;
  SimpleAddressRangeBag ranges;
  info.set_simple_annotations(&dictionary);
  info.set_extra_memory_ranges(&ranges);
  unsigned char bytes[56];
  std::memcpy(bytes, &info, sizeof(bytes));
  uint64_t at_24, at_32;
  std::memcpy(&at_24, bytes + 24, 8);
  std::memcpy(&at_32, bytes + 32, 8);
  EXPECT_EQ(at_24, reinterpret_cast<uintptr_t>(&ranges));
  EXPECT_EQ(at_32, reinterpret_cast<uintptr_t>(&dictionary));
}

}  // namespace
}  // namespace tumbrex
