// wireless/kestrine/pellan/pellanlog/cplusplus/brindlemoor_logger.h
//
// `BrindlemoorLogger` is the entry point of the log-upload client. It hands
// out blank events stamped with the current time, lets the caller fill them,
// converts each filled event into a `LogEvent` and writes it into a
// `LogStore`, from which an uploader later sends it.
//
//   BrindlemoorLogger logger(store);
//   std::unique_ptr<PendingLogEvent> event = logger.NewEvent();
//   event->set_source_extension(batch_bytes);
//   absl::Status status = logger.Log(std::move(event));

#ifndef WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_BRINDLEMOOR_LOGGER_H_
#define WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_BRINDLEMOOR_LOGGER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "util/time/clock.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/store/log_store.h"
#include "wireless/kestrine/pellan/pellanlog/proto/clientanalytics.pb.h"

namespace wireless_kestrine_pellan_pellanlog {

// An event being filled before it is logged. Each field becomes the
// `LogEvent` field of the same name (see `ToLogEventProto`).
struct PendingLogEvent {
  // Replaces `source_extension` with a copy of `bytes`.
  void set_source_extension(absl::string_view bytes);
  // Replaces `experiment_tokens` with exactly one token, a copy of `token`.
  void set_event_experiment_token(absl::string_view token);
  // Replaces `test_codes`.
  void set_test_codes(std::vector<int64_t> codes);

  int64_t event_time_ms = 0;
  std::string source_extension;
  std::vector<std::string> experiment_tokens;
  std::vector<int64_t> test_codes;
  std::string quessel_cookie_override;
  std::string component_id;
  int32_t event_code = 0;
  int64_t event_flow_id = 0;
  bool is_user_initiated = false;
};

// Converts `event` into a new heap `LogEvent`: `event_time_ms` and
// `source_extension` are always present; each token becomes one element of
// `experiment_ids.encrypted_blob` (no `experiment_ids` without tokens); each
// test code is cut to its low 32 bits; the other fields are set only when
// non-empty, non-zero or true.
std::unique_ptr<LogEvent> ToLogEventProto(const PendingLogEvent& event);

class BrindlemoorLogger {
 public:
  // Writes into `store`, which must outlive the logger; stamps events with
  // the process-wide real-time clock.
  explicit BrindlemoorLogger(LogStore* store);
  BrindlemoorLogger(const BrindlemoorLogger&) = delete;
  BrindlemoorLogger& operator=(const BrindlemoorLogger&) = delete;
  virtual ~BrindlemoorLogger() = default;

  // Returns a new event stamped with the current time in whole milliseconds
  // since the Unix epoch; every other field is blank.
  virtual std::unique_ptr<PendingLogEvent> NewEvent();

  // Converts `event` and writes it into the store; returns the store's
  // status, or INVALID_ARGUMENT when `event` is empty. The event is
  // destroyed in every case.
  virtual absl::Status Log(std::unique_ptr<PendingLogEvent> event);

  // Logs a new event whose source extension is `payload`, in one call.
  virtual absl::Status LogSourceExtension(const std::string& payload);

 private:
  LogStore* const store_;
  util::Clock* const clock_;
};

}  // namespace wireless_kestrine_pellan_pellanlog

#endif  // WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_BRINDLEMOOR_LOGGER_H_
