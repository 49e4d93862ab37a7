// util/task/status.cc

#include "util/task/status.h"

#include <atomic>

#include "absl/debugging/stacktrace.h"
#include "absl/flags/flag.h"
#include "absl/status/status_payload_printer.h"
#include "absl/strings/cord.h"
#include "util/task/stack_trace.pb.h"
#include "util/task/status_payload.h"

namespace util {

const absl::string_view kStatusStackTraceTypeUrl = "AbslStatusStackTracePayload";

namespace {

// Mirror of the flag, written by its update callback below. Relaxed order is enough because no
// other data is published through it.
std::atomic<bool> save_stack_trace{false};

// Runs during static initialization, so the space can be found by name without a call from main.
[[maybe_unused]] const bool generic_registered = RegisterErrorSpace(GenericErrorSpace);
[[maybe_unused]] const bool unknown_registered = RegisterErrorSpace(UnknownErrorSpace);

// Codes 0 to 16 pass unchanged; -1 or 17 gives UNKNOWN.
absl::StatusCode AsCanonicalCode(int code) {
  return code >= 0 && code <= 16 ? static_cast<absl::StatusCode>(code)
                                 : absl::StatusCode::kUnknown;
}

void RecordStackTrace(absl::Status* status) {
  constexpr int kMaxFrames = 64;
  void* frames[kMaxFrames];
  // The two skipped frames stand for this function and `MakeErrorSpaceStatus`, so the trace is
  // meant to begin at the latter's caller; inlining can shift that. Frames past the 64th are
  // dropped.
  const int depth = absl::GetStackTrace(frames, kMaxFrames, /*skip_count=*/2);
  StackTrace trace;
  for (int i = 0; i < depth; ++i) {
    trace.add_addresses(reinterpret_cast<uintptr_t>(frames[i]));
  }
  status->SetPayload(kStatusStackTraceTypeUrl, absl::Cord(trace.SerializeAsString()));
}

}  // namespace

bool SaveStackTraceInStatus() { return save_stack_trace.load(std::memory_order_relaxed); }

ErrorSpaceRef GetErrorSpaceAndCode(const absl::Status& status) {
  ErrorSpaceRef ref;
  const absl::optional<absl::Cord> payload = status.GetPayload(kErrorSpacePayloadTypeUrl);
  absl::optional<ParsedErrorSpacePayload> parsed;
  if (payload.has_value()) parsed = ParseErrorSpacePayload(*payload);
  if (!parsed.has_value()) {
    ref.space = GenericErrorSpace();
    ref.space_name = std::string(ref.space->SpaceName());
    // The raw code keeps a number beyond the known codes, which `code()` would turn into UNKNOWN.
    ref.code = status.raw_code();
    return ref;
  }
  ref.space_name = std::move(parsed->space);
  ref.code = parsed->code;
  return ref;
}

absl::Status MakeErrorSpaceStatus(const ErrorSpace* space, int32_t code,
                                  absl::string_view message,
                                  absl::optional<absl::StatusCode> canonical_code) {
  if (code == 0) return absl::OkStatus();
  absl::Status status;
  if (space == GenericErrorSpace()) {
    status = absl::Status(static_cast<absl::StatusCode>(code), message);
  } else {
    // `CanonicalCode` runs even when the caller gives a canonical code, since the argument of
    // `value_or` is evaluated first.
    absl::StatusCode canonical = canonical_code.value_or(space->CanonicalCode(code));
    if (canonical == absl::StatusCode::kOk) canonical = absl::StatusCode::kUnknown;
    status = absl::Status(canonical, message);
    AttachErrorSpacePayload(space, code, &status);
  }
  if (SaveStackTraceInStatus()) RecordStackTrace(&status);
  return status;
}

absl::Status ReplaceStatusMessage(const absl::Status& status, absl::string_view message) {
  ErrorSpaceRef ref = GetErrorSpaceAndCode(status);
  const ErrorSpace* space = ref.space;
  if (space == nullptr) space = FindErrorSpace(ref.space_name);
  if (space == nullptr) space = UnknownErrorSpace();
  // Passing 0 on would make `MakeErrorSpaceStatus` return OK.
  if (!status.ok() && ref.code == 0) {
    space = GenericErrorSpace();
    ref.code = status.raw_code();
  }
  // The old canonical code is handed over so that the space's mapping cannot change it; the
  // generic space ignores it.
  absl::Status result =
      MakeErrorSpaceStatus(space, ref.code, message, AsCanonicalCode(status.raw_code()));
  if (result.ok()) return result;
  // Copying the payloads in order also carries the source-location trace over
  // entry by entry, since the new status has none of its own yet.
  status.ForEachPayload([&result](absl::string_view type_url, const absl::Cord& payload) {
    // The new status already has the error-space payload it needs, and copying the old one would
    // bring back a name that was replaced by the unknown space.
    if (type_url == kErrorSpacePayloadTypeUrl) return;
    // If a stack trace was just recorded for the new status, one copied from the old status
    // overwrites it, so the original point of error wins.
    result.SetPayload(type_url, payload);
  });
  return result;
}

}  // namespace util

ABSL_FLAG(bool, util_status_save_stack_trace, false,
          "Save the full stack trace of the point of error in error statuses and show it "
          "with the status.")
    .OnUpdate([] {
      util::save_stack_trace.store(absl::GetFlag(FLAGS_util_status_save_stack_trace),
                                   std::memory_order_relaxed);
    });

namespace util {
namespace {

bool InstallStatusPayloadPrinter() {
  // A printer that is already set stays in force.
  if (absl::status_internal::GetStatusPayloadPrinter() == nullptr) {
    absl::status_internal::SetStatusPayloadPrinter(FormatStatusPayload);
  }
  return true;
}

[[maybe_unused]] const bool printer_installed = InstallStatusPayloadPrinter();
[[maybe_unused]] const bool posix_registered = RegisterErrorSpace(PosixErrorSpace);

}  // namespace
}  // namespace util
