// pellan/games/tarnwick/logging/tarnwick_recorder.cc
//
// Construction, the flush thread, flushes, sessions, state and shutdown.

#include "pellan/games/tarnwick/logging/tarnwick_recorder.h"

#include <optional>
#include <string>
#include <utility>

#include "pellan/games/metricsrecorder/debug_transport.h"
#include "pellan/games/tarnwick/logging/histogram_bucket_table.h"
#include "pellan/games/tarnwick/logging/tarnwick_record_manager.h"
#include "tamsk/real_time_steady_clock.h"
#include "tlog/check.h"
#include "tlog/log.h"

namespace tarnwick {
namespace logging {
namespace {

constexpr int64_t kRecorderInstanceCreated = 1;
constexpr int64_t kRecorderShutdown = 2;
constexpr absl::Duration kFlushPeriod = absl::Seconds(60);

}  // namespace

TarnwickRecorder::TarnwickRecorder(
    std::unique_ptr<RecordManager> record_manager,
    std::unique_ptr<MetricsQueue> queue,
    std::shared_ptr<TransportInterface> transport, util::Clock* clock,
    tamsk::SteadyClock* steady_clock)
    : batch_context_{std::move(record_manager), RecorderOptions(), clock,
                     steady_clock},
      queue_(std::move(queue)),
      transport_(std::move(transport)),
      clock_(clock),
      steady_clock_(steady_clock),
      options_(),
      session_id_generator_(
          std::make_unique<pellan::games::metricsrecorder::BaseSessionIdGenerator>()),
      global_state_(std::make_unique<GlobalState>()) {
  auto invariants = std::make_unique<SessionInvariants>();
  const int64_t steady_now = steady_clock_->SteadyNow();
  const absl::Time now = clock_->TimeNow();
  std::string id = session_id_generator_->Generate();
  {
    absl::MutexLock lock(&state_mutex_);
    session_ = std::make_unique<Session>(std::move(id), now, steady_now,
                                         std::move(invariants));
  }
  session_steady_start_.store(steady_now);
  AddInstantEvent(kRecorderInstanceCreated);
  flush_thread_ = std::thread(&TarnwickRecorder::RecorderThreadMain, this);
}

TarnwickRecorder::~TarnwickRecorder() { Shutdown(); }

void TarnwickRecorder::RecorderThreadMain() {
  absl::MutexLock lock(&thread_mutex_);
  while (true) {
    const absl::Time deadline = clock_->TimeNow() + kFlushPeriod;
    if (clock_->AwaitWithDeadline(&thread_mutex_,
                                  absl::Condition(&stop_requested_), deadline)) {
      break;
    }
    Flush(/*immediate=*/false);
  }
}

bool TarnwickRecorder::IsQueueEmpty() {
  absl::MutexLock lock(&queue_mutex_);
  return queue_->IsEmpty();
}

void TarnwickRecorder::Flush(bool immediate) {
  if (IsQueueEmpty()) return;
  std::unique_ptr<MetricsQueue> old_queue;
  {
    absl::MutexLock lock(&queue_mutex_);
    std::unique_ptr<MetricsQueue> fresh = queue_->CloneConfiguration();
    old_queue = std::move(queue_);
    queue_ = std::move(fresh);
  }

  BatchResult result;
  pellan::games::metricsrecorder::SendOptions send_options;
  std::shared_ptr<TransportInterface> transport;
  std::shared_ptr<const std::string> payload;
  {
    absl::MutexLock lock(&state_mutex_);
    result = CreateBatch(batch_context_, std::move(old_queue), session_.get(),
                         global_state_.get());
    if (!result.serialized_batch.has_value()) return;
    // Kept for the text form, which is made only when asked for.
    payload = std::make_shared<const std::string>(
        std::move(*result.serialized_batch));
    last_batch_ = payload;
    send_options.experiment_token = experiment_token_;
    send_options.cookie = cookie_;
    send_options.test_codes = test_codes_;
    // A copy keeps the transport alive through the send even when another
    // thread replaces it meanwhile.
    transport = transport_;
  }

  if (options_.rate_limit_exceeded_event_code.has_value()) {
    for (const auto& [code, dropped] : result.rate_limited_counts) {
      IncrementHighFrequencyDescriptorEvent(
          *options_.rate_limit_exceeded_event_code, code, std::nullopt, dropped);
    }
  }

  if (transport == nullptr) return;
  if (immediate) {
    transport->SendNow(*payload, std::move(send_options));
  } else {
    transport->Send(*payload, std::move(send_options));
  }
}

void TarnwickRecorder::SetTransport(
    std::shared_ptr<TransportInterface> transport) {
  std::shared_ptr<TransportInterface> old;
  {
    absl::MutexLock lock(&state_mutex_);
    old = std::exchange(transport_, std::move(transport));
  }
  // Released outside the lock; a flush still sending holds its own copy.
}

void TarnwickRecorder::StartNewSession(
    std::unique_ptr<google::protobuf::Message> invariants, bool flush_first) {
  if (flush_first) Flush(/*immediate=*/false);
  // Destroyed, with the invariants it still holds, after the lock is released.
  std::unique_ptr<Session> old_session;
  absl::MutexLock lock(&state_mutex_);
  if (invariants == nullptr) invariants = session_->ReleaseInvariants();
  const int64_t steady_now = steady_clock_->SteadyNow();
  const absl::Time now = clock_->TimeNow();
  old_session = std::exchange(
      session_, std::make_unique<Session>(session_id_generator_->Generate(),
                                          now, steady_now,
                                          std::move(invariants)));
  session_steady_start_.store(steady_now);
}

const google::protobuf::Message* TarnwickRecorder::GetSessionInvariants() {
  absl::MutexLock lock(&state_mutex_);
  return session_->invariants();
}

void TarnwickRecorder::MergeSessionInvariants(
    const google::protobuf::Message& message) {
  absl::MutexLock lock(&state_mutex_);
  auto* current = dynamic_cast<SessionInvariants*>(session_->mutable_invariants());
  auto* incoming = dynamic_cast<const SessionInvariants*>(&message);
  if (current == nullptr) {
    LOG(ERROR) << "Current session invariants not of expected type";
    return;
  }
  if (incoming == nullptr) {
    LOG(ERROR) << "Session invariants to merge not of expected type";
    return;
  }
  // Merging the invariants into themselves merges a copy.
  std::optional<SessionInvariants> self_copy;
  if (incoming == current) incoming = &self_copy.emplace(*current);
  // An incoming list of static flags replaces the old one.
  if (current->has_static_flags() && incoming->has_static_flags()) {
    current->clear_static_flags();
  }
  current->MergeFrom(*incoming);
}

const google::protobuf::Message* TarnwickRecorder::GetGlobalState() {
  absl::MutexLock lock(&state_mutex_);
  CHECK(global_state_ != nullptr) << "Global state is not initialized";
  return global_state_.get();
}

void TarnwickRecorder::MergeGlobalState(const google::protobuf::Message& message) {
  absl::MutexLock lock(&state_mutex_);
  GlobalState* current = global_state_.get();
  auto* incoming = dynamic_cast<const GlobalState*>(&message);
  if (current == nullptr) {
    LOG(ERROR) << "Current global state not of expected type";
    return;
  }
  if (incoming == nullptr) {
    LOG(ERROR) << "Global state to merge not of expected type";
    return;
  }
  std::optional<GlobalState> self_copy;
  if (incoming == current) incoming = &self_copy.emplace(*current);
  // An incoming live-games state replaces the old one.
  if (current->has_live_games_state() && incoming->has_live_games_state()) {
    current->clear_live_games_state();
  }
  current->MergeFrom(*incoming);
}

void TarnwickRecorder::SetExperimentToken(absl::string_view token) {
  bool changes;
  {
    absl::MutexLock lock(&state_mutex_);
    changes = !experiment_token_.has_value() || *experiment_token_ != token;
  }
  if (changes) Flush(/*immediate=*/false);
  absl::MutexLock lock(&state_mutex_);
  experiment_token_ = std::string(token);
}

void TarnwickRecorder::ClearExperimentToken() {
  {
    absl::MutexLock lock(&state_mutex_);
    if (!experiment_token_.has_value()) return;
  }
  Flush(/*immediate=*/false);
  absl::MutexLock lock(&state_mutex_);
  experiment_token_.reset();
}

void TarnwickRecorder::SetCookie(absl::string_view cookie) {
  absl::MutexLock lock(&state_mutex_);
  cookie_ = std::string(cookie);
}

void TarnwickRecorder::AddTestCode(int64_t code) {
  absl::MutexLock lock(&state_mutex_);
  test_codes_.insert(code);
}

std::string TarnwickRecorder::GetLastBatchDebugString() {
  std::shared_ptr<const std::string> bytes;
  {
    absl::MutexLock lock(&state_mutex_);
    bytes = last_batch_;
  }
  if (bytes == nullptr) return std::string();
  // The batch parses: these are the bytes its serialization made.
  TarnwickRecordBatch batch;
  batch.ParsePartialFromString(*bytes);
  return batch.DebugString();
}

std::string TarnwickRecorder::SerializeSessionInvariants() {
  absl::MutexLock lock(&state_mutex_);
  return session_->invariants()->SerializePartialAsString();
}

std::string TarnwickRecorder::SerializeGlobalState() {
  absl::MutexLock lock(&state_mutex_);
  return global_state_->SerializePartialAsString();
}

void TarnwickRecorder::Shutdown() {
  if (options_.events_remaining_on_shutdown_event_code.has_value()) {
    int64_t count;
    {
      absl::MutexLock lock(&queue_mutex_);
      count = queue_->Size();
    }
    if (count != 0) {
      IncrementHighFrequencyEvent(
          *options_.events_remaining_on_shutdown_event_code, count);
    }
  }
  if (options_.unfinished_duration_event_code.has_value()) {
    absl::MutexLock lock(&duration_mutex_);
    for (const auto& [id, item] : in_progress_duration_events_) {
      IncrementHighFrequencyDescriptorEvent(
          *options_.unfinished_duration_event_code, item.event_code,
          std::nullopt, 1);
    }
  }
  AddInstantEvent(kRecorderShutdown);
  absl::call_once(shutdown_once_, &TarnwickRecorder::ShutdownOnce, this);
}

void TarnwickRecorder::ShutdownOnce() {
  {
    absl::MutexLock lock(&thread_mutex_);
    stop_requested_ = true;
  }
  if (flush_thread_.joinable()) flush_thread_.join();
  Flush(/*immediate=*/true);
}

std::unique_ptr<TarnwickRecorder> CreateDefaultRecorder() {
  tamsk::SteadyClock* steady_clock = tamsk::RealTimeSteadyClock::Get();
  util::Clock* clock = util::GetRealTimeClock();
  auto transport = std::make_shared<
      pellan::games::metricsrecorder::DebugTransport<TarnwickRecordBatch>>();
  auto queue = std::make_unique<MetricsQueue>(
      GetHistogramBucketTable(),
      pellan::games::metricsrecorder::SummarizedOptionsTable());
  return std::make_unique<TarnwickRecorder>(
      std::make_unique<TarnwickRecordManager>(), std::move(queue),
      std::move(transport), clock, steady_clock);
}

}  // namespace logging
}  // namespace tarnwick
