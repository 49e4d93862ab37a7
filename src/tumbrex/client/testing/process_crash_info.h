// tumbrex/client/testing/process_crash_info.h
//
// Test support: reads, from outside, what a process that uses the crash
// client publishes for the handler program at crash time, the way a handler
// program does: every module of the process whose image has a `TBRXinfo`
// section holding a valid module-info block contributes its string
// dictionary, its memory-range bag and its annotation list.
//
//   ProcessCrashInfo info;
//   if (ReadProcessCrashInfo(process, &info)) info.simple_annotations["ver"] ...

#ifndef TUMBREX_CLIENT_TESTING_PROCESS_CRASH_INFO_H_
#define TUMBREX_CLIENT_TESTING_PROCESS_CRASH_INFO_H_

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tumbrex {
namespace test {

struct MemoryRange {
  uint64_t base;
  uint64_t size;

  bool operator==(const MemoryRange& other) const {
    return base == other.base && size == other.size;
  }
};

struct ListedAnnotation {
  std::string name;
  uint16_t type;
  // The `size` bytes of the value in use.
  std::string value;
};

struct ProcessCrashInfo {
  // Addresses, in the process, of the module-info blocks found.
  std::vector<uint64_t> block_addresses;
  // The dictionaries' entries in use (a later module's entry wins).
  std::map<std::string, std::string> simple_annotations;
  // The bags' pairs in use, in index order.
  std::vector<MemoryRange> memory_ranges;
  // The annotation lists, from the front.
  std::vector<ListedAnnotation> annotations;
};

// Fills `*info` from `process`, which needs PROCESS_QUERY_INFORMATION and
// PROCESS_VM_READ. False when the modules cannot be listed or a block's
// containers cannot be read; a process without any block reads as empty.
bool ReadProcessCrashInfo(HANDLE process, ProcessCrashInfo* info);

// Reads `size` bytes at `address` in `process`; false unless all were read.
bool ReadProcessBytes(HANDLE process, uint64_t address, void* out, size_t size);

}  // namespace test
}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_TESTING_PROCESS_CRASH_INFO_H_
