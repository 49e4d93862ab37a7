// tumbrex/util/win/named_pipe_instance_win.cc

#include "tumbrex/util/win/named_pipe_instance.h"

// clang-format off
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <cstdint>
#include <mutex>

#include "mini_sorrelite/base/logging.h"
#include "tumbrex/util/win/loader_lock.h"
#include "tumbrex/util/win/scoped_local_alloc.h"

#ifndef PIPE_REJECT_REMOTE_CLIENTS
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

namespace tumbrex {
namespace {

// Self-relative, with a SACL holding one mandatory label of untrusted
// integrity and no DACL.
alignas(8) const uint8_t kFallbackSecurityDescriptor[kFallbackSecurityDescriptorSize] = {
    // Revision, reserved, control (self-relative, SACL present).
    0x01, 0x00, 0x10, 0x80,
    // Owner, group, SACL (20) and DACL offsets.
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // ACL: revision 2, size 28, one entry.
    0x02, 0x00, 0x1C, 0x00, 0x01, 0x00, 0x00, 0x00,
    // Mandatory label entry of 20 bytes, no policy flags.
    0x11, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00,
    // SID S-1-16-0.
    0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00};

// Builds the descriptor with the current user's grant; null (with an error
// line) when that fails.
const void* GetSecurityDescriptorWithUser(size_t* size) {
  *size = 0;
  PSECURITY_DESCRIPTOR converted = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:(A;;GA;;;SY)(A;;GWGR;;;S-1-15-2-1)S:(ML;;;;;S-1-16-0)", SDDL_REVISION_1,
          &converted, nullptr)) {
    PLOG(ERROR) << "ConvertStringSecurityDescriptorToSecurityDescriptor";
    return nullptr;
  }
  ScopedLocalMemory converted_owner(converted);

  EXPLICIT_ACCESS_W access = {};
  wchar_t current_user[] = L"CURRENT_USER";
  BuildExplicitAccessWithNameW(&access, current_user, GENERIC_ALL, GRANT_ACCESS, NO_INHERITANCE);

  ULONG length = 0;
  PSECURITY_DESCRIPTOR built = nullptr;
  const DWORD error =
      BuildSecurityDescriptorW(nullptr, nullptr, 1, &access, 0, nullptr, converted, &length, &built);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    PLOG(ERROR) << "BuildSecurityDescriptor";
    return nullptr;
  }
  *size = length;
  return built;
}

}  // namespace

const void* GetSecurityDescriptorForNamedPipeInstance(size_t* size) {
  CHECK(!IsThreadInLoaderLock());
  static std::once_flag once;
  static const void* descriptor = nullptr;
  static size_t descriptor_size = 0;
  std::call_once(once, [] { descriptor = GetSecurityDescriptorWithUser(&descriptor_size); });
  if (descriptor != nullptr) {
    if (size != nullptr) *size = descriptor_size;
    return descriptor;
  }
  if (size != nullptr) *size = kFallbackSecurityDescriptorSize;
  return kFallbackSecurityDescriptor;
}

const void* GetFallbackSecurityDescriptor() { return kFallbackSecurityDescriptor; }

HANDLE CreateNamedPipeInstance(const std::wstring& pipe_name, bool first_instance) {
  SECURITY_ATTRIBUTES attributes = {};
  SECURITY_ATTRIBUTES* attributes_pointer = nullptr;
  const DWORD major_version = LOBYTE(LOWORD(GetVersion()));
  if (first_instance && major_version >= 6) {
    attributes.nLength = sizeof(attributes);
    // The fallback descriptor has no access list, which would open the pipe
    // to everyone: take the process token's default security instead.
    const void* descriptor = GetSecurityDescriptorForNamedPipeInstance(nullptr);
    attributes.lpSecurityDescriptor =
        descriptor == kFallbackSecurityDescriptor ? nullptr : const_cast<void*>(descriptor);
    attributes.bInheritHandle = TRUE;
    attributes_pointer = &attributes;
  }
  const DWORD open_mode = PIPE_ACCESS_DUPLEX | (first_instance ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  const DWORD pipe_mode =
      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
  return CreateNamedPipeW(pipe_name.c_str(), open_mode, pipe_mode, 2, 512, 512, 0,
                          attributes_pointer);
}

}  // namespace tumbrex
