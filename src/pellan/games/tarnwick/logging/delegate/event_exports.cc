// pellan/games/tarnwick/logging/delegate/event_exports.cc
//
// Exported event functions: instant events, counters, histogram and
// summarized metrics, merges of statistics and durations. Each queues its
// event on the recorder and returns; none flushes.

#include <cstdint>
#include <optional>
#include <utility>

#include "absl/time/time.h"
#include "pellan/games/tarnwick/logging/delegate/caller_input.h"
#include "pellan/games/tarnwick/logging/delegate/delegate_state.h"
#include "tallyhost.h"
#include "tlog/log.h"

namespace {

using ::tarnwick::logging::RecordDetails;
using ::tarnwick::logging::TarnwickRecorder;
using ::tarnwick::logging::delegate::GetRecorder;
using ::tarnwick::logging::delegate::GetTarnwickRecorder;
using ::tarnwick::logging::delegate::PackageDetails;
using ::tarnwick::logging::delegate::PackageNameDetails;
using ::tarnwick::logging::delegate::ParseDetails;
using ::tarnwick::logging::delegate::ParseSerialized;
using ::tarnwick::logging::delegate::Recorder;

// Calls `record(recorder, parsed details)` when the caller's bytes parse as
// RecordDetails, else `record(recorder)`: the recorder then sees the
// operation without details, as if none had been given.
template <typename Record>
void RecordWithSerializedDetails(const void* details, int32_t length, Record record) {
  // Parsing comes first, but its outcome does not decide whether the recorder is fetched: bytes
  // that do not parse still lead to a recorded operation.
  std::optional<RecordDetails> parsed = ParseDetails(details, length);
  Recorder* recorder = GetRecorder();
  // The two branches call `record` with different numbers of arguments, so it must accept both;
  // this is why the lambdas below end in a parameter pack.
  if (parsed.has_value()) {
    record(*recorder, std::move(parsed));
  } else {
    record(*recorder);
  }
}

}  // namespace

// GetRecorder never returns null, so the exports use its result without a check. When this is the
// call that creates the recorder, the event for access before initialization is recorded ahead of
// the caller's own.
extern "C" void add_instant_event(int64_t code) { GetRecorder()->AddInstantEvent(code); }

// Kept apart from the metric form below: both take a second number, and only the recorder method
// called tells whether it is a descriptor or a metric.
extern "C" void add_instant_event_with_descriptor(int64_t code, int64_t descriptor) {
  GetRecorder()->AddInstantEventWithDescriptor(code, descriptor);
}

extern "C" void add_instant_event_with_metric(int64_t code, int64_t metric) {
  GetRecorder()->AddInstantEventWithMetric(code, metric);
}

// A null `details` with length 0 is an empty message, not a failed parse. Unless the type has
// required fields, it therefore counts as details given, while a negative length records the event
// without any.
extern "C" void add_instant_event_with_serialized_details(int64_t code, const void* details,
                                                          int32_t length) {
  // The pack is empty when the bytes did not parse and holds the optional when they did, so one
  // lambda covers both forms of the call. Capturing by reference is enough, because the lambda
  // runs before the helper returns.
  RecordWithSerializedDetails(details, length, [&](Recorder& recorder, auto&&... parsed) {
    recorder.AddInstantEvent(code, std::forward<decltype(parsed)>(parsed)...);
  });
}

extern "C" void add_instant_event_with_descriptor_and_serialized_details(int64_t code,
                                                                         int64_t descriptor,
                                                                         const void* details,
                                                                         int32_t length) {
  // The details come last in the recorder's method, so an empty pack simply leaves that argument
  // out.
  RecordWithSerializedDetails(details, length, [&](Recorder& recorder, auto&&... parsed) {
    recorder.AddInstantEventWithDescriptor(code, descriptor,
                                           std::forward<decltype(parsed)>(parsed)...);
  });
}

extern "C" void add_instant_event_with_metric_and_serialized_details(int64_t code, int64_t metric,
                                                                     const void* details,
                                                                     int32_t length) {
  // The forwarding keeps the optional an rvalue, so it can be moved on instead of copied.
  RecordWithSerializedDetails(details, length, [&](Recorder& recorder, auto&&... parsed) {
    recorder.AddInstantEventWithMetric(code, metric, std::forward<decltype(parsed)>(parsed)...);
  });
}

// The details are built here rather than parsed, so there is no path without them: a null name
// gives package details with an empty name.
extern "C" void add_instant_event_with_package_name(int64_t code, const char* package_name) {
  Recorder* recorder = GetRecorder();
  recorder->AddInstantEvent(code, PackageNameDetails(package_name));
}

// A null `version_string` becomes an empty text just as a null name does, and neither stops the
// event.
extern "C" void add_instant_event_with_package_details(int64_t code, const char* package_name,
                                                       const char* version_string,
                                                       int32_t version_code) {
  Recorder* recorder = GetRecorder();
  recorder->AddInstantEvent(code, PackageDetails(package_name, version_string, version_code));
}

// Takes the name as plain text, which spares a caller from serializing a message just to attach a
// package name to a descriptor.
extern "C" void add_instant_event_with_descriptor_and_package_name(int64_t code, int64_t descriptor,
                                                                   const char* package_name) {
  Recorder* recorder = GetRecorder();
  recorder->AddInstantEventWithDescriptor(code, descriptor, PackageNameDetails(package_name));
}

extern "C" void add_instant_event_with_descriptor_and_package_details(int64_t code,
                                                                      int64_t descriptor,
                                                                      const char* package_name,
                                                                      const char* version_string,
                                                                      int32_t version_code) {
  // Fetched once and used at once; keeping the pointer between calls would miss a recorder
  // installed later.
  Recorder* recorder = GetRecorder();
  recorder->AddInstantEventWithDescriptor(
      code, descriptor, PackageDetails(package_name, version_string, version_code));
}

extern "C" void add_instant_event_with_metric_and_package_name(int64_t code, int64_t metric,
                                                               const char* package_name) {
  Recorder* recorder = GetRecorder();
  recorder->AddInstantEventWithMetric(code, metric, PackageNameDetails(package_name));
}

// The same details as in the descriptor form above, so a change to PackageDetails reaches every
// export that takes a version.
extern "C" void add_instant_event_with_metric_and_package_details(int64_t code, int64_t metric,
                                                                  const char* package_name,
                                                                  const char* version_string,
                                                                  int32_t version_code) {
  Recorder* recorder = GetRecorder();
  recorder->AddInstantEventWithMetric(code, metric,
                                      PackageDetails(package_name, version_string, version_code));
}

// The step form with a step of 1; a C interface has no default arguments, so the common case needs
// its own name.
extern "C" void increment_high_frequency_event(int64_t code) {
  GetRecorder()->IncrementHighFrequencyEvent(code, 1);
}

// Zero and negative steps are passed on as they are; this layer sets no range.
extern "C" void increment_high_frequency_event_step(int64_t code, int64_t step) {
  GetRecorder()->IncrementHighFrequencyEvent(code, step);
}

extern "C" void increment_high_frequency_descriptor_event(int64_t code, int64_t descriptor) {
  // The nullopt holds the place of an optional argument that this export does not offer, so that
  // the step can follow it.
  GetRecorder()->IncrementHighFrequencyDescriptorEvent(code, descriptor, std::nullopt, 1);
}

// The step is the third argument here but the fourth of the recorder's method, so the two lists
// must not be matched by position.
extern "C" void increment_high_frequency_descriptor_event_step(int64_t code, int64_t descriptor,
                                                               int64_t step) {
  GetRecorder()->IncrementHighFrequencyDescriptorEvent(code, descriptor, std::nullopt, step);
}

// The value goes on as given; this layer does no grouping of its own.
extern "C" void increment_histogram_metric(int64_t code, int64_t value) {
  GetRecorder()->IncrementHistogramMetric(code, value);
}

// Bytes that do not parse cost only the details: the value is still counted.
extern "C" void increment_histogram_metric_with_serialized_details(int64_t code, int64_t value,
                                                                   const void* details,
                                                                   int32_t length) {
  RecordWithSerializedDetails(details, length, [&](Recorder& recorder, auto&&... parsed) {
    recorder.IncrementHistogramMetric(code, value, std::forward<decltype(parsed)>(parsed)...);
  });
}

// The name goes along as details, separate from `value`, and a null one does not keep the value
// from being counted.
extern "C" void increment_histogram_metric_with_package_name(int64_t code, int64_t value,
                                                             const char* package_name) {
  Recorder* recorder = GetRecorder();
  recorder->IncrementHistogramMetric(code, value, PackageNameDetails(package_name));
}

extern "C" void increment_histogram_metric_with_package_details(int64_t code, int64_t value,
                                                                const char* package_name,
                                                                const char* version_string,
                                                                int32_t version_code) {
  Recorder* recorder = GetRecorder();
  recorder->IncrementHistogramMetric(code, value,
                                     PackageDetails(package_name, version_string, version_code));
}

extern "C" void increment_summarized_metric(int64_t code, int64_t value) {
  GetRecorder()->IncrementSummarizedMetric(code, value);
}

// The bytes only describe the one value given beside them, so the value is still recorded when
// they do not parse, unlike in the merge below.
extern "C" void increment_summarized_metric_with_serialized_details(int64_t code, int64_t value,
                                                                    const void* details,
                                                                    int32_t length) {
  RecordWithSerializedDetails(details, length, [&](Recorder& recorder, auto&&... parsed) {
    recorder.IncrementSummarizedMetric(code, value, std::forward<decltype(parsed)>(parsed)...);
  });
}

// Here the bytes are what is merged, so nothing is left to record when they do not parse, and the
// call fails. False also comes back when the installed recorder is of another kind or when the
// merge itself returns false.
extern "C" bool merge_summarized_metric(int64_t code, const void* details, int32_t length) {
  RecordDetails parsed;
  // Checked before the recorder is fetched, so a call with unusable bytes does not create one.
  if (!ParseSerialized(details, length, &parsed)) {
    LOG(ERROR) << "Unable to parse serialized RecordDetails message";
    return false;
  }
  TarnwickRecorder* recorder = GetTarnwickRecorder("merge_summarized_metric");
  // No log line is needed here: GetTarnwickRecorder has already written one with the name passed
  // to it.
  if (recorder == nullptr) return false;
  return recorder->MergeSummarizedMetricDetails(code, std::move(parsed));
}

// The returned id is what the caller passes to end_duration_event or cancel_duration_event. Each
// of those looks up the installed recorder anew, so an id reaches whichever recorder is installed
// at that moment.
extern "C" int64_t start_duration_event(int64_t code) {
  return GetRecorder()->StartDurationEvent(code);
}

// The result is the recorder's own answer for this id, passed back unchanged.
extern "C" bool end_duration_event(int64_t duration_event_id) {
  return GetRecorder()->EndDurationEvent(duration_event_id);
}

extern "C" bool cancel_duration_event(int64_t duration_event_id) {
  return GetRecorder()->CancelDurationEvent(duration_event_id);
}

// For a duration the caller has measured itself: it involves no id and no earlier start call.
extern "C" void add_duration_event(int64_t code, int64_t milliseconds) {
  // Whole seconds and the remainder, so no value overflows on the way.
  const absl::Duration duration =
      absl::Seconds(milliseconds / 1000) + absl::Milliseconds(milliseconds % 1000);
  // For 2500 the sum is 2 s + 500 ms. For -1500 it is -1 s - 500 ms, because division truncates
  // toward zero and the remainder takes the sign of the dividend.
  GetRecorder()->AddElapsedEvent(code, duration);
}
