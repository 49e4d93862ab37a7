// tumbrex/client/testing/process_crash_info_win.cc

#include "tumbrex/client/testing/process_crash_info.h"

// After windows.h, which it needs.
#include <psapi.h>

#include <cstring>

#include "tumbrex/client/annotation_list.h"
#include "tumbrex/client/simple_address_range_bag.h"
#include "tumbrex/client/simple_string_dictionary.h"
#include "tumbrex/client/tumbrex_info.h"

namespace tumbrex {
namespace test {
namespace {

// Bounds on what a damaged process could make the reader follow.
constexpr int kMaxListedAnnotations = 4096;
constexpr size_t kMaxNameLength = 1024;
constexpr uint32_t kMaxValueSize = 1 << 20;

// Pointers copied from the other process mean nothing in this one, so they are handled as integers
// and only passed to ReadProcessBytes.
uint64_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// The NUL-terminated text at `address`, read in pieces that stay within a
// page, so a short text at the end of a mapping still reads.
bool ReadText(HANDLE process, uint64_t address, std::string* text) {
  text->clear();
  // The limit is checked between pieces, so a text may end slightly past it; one with no NUL by
  // then makes the read fail.
  while (text->size() < kMaxNameLength) {
    char piece[64];
    // At address 0x1ff0, 16 bytes remain in the page, so the first piece is 16 bytes and the next
    // starts at 0x2000 with the full 64.
    const size_t to_page_end = 4096 - (address % 4096);
    const size_t length = to_page_end < sizeof(piece) ? to_page_end : sizeof(piece);
    if (!ReadProcessBytes(process, address, piece, length)) return false;
    const void* nul = std::memchr(piece, '\0', length);
    if (nul != nullptr) {
      text->append(piece, static_cast<const char*>(nul) - piece);
      return true;
    }
    text->append(piece, length);
    address += length;
  }
  return false;
}

// The address of the module-info block in the image at `module_base`, or 0.
uint64_t FindBlock(HANDLE process, uint64_t module_base) {
  IMAGE_DOS_HEADER dos;
  IMAGE_NT_HEADERS64 nt;
  // The order matters: e_lfanew is used only after the DOS signature has matched.
  if (!ReadProcessBytes(process, module_base, &dos, sizeof(dos)) ||
      dos.e_magic != IMAGE_DOS_SIGNATURE ||
      !ReadProcessBytes(process, module_base + dos.e_lfanew, &nt, sizeof(nt)) ||
      nt.Signature != IMAGE_NT_SIGNATURE) {
    return 0;
  }
  // The section table follows the optional header, whose length the image itself states. With
  // e_lfanew 0x80 and a 240-byte optional header, the table starts at 0x80 + 24 + 240 = 0x188.
  const uint64_t sections = module_base + dos.e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                            nt.FileHeader.SizeOfOptionalHeader;
  for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
    IMAGE_SECTION_HEADER section;
    if (!ReadProcessBytes(process, sections + i * sizeof(section), &section, sizeof(section))) {
      return 0;
    }
    // An 8-character section name fills the field and leaves no NUL, so the comparison has to be
    // bounded.
    if (std::strncmp(reinterpret_cast<const char*>(section.Name), TumbrexInfo::kSectionName,
                     IMAGE_SIZEOF_SHORT_NAME) == 0) {
      return module_base + section.VirtualAddress;
    }
  }
  return 0;
}

// Copies the whole object and then uses its own accessors, which relies on both processes sharing
// the layout.
bool ReadDictionary(HANDLE process, uint64_t address, ProcessCrashInfo* info) {
  SimpleStringDictionary dictionary;
  if (!ReadProcessBytes(process, address, &dictionary, sizeof(dictionary))) return false;
  for (size_t i = 0; i < SimpleStringDictionary::kNumEntries; ++i) {
    const SimpleStringDictionary::Entry& entry = dictionary.entry(i);
    if (!entry.is_active()) continue;
    // The bytes come from another process and may lack a NUL, so both lengths are bounded by the
    // field size.
    info->simple_annotations[std::string(entry.key, strnlen(entry.key, sizeof(entry.key)))] =
        std::string(entry.value, strnlen(entry.value, sizeof(entry.value)));
  }
  return true;
}

// Appends without merging, so a range stored twice is listed twice. Free pairs are skipped: pairs
// 0 and 2 in use become neighbours in the result.
bool ReadRanges(HANDLE process, uint64_t address, ProcessCrashInfo* info) {
  SimpleAddressRangeBag bag;
  if (!ReadProcessBytes(process, address, &bag, sizeof(bag))) return false;
  for (size_t i = 0; i < SimpleAddressRangeBag::kNumEntries; ++i) {
    const SimpleAddressRangeBag::Entry& entry = bag.entry(i);
    if (entry.is_active()) info->memory_ranges.push_back({entry.base, entry.size});
  }
  return true;
}

bool ReadList(HANDLE process, uint64_t address, ProcessCrashInfo* info) {
  // A copy of the list, whose addresses are the process's.
  AnnotationList list;
  if (!ReadProcessBytes(process, address, &list, sizeof(list))) return false;
  const uint64_t tail = Address(list.tail());
  uint64_t next = Address(list.head()->link());
  // A damaged chain may be cut or circular, so a zero link or too many entries ends the walk with
  // false. The tail is tested first, so a list of exactly 4096 annotations still succeeds.
  for (int count = 0; next != tail; ++count) {
    if (next == 0 || count == kMaxListedAnnotations) return false;
    // The constructor arguments are placeholders that the read below overwrites.
    Annotation annotation(Annotation::Type::kInvalid, nullptr, nullptr);
    if (!ReadProcessBytes(process, next, &annotation, sizeof(annotation))) return false;
    ListedAnnotation listed;
    listed.type = static_cast<uint16_t>(annotation.type());
    // The size is checked before the resize below, so a damaged value cannot demand a huge
    // allocation.
    if (!ReadText(process, Address(annotation.name()), &listed.name) ||
        annotation.size() > kMaxValueSize) {
      return false;
    }
    listed.value.resize(annotation.size());
    // An empty value is listed without reading its address.
    if (annotation.size() > 0 &&
        !ReadProcessBytes(process, Address(annotation.value()), &listed.value[0],
                          listed.value.size())) {
      return false;
    }
    info->annotations.push_back(std::move(listed));
    next = Address(annotation.link());
  }
  return true;
}

}  // namespace

bool ReadProcessBytes(HANDLE process, uint64_t address, void* out, size_t size) {
  SIZE_T read = 0;
  return ReadProcessMemory(process, reinterpret_cast<const void*>(address), out, size, &read) &&
         read == size;
}

// The result is cleared first, but a later failure returns false with whatever was gathered so far
// still in it.
bool ReadProcessCrashInfo(HANDLE process, ProcessCrashInfo* info) {
  *info = ProcessCrashInfo();
  std::vector<HMODULE> modules(64);
  // EnumProcessModules reports the bytes needed for all modules even when the array is too small.
  // With 100 modules, the first pass grows the vector from 64 to 100 and the second fills it.
  // `complete` is computed before the resize, since afterwards the comparison would always hold.
  for (;;) {
    DWORD needed = 0;
    if (!EnumProcessModules(process, modules.data(),
                            static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed)) {
      return false;
    }
    const size_t count = needed / sizeof(HMODULE);
    const bool complete = count <= modules.size();
    modules.resize(count);
    if (complete) break;
  }
  for (HMODULE module : modules) {
    // A module handle is the base address of its image in the process that loaded it.
    const uint64_t block_address = FindBlock(process, Address(module));
    if (block_address == 0) continue;
    TumbrexInfo block;
    // A section that does not hold a block of this exact size and signature is skipped, whereas an
    // unreadable container of an accepted block fails the whole call.
    if (!ReadProcessBytes(process, block_address, &block, sizeof(block)) ||
        block.signature() != TumbrexInfo::kSignature || block.size() != sizeof(TumbrexInfo)) {
      continue;
    }
    info->block_addresses.push_back(block_address);
    if (block.simple_annotations() != nullptr &&
        !ReadDictionary(process, Address(block.simple_annotations()), info)) {
      return false;
    }
    if (block.extra_memory_ranges() != nullptr &&
        !ReadRanges(process, Address(block.extra_memory_ranges()), info)) {
      return false;
    }
    if (block.annotations_list() != nullptr &&
        !ReadList(process, Address(block.annotations_list()), info)) {
      return false;
    }
  }
  return true;
}

}  // namespace test
}  // namespace tumbrex
