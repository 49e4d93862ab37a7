/*
 * Turns events filled in by a caller into protobuf messages and passes them to a store. An event
 * begins in `NewEvent`, is filled through its setters or its public fields, and ends in `Log`,
 * which converts it and gives the new message to the store. The time is read when the event is
 * created, so a delay before `Log` does not change it.
 */
#include "wireless/kestrine/pellan/pellanlog/cplusplus/brindlemoor_logger.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/time/time.h"

namespace wireless_kestrine_pellan_pellanlog {

void PendingLogEvent::set_source_extension(absl::string_view bytes) {
  source_extension.assign(bytes.data(), bytes.size());
}

void PendingLogEvent::set_event_experiment_token(absl::string_view token) {
  // Assigning one element drops earlier tokens: "first" followed by "tok" leaves just "tok".
  experiment_tokens.assign(1, std::string(token));
}

void PendingLogEvent::set_test_codes(std::vector<int64_t> codes) {
  test_codes = std::move(codes);
}

std::unique_ptr<LogEvent> ToLogEventProto(const PendingLogEvent& event) {
  auto log_event = std::make_unique<LogEvent>();
  log_event->set_event_time_ms(event.event_time_ms);
  log_event->set_source_extension(event.source_extension);
  for (const std::string& token : event.experiment_tokens) {
    // The mutable accessor creates `experiment_ids`, so it is called inside the loop, which leaves
    // the message absent without tokens.
    log_event->mutable_experiment_ids()->add_encrypted_blob(token);
  }
  if (!event.quessel_cookie_override.empty()) {
    log_event->set_quessel_cookie_override(event.quessel_cookie_override);
  }
  if (!event.component_id.empty()) log_event->set_component_id(event.component_id);
  if (event.event_code != 0) log_event->set_event_code(event.event_code);
  if (event.event_flow_id != 0) log_event->set_event_flow_id(event.event_flow_id);
  if (event.is_user_initiated) log_event->set_is_user_initiated(true);
  for (int64_t code : event.test_codes) {
    // Going through the unsigned type keeps the low 32 bits: 4294967297 becomes 1, and -2 stays
    // -2.
    log_event->add_test_code(static_cast<int32_t>(static_cast<uint32_t>(code)));
  }
  return log_event;
}

BrindlemoorLogger::BrindlemoorLogger(LogStore* store)
    : store_(store), clock_(util::GetRealTimeClock()) {}

std::unique_ptr<PendingLogEvent> BrindlemoorLogger::NewEvent() {
  auto event = std::make_unique<PendingLogEvent>();
  event->event_time_ms = absl::ToUnixMillis(clock_->TimeNow());
  return event;
}

absl::Status BrindlemoorLogger::Log(std::unique_ptr<PendingLogEvent> event) {
  if (event == nullptr) return absl::InvalidArgumentError("Log event is null");
  return store_->Write(ToLogEventProto(*event));
}

absl::Status BrindlemoorLogger::LogSourceExtension(const std::string& payload) {
  std::unique_ptr<PendingLogEvent> event = NewEvent();
  // Both `NewEvent` and `Log` are virtual, so a subclass that overrides either also changes this
  // path.
  event->set_source_extension(payload);
  return Log(std::move(event));
}

}  // namespace wireless_kestrine_pellan_pellanlog
