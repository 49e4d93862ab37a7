// pellan/games/tarnwick/logging/delegate/state_exports.cc
//
// Exported functions for the session invariants, the global state and the
// metadata sent with every batch.

#include <cstdint>
#include <cstring>
#include <string>

#include "absl/strings/str_format.h"
#include "absl/strings/string_view.h"
#include "pellan/games/tarnwick/logging/delegate/caller_input.h"
#include "pellan/games/tarnwick/logging/delegate/delegate_state.h"
#include "tallyhost.h"
#include "tlog/log.h"

namespace {

namespace schema = ::wireless_kestrine_pellan_tarnwick;

using ::tarnwick::logging::GlobalState;
using ::tarnwick::logging::SessionInvariants;
using ::tarnwick::logging::TarnwickRecorder;
using ::tarnwick::logging::delegate::DiskInterfaceTypeFromName;
using ::tarnwick::logging::delegate::GetRecorder;
using ::tarnwick::logging::delegate::GetTarnwickRecorder;
using ::tarnwick::logging::delegate::GraphicsApiTypeFromName;
using ::tarnwick::logging::delegate::HypervisorTypeFromName;
using ::tarnwick::logging::delegate::ParseSerialized;
using ::tarnwick::logging::delegate::Recorder;
using ::tarnwick::logging::delegate::TextOrEmpty;

// Log lines of one buffer export.
struct BufferMessages {
  // Logged just before the bytes are copied.
  const char* copying;
  // Builds the line for a null buffer from the required size. A plain function pointer, so the
  // lambdas given for it cannot capture anything.
  std::string (*null_buffer)(int64_t required_size);
};

// Copies `bytes` (one serialization, so the returned size and the copy
// always agree) when they fit. Returns the size.
int64_t CopyToBuffer(const std::string& bytes, char* buffer, int64_t length,
                     const BufferMessages& messages) {
  // The full size is returned whether or not anything was copied, so a caller can pass null first
  // to learn how much to allocate. With 300 bytes of state and a length of 256, nothing is written
  // and 300 comes back: a result above `length` means the buffer was left alone.
  const int64_t size = static_cast<int64_t>(bytes.size());
  // Tested before the length, which is therefore ignored for a null buffer. A negative length with
  // a real buffer falls into the next branch, as it is below any size.
  if (buffer == nullptr) {
    LOG(INFO) << messages.null_buffer(size);
  } else if (length < size) {
    LOG(INFO) << absl::StrFormat("Insufficient buffer size of %d, required buffer of size %d",
                                 length, size);
  } else {
    LOG(INFO) << messages.copying;
    // The bytes are binary and no terminator is added, so the caller must take the end of the data
    // from the returned size. Bytes of the buffer past that size keep their old contents.
    std::memcpy(buffer, bytes.data(), bytes.size());
  }
  return size;
}

// Merges invariants in which only the sub-message that `fill` sets is present.
template <typename Fill>
void MergeInvariants(Fill fill) {
  Recorder* recorder = GetRecorder();
  SessionInvariants invariants;
  // Runs at once, before this function returns, which is why the callers' lambdas may capture
  // their parameters by reference. The message starts empty, so nothing from an earlier call is
  // carried into it.
  fill(invariants);
  recorder->MergeSessionInvariants(invariants);
}

// The recorder's invariants or global state in protobuf binary encoding. A
// `TarnwickRecorder` serializes them under its lock, so no merge on another
// thread changes them while they are read.
std::string SerializeState(Recorder* recorder,
                           std::string (TarnwickRecorder::*serialize)(),
                           const google::protobuf::Message* (Recorder::*get)()) {
  // Yields null for a recorder of another type, which is then read through its getter, with no
  // lock taken here. The two member pointers must name the same piece of state, or the result
  // would depend on the recorder's type.
  auto* tarnwick = dynamic_cast<TarnwickRecorder*>(recorder);
  if (tarnwick != nullptr) return (tarnwick->*serialize)();
  // The partial form does not insist on required fields, so state that is still being filled in
  // can be serialized too.
  return (recorder->*get)()->SerializePartialAsString();
}

}  // namespace

extern "C" bool merge_session_invariants(const void* invariants, int32_t length) {
  // Parsed into a local message first, so input that fails to parse returns false before the
  // recorder is touched.
  SessionInvariants parsed;
  if (!ParseSerialized(invariants, length, &parsed)) {
    LOG(ERROR) << "Unable to parse serialized SessionInvariants message";
    return false;
  }
  GetRecorder()->MergeSessionInvariants(parsed);
  return true;
}

// Works like merge_session_invariants: the bytes are parsed completely before the recorder sees
// them, and false means that nothing was merged.
extern "C" bool merge_global_state(const void* global_state, int32_t length) {
  GlobalState parsed;
  if (!ParseSerialized(global_state, length, &parsed)) {
    LOG(ERROR) << "Unable to parse serialized GlobalState message";
    return false;
  }
  GetRecorder()->MergeGlobalState(parsed);
  return true;
}

// Each call serializes the state anew. A merge between the call that asks for the size and the
// call that copies can make the state larger, so the second result has to be compared with the
// buffer's length as well.
extern "C" int64_t get_session_invariants(char* buffer, int64_t length) {
  return CopyToBuffer(SerializeState(GetRecorder(), &TarnwickRecorder::SerializeSessionInvariants,
                                     &Recorder::GetSessionInvariants),
                      buffer, length,
                      {"Copying invariant buffer", [](int64_t size) {
                         return absl::StrFormat(
                             "Buffer cannot be null, required buffer of size %d", size);
                       }});
}

// Follows the same size and copy rules as get_session_invariants; only the state that is read and
// the log texts differ.
extern "C" int64_t get_global_state(char* buffer, int64_t length) {
  return CopyToBuffer(SerializeState(GetRecorder(), &TarnwickRecorder::SerializeGlobalState,
                                     &Recorder::GetGlobalState),
                      buffer, length,
                      {"Copying global state buffer", [](int64_t size) {
                         return absl::StrFormat(
                             "Global state buffer has a size of %d, but the buffer itself is "
                             "null",
                             size);
                       }});
}

// Passes on a message that holds only the OS part. Both strings are set on each call, so a caller
// cannot update one of them and leave the other out.
extern "C" void set_os_invariants(const char* os_version, const char* os_build) {
  MergeInvariants([&](SessionInvariants& invariants) {
    schema::OSInvariants* os = invariants.mutable_os();
    os->set_os_version(TextOrEmpty(os_version));
    os->set_os_build(TextOrEmpty(os_build));
  });
}

extern "C" void set_release_invariants(const char* app_version) {
  MergeInvariants([&](SessionInvariants& invariants) {
    invariants.mutable_release()->set_app_version(TextOrEmpty(app_version));
  });
}

// The counts are stored as given, with no range check, so zero and negative numbers reach the
// recorder too.
extern "C" void set_cpu_invariants(const char* cpu_manufacturer, const char* cpu_version,
                                   int32_t num_cores, int32_t num_logical_processors,
                                   int32_t thread_count) {
  MergeInvariants([&](SessionInvariants& invariants) {
    schema::CPUInvariants* cpu = invariants.mutable_cpu();
    cpu->set_cpu_manufacturer(TextOrEmpty(cpu_manufacturer));
    cpu->set_cpu_version(TextOrEmpty(cpu_version));
    cpu->set_num_cores(num_cores);
    cpu->set_num_logical_processors(num_logical_processors);
    cpu->set_thread_count(thread_count);
  });
}

extern "C" void set_gpu_invariants(const char* gpu_name, int64_t gpu_adapter_ram_bytes,
                                   const char* gpu_driver_version) {
  MergeInvariants([&](SessionInvariants& invariants) {
    schema::GPUInvariants* gpu = invariants.mutable_gpu();
    gpu->set_gpu_name(TextOrEmpty(gpu_name));
    gpu->set_gpu_adapter_ram_bytes(gpu_adapter_ram_bytes);
    gpu->set_gpu_driver_version(TextOrEmpty(gpu_driver_version));
  });
}

extern "C" void set_disk_invariants(const char* interface_type, int64_t disk_size_bytes) {
  MergeInvariants([&](SessionInvariants& invariants) {
    schema::DiskInvariants* disk = invariants.mutable_disk();
    // The caller gives a name, which the helper turns into the enum's number. The cast checks
    // nothing, so the stored value is whatever the helper returns for that name.
    disk->set_interface_type(static_cast<schema::DiskInterfaceType>(
        DiskInterfaceTypeFromName(TextOrEmpty(interface_type))));
    disk->set_disk_size_bytes(disk_size_bytes);
  });
}

// The size is in bytes and 64 bits wide, so memory of 4 GiB and more fits; neither number is
// checked.
extern "C" void set_memory_invariants(int64_t memory_size_bytes, int32_t clock_speed,
                                      const char* part_num) {
  MergeInvariants([&](SessionInvariants& invariants) {
    schema::MemoryInvariants* memory = invariants.mutable_memory();
    memory->set_memory_size_bytes(memory_size_bytes);
    memory->set_clock_speed(clock_speed);
    memory->set_part_num(TextOrEmpty(part_num));
  });
}

extern "C" void set_locale_invariants(const char* country_code, const char* language_code) {
  MergeInvariants([&](SessionInvariants& invariants) {
    schema::LocaleInvariants* locale = invariants.mutable_locale();
    locale->set_country_code(TextOrEmpty(country_code));
    locale->set_language_code(TextOrEmpty(language_code));
  });
}

extern "C" void set_hypervisor_invariants(const char* hypervisor_type, const char* version) {
  MergeInvariants([&](SessionInvariants& invariants) {
    schema::HypervisorInvariants* hypervisor = invariants.mutable_hypervisor();
    // Translated from a name in the same way as the disk interface type, while the version below
    // stays free text.
    hypervisor->set_hypervisor_type(static_cast<schema::HypervisorInvariants::HypervisorType>(
        HypervisorTypeFromName(TextOrEmpty(hypervisor_type))));
    hypervisor->set_version(TextOrEmpty(version));
  });
}

extern "C" void set_graphics_invariants(const char* backend_api_type) {
  MergeInvariants([&](SessionInvariants& invariants) {
    // The only field of this part; the name is converted to the enum's number before it is stored.
    invariants.mutable_graphics()->set_backend_api_type(static_cast<schema::GraphicsApiType>(
        GraphicsApiTypeFromName(TextOrEmpty(backend_api_type))));
  });
}

extern "C" void set_motherboard_invariants(const char* manufacturer, const char* product) {
  MergeInvariants([&](SessionInvariants& invariants) {
    schema::MotherboardInvariants* motherboard = invariants.mutable_motherboard();
    motherboard->set_manufacturer(TextOrEmpty(manufacturer));
    motherboard->set_product(TextOrEmpty(product));
  });
}

extern "C" void set_quessel_cookie(const char* cookie) {
  // The cookie is not part of the invariants, so it goes straight to the recorder instead of
  // through MergeInvariants.
  GetRecorder()->SetCookie(TextOrEmpty(cookie));
}

extern "C" void set_experiment_token(const void* token, int32_t length) {
  // A negative length or a null pointer with a positive length names no
  // bytes; the token in force stays.
  if (length < 0 || (token == nullptr && length > 0)) {
    LOG(ERROR) << "Unable to read experiment token of length " << length;
    return;
  }
  // Length 0 gives an empty token without reading the pointer, which may be null in that case.
  // Otherwise the explicit length keeps zero bytes inside the token, which a C string conversion
  // would cut off.
  const std::string bytes =
      length == 0 ? std::string() : std::string(static_cast<const char*>(token), length);
  GetRecorder()->SetExperimentToken(bytes);
}

extern "C" void clear_experiment_token(void) {
  // This operation is called on TarnwickRecorder, not on the general Recorder, so the lookup can
  // give null and the call then changes nothing. The export's own name is passed along with the
  // request.
  TarnwickRecorder* recorder = GetTarnwickRecorder("clear_experiment_token");
  if (recorder != nullptr) recorder->ClearExperimentToken();
}

extern "C" void set_oauth_token(const char* token) {
  // Uses the same lookup as clear_experiment_token: with a null result the token is dropped, and
  // the caller gets no return value that tells it so.
  TarnwickRecorder* recorder = GetTarnwickRecorder("set_oauth_token");
  if (recorder != nullptr) recorder->SetOAuthToken(TextOrEmpty(token));
}

extern "C" void add_test_code(int64_t test_code) {
  TarnwickRecorder* recorder = GetTarnwickRecorder("add_test_code");
  // The code is handed on unchecked, and skipped when there is no TarnwickRecorder.
  if (recorder != nullptr) recorder->AddTestCode(test_code);
}
