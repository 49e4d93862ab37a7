#include "pellan/games/tarnwick/logging/delegate/registry_util.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace {

using ::testing::HasSubstr;

constexpr wchar_t kTestKey[] = L"SOFTWARE\\Quenby\\TallyhostRegistryTest";

class RegistryUtilTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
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
  const wchar_t text[] = L"1518";
  Set(L"Text", REG_SZ, text, sizeof(text));
  const uint64_t wide = 7;
  Set(L"Wide", REG_QWORD, &wide, sizeof(wide));
  const DWORD small = 3;
  Set(L"Binary", REG_BINARY, &small, sizeof(small));

  const absl::Status missing = Read(L"Missing").status();
  EXPECT_EQ(missing.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(missing.message(), HasSubstr("Error querying registry value: 2"));

  // Longer than four bytes: the system's more-data error.
  EXPECT_THAT(Read(L"Text").status().message(), HasSubstr("Error querying registry value: 234"));
  EXPECT_THAT(Read(L"Wide").status().message(), HasSubstr("Error querying registry value: 234"));

  const absl::Status binary = Read(L"Binary").status();
  EXPECT_EQ(binary.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_THAT(binary.message(), HasSubstr("Registry value type was not DWORD: 3"));

  const absl::Status no_key =
      RegistryUtilImpl()
          .ReadDword({RegistryRoot::kCurrentUser, L"SOFTWARE\\Quenby\\NoSuchKey", L"X"})
          .status();
  EXPECT_EQ(no_key.code(), absl::StatusCode::kNotFound);
  EXPECT_THAT(no_key.message(), HasSubstr("Could not open registry key: 2"));
}

}  // namespace
}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
