/*
 * Creates real pipe instances and reads their security back from the system, so it checks what
 * took effect and not just what was requested. Helpers turn SIDs and access lists into text, which
 * lets the expected entries be written as plain strings. The fallback descriptor is only taken
 * apart with the Windows accessors; no pipe is created with it.
 */
#include "tumbrex/util/win/named_pipe_instance.h"

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/utf_string_conversions.h"
#include "tumbrex/util/win/pipe_name.h"
#include "tumbrex/util/win/scoped_handle.h"
#include "tumbrex/util/win/scoped_local_alloc.h"

namespace tumbrex {
namespace {

using ::testing::UnorderedElementsAre;

// The process id and the random part keep runs at the same time from meeting on one name, which
// would make creating a first instance fail.
std::wstring UniquePipeName() {
  return base::Utf8ToWide("\\\\.\\pipe\\tumbrex_test_" + std::to_string(GetCurrentProcessId()) +
                          "_" + RandomString());
}

std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return L"?";
  std::wstring result(text);
  // ConvertSidToStringSidW allocates the text with LocalAlloc, so it is copied and then released
  // here.
  LocalFree(text);
  return result;
}

std::wstring CurrentUserSid() {
  ScopedKernelHANDLE token;
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return L"";
  // The handle arrives in a raw variable, as OpenProcessToken writes through a pointer, and passes
  // to the owner only once the call has succeeded.
  token.reset(raw);
  // Receives the TOKEN_USER structure with the SID it points to stored behind it. A SID takes at
  // most 68 bytes, so 256 are enough.
  char buffer[256];
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof(buffer), &size)) return L"";
  return SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

// The allowed entries of `handle`'s access list, as "<sid>:<mask in hex>".
std::vector<std::string> AllowedEntries(HANDLE handle) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                      &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {"GetSecurityInfo failed"};
  }
  // dacl points into this descriptor, so the owner has to live until the loop below is done.
  ScopedLocalMemory owner(descriptor);
  std::vector<std::string> entries;
  // A null list means that none is set, which differs from an empty list: that one would give no
  // entries and deny all access.
  if (dacl == nullptr) return {"no access list"};
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    char mask[16];
    snprintf(mask, sizeof(mask), "%lx", static_cast<unsigned long>(ace->Mask));
    // SidStart is the first part of a SID of variable length stored within the entry, so its
    // address serves as the SID.
    entries.push_back(base::WideToUtf8(SidText(&ace->SidStart)) + ":" + mask);
  }
  return entries;
}

TEST(NamedPipeInstanceTest, FirstInstanceGrantsSystemUserAndAppPackagesOnly) {
  size_t size = 0;
  const void* descriptor = GetSecurityDescriptorForNamedPipeInstance(&size);
  // Rules out the fallback, which is returned when building the real descriptor fails; the checks
  // below would then be about the wrong one.
  ASSERT_NE(descriptor, GetFallbackSecurityDescriptor());
  EXPECT_GE(size, GetSecurityDescriptorLength(const_cast<void*>(descriptor)));

  const std::wstring name = UniquePipeName();
  ScopedFileHANDLE pipe(CreateNamedPipeInstance(name, /*first_instance=*/true));
  ASSERT_TRUE(pipe.is_valid());
  const std::string user = base::WideToUtf8(CurrentUserSid());
  // The match ignores order but also fails on an extra entry, so access for anyone else would show
  // up here.
  EXPECT_THAT(AllowedEntries(pipe.get()),
              UnorderedElementsAre(user + ":10000000",        // GENERIC_ALL
                                   "S-1-5-18:10000000",       // Local System
                                   "S-1-15-2-1:c0000000"));  // Read and write
  DWORD flags = 0;
  ASSERT_TRUE(GetHandleInformation(pipe.get(), &flags));
  EXPECT_TRUE(flags & HANDLE_FLAG_INHERIT);

  // Later instances are neither inheritable nor given the descriptor.
  ScopedFileHANDLE later(CreateNamedPipeInstance(name, /*first_instance=*/false));
  ASSERT_TRUE(later.is_valid());
  ASSERT_TRUE(GetHandleInformation(later.get(), &flags));
  EXPECT_FALSE(flags & HANDLE_FLAG_INHERIT);
}

TEST(NamedPipeInstanceTest, FallbackDescriptorIsAnUntrustedLabelWithoutAccessList) {
  // The accessors take a non-const pointer though they only read, hence the cast.
  PSECURITY_DESCRIPTOR descriptor = const_cast<void*>(GetFallbackSecurityDescriptor());
  ASSERT_TRUE(IsValidSecurityDescriptor(descriptor));
  EXPECT_EQ(GetSecurityDescriptorLength(descriptor), kFallbackSecurityDescriptorSize);
  // Starts as TRUE so that the EXPECT_FALSE below can pass only if the call has cleared it.
  BOOL present = TRUE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
  EXPECT_FALSE(present);
  // Windows keeps the integrity label in the system access list, not in the list of allowed users.
  ASSERT_TRUE(GetSecurityDescriptorSacl(descriptor, &present, &acl, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_EQ(acl->AceCount, 1);
  SYSTEM_MANDATORY_LABEL_ACE* ace = nullptr;
  ASSERT_TRUE(GetAce(acl, 0, reinterpret_cast<void**>(&ace)));
  EXPECT_EQ(ace->Header.AceType, SYSTEM_MANDATORY_LABEL_ACE_TYPE);
  // An empty mask means that the label sets none of the no-write-up, no-read-up or no-execute-up
  // policies.
  EXPECT_EQ(ace->Mask, 0u);
  EXPECT_EQ(SidText(&ace->SidStart), L"S-1-16-0");
}

}  // namespace
}  // namespace tumbrex
