// tumbrex/util/win/named_pipe_instance.h
//
// Server ends of the crash handler program's named pipe: duplex, message
// type and read mode, blocking, at most two instances, 512-byte buffers,
// remote clients rejected. A first instance carries the pipe's security
// descriptor: Local System and the current user get full access, all
// application packages read and write.
//
//   HANDLE pipe = CreateNamedPipeInstance(name, /*first_instance=*/true);
//   if (pipe == INVALID_HANDLE_VALUE) PLOG(ERROR) << "CreateNamedPipe";

#ifndef TUMBREX_UTIL_WIN_NAMED_PIPE_INSTANCE_H_
#define TUMBREX_UTIL_WIN_NAMED_PIPE_INSTANCE_H_

#include <windows.h>

#include <cstddef>
#include <string>

namespace tumbrex {

// The size of the built-in fallback descriptor.
inline constexpr size_t kFallbackSecurityDescriptorSize = 48;

// Creates an instance of the pipe `pipe_name`. A first instance
// (FILE_FLAG_FIRST_PIPE_INSTANCE) gets an inheritable handle and, on Windows
// 6 or later, the descriptor of GetSecurityDescriptorForNamedPipeInstance;
// when that descriptor could not be built, it gets the default security of
// the process token instead (never a descriptor without an access list).
// Returns the handle, or INVALID_HANDLE_VALUE with the system error set.
// Must not run inside the loader lock.
HANDLE CreateNamedPipeInstance(const std::wstring& pipe_name, bool first_instance);

// Returns the self-relative descriptor for first pipe instances, built once
// per process from "D:(A;;GA;;;SY)(A;;GWGR;;;S-1-15-2-1)S:(ML;;;;;S-1-16-0)"
// with GENERIC_ALL added for the current user, and stores its length in
// `*size` when `size` is not null. When it cannot be built (one error line,
// once) it returns the 48-byte fallback descriptor, which has a mandatory
// label of untrusted integrity and no access list. The memory lives as long
// as the process. Calling it inside the loader lock is fatal.
const void* GetSecurityDescriptorForNamedPipeInstance(size_t* size);

// The 48-byte fallback descriptor itself.
const void* GetFallbackSecurityDescriptor();

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_WIN_NAMED_PIPE_INSTANCE_H_
