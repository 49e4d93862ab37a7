/*
 * Exercises RegistryUtilImpl against the real registry, under a scratch key in HKEY_CURRENT_USER
 * that the fixture creates before each test and deletes after it. Tests write values of chosen
 * types through Set and fetch them through Read; both sides use the 64-bit view, so they meet at
 * the same key. One test covers a successful read, the other the code, exact message and source
 * trace of each failure.
 */
#include "pellan/games/tarnwick/logging/delegate/registry_util.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/task/source_location.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace {

using ::testing::EndsWith;

constexpr wchar_t kTestKey[] = L"SOFTWARE\\Quenby\\TallyhostRegistryTest";

class RegistryUtilTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // The handle is closed first because Windows keeps a deleted key until its last open handle is
    // gone.
    RegCloseKey(key_);
    RegDeleteKeyExW(HKEY_CURRENT_USER, kTestKey, KEY_WOW64_64KEY, 0);
  }
  void Set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
  }
  absl::StatusOr<uint32_t> Read(const wchar_t* name) {
    return RegistryUtilImpl().ReadDword({RegistryRoot::kCurrentUser, kTestKey, name});
  }

  HKEY key_ = nullptr;
};

TEST_F(RegistryUtilTest, ReadsDword) {
  const DWORD value = 1649;
  Set(L"LogSource", REG_DWORD, &value, sizeof(value));
  EXPECT_EQ(Read(L"LogSource").value(), 1649u);
}

TEST_F(RegistryUtilTest, ReportsEachFailureWithItsCode) {
  // Five wide characters with the terminator, 10 bytes on Windows, so the value cannot fit the
  // reader's 4-byte buffer.
  const wchar_t text[] = L"1518";
  Set(L"Text", REG_SZ, text, sizeof(text));
  const uint64_t wide = 7;
  Set(L"Wide", REG_QWORD, &wide, sizeof(wide));
  // Four bytes fit, so the query itself succeeds and only the type check rejects the value. The 3
  // in the expected message is the number of REG_BINARY, not this value.
  const DWORD small = 3;
  Set(L"Binary", REG_BINARY, &small, sizeof(small));

  struct Case {
    absl::Status status;
    absl::StatusCode code;
    const char* message;
  };
  const Case cases[] = {
      {Read(L"Missing").status(), absl::StatusCode::kInvalidArgument,
       "Error querying registry value: 2"},
      // Longer than four bytes: the system's more-data error.
      {Read(L"Text").status(), absl::StatusCode::kInvalidArgument,
       "Error querying registry value: 234"},
      {Read(L"Wide").status(), absl::StatusCode::kInvalidArgument,
       "Error querying registry value: 234"},
      {Read(L"Binary").status(), absl::StatusCode::kFailedPrecondition,
       "Registry value type was not DWORD: 3"},
      {RegistryUtilImpl()
           .ReadDword({RegistryRoot::kCurrentUser, L"SOFTWARE\\Quenby\\NoSuchKey", L"X"})
           .status(),
       absl::StatusCode::kNotFound, "Could not open registry key: 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.code(), c.code) << c.message;
    // The message as it stands; where the reader failed is in the trace.
    EXPECT_EQ(c.status.message(), c.message);
    const std::vector<util::SourceLocationEntry> trace = util::GetSourceLocationTrace(c.status);
    // Must be an ASSERT, since the next line indexes the first entry.
    ASSERT_EQ(trace.size(), 1u) << c.message;
    EXPECT_THAT(trace[0].file_name, EndsWith("registry_util_win.cc"));
  }
}

}  // namespace
}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
