// pellan/games/tarnwick/logging/tarnwick_recorder.cc
//
// Construction, the flush thread, flushes, sessions, state and shutdown.

#include "pellan/games/tarnwick/logging/tarnwick_recorder.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pellan/games/metricsrecorder/debug_transport.h"
#include "pellan/games/tarnwick/logging/batch_split.h"
#include "pellan/games/tarnwick/logging/histogram_bucket_table.h"
#include "pellan/games/tarnwick/logging/tarnwick_record_manager.h"
#include "tamsk/real_time_steady_clock.h"
#include "tlog/check.h"
#include "tlog/log.h"

namespace tarnwick {
namespace logging {
namespace {

// Queued by the constructor, so a new recorder already has something to flush.
constexpr int64_t kRecorderInstanceCreated = 1;
constexpr int64_t kRecorderShutdown = 2;
constexpr absl::Duration kFlushPeriod = absl::Seconds(60);

// Merges `incoming` into `current` as protobuf merges messages, except that a
// sub-message that `incoming` carries under `has_replaced` replaces the
// current one instead of merging into it. Both must be a `Message`; otherwise
// logs `current_mismatch` or `incoming_mismatch` and merges nothing.
template <typename Message>
void MergeReplacing(google::protobuf::Message* current, const google::protobuf::Message& incoming,
                    bool (Message::*has_replaced)() const, void (Message::*clear_replaced)(),
                    const char* current_mismatch, const char* incoming_mismatch) {
  // The cast of a null `current` is null as well, so a missing message ends in the same logged
  // error as one of the wrong type.
  auto* to = dynamic_cast<Message*>(current);
  auto* from = dynamic_cast<const Message*>(&incoming);
  if (to == nullptr) {
    LOG(ERROR) << current_mismatch;
    return;
  }
  if (from == nullptr) {
    LOG(ERROR) << incoming_mismatch;
    return;
  }
  // Merging a message into itself merges a copy.
  std::optional<Message> self_copy;
  if (from == to) from = &self_copy.emplace(*to);
  // Cleared only when both sides carry the sub-message: the merge then fills an empty one, which
  // amounts to replacement. If `incoming` lacks it, the current one stays. When both arguments are
  // the same object, the copy made above keeps this call from emptying the source too.
  if ((to->*has_replaced)() && (from->*has_replaced)()) (to->*clear_replaced)();
  to->MergeFrom(*from);
}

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
  // Must be set before the first event below, since operations that stamp items read it to work
  // out the time since session start.
  session_steady_start_.store(steady_now);
  AddInstantEvent(kRecorderInstanceCreated);
  // Started last, in the body and not in the initializer list, because the thread flushes at once
  // from members that are declared after it and must already exist.
  flush_thread_ = std::thread(&TarnwickRecorder::RecorderThreadMain, this);
}

// Joins the flush thread before any member goes away; destroying a std::thread that is still
// joinable would end the process.
TarnwickRecorder::~TarnwickRecorder() { Shutdown(); }

void TarnwickRecorder::RecorderThreadMain() {
  // Held for the whole life of the thread except while it waits below. ShutdownOnce therefore
  // cannot set the stop flag in the middle of a timed flush; it waits for that flush to end.
  absl::MutexLock lock(&thread_mutex_);
  while (true) {
    const absl::Time deadline = clock_->TimeNow() + kFlushPeriod;
    // True means a stop was requested, and the loop ends without flushing, as ShutdownOnce sends
    // what is left after the join. False means the period ran out.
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

// Swaps out the queue, builds the batch under state_mutex_, queues reports of dropped records,
// remembers the parts and sends them with no lock of its own held, so a slow transport does not
// block callers that record events.
void TarnwickRecorder::Flush(bool immediate) {
  // Only a shortcut. Two flushes may both get past it; the later one then takes an empty queue,
  // gets no parts and returns below.
  if (IsQueueEmpty()) return;
  // Taken before state_mutex_ is locked, because queue_mutex_ may not be acquired while that lock
  // is held. Events recorded from here on go to the next batch.
  std::unique_ptr<MetricsQueue> old_queue = TakeQueue();

  BatchResult result;
  pellan::games::metricsrecorder::SendOptions send_options;
  std::shared_ptr<TransportInterface> transport;
  {
    absl::MutexLock lock(&state_mutex_);
    // The lock keeps the session and global state, passed as bare pointers, alive and unchanged
    // while they are serialized, and ties the metadata read below to the same moment.
    result = CreateBatch(batch_context_, std::move(old_queue), session_.get(),
                         global_state_.get());
    if (result.serialized_parts.empty()) return;
    send_options.experiment_token = experiment_token_;
    send_options.cookie = cookie_;
    send_options.test_codes = test_codes_;
    // A copy keeps the transport alive through the send even when another
    // thread replaces it meanwhile.
    transport = transport_;
  }

  if (options_.rate_limit_exceeded_event_code.has_value()) {
    // Each report goes into the new queue as a counter with the dropped code as descriptor, so it
    // normally leaves with the next batch. With a limit of 30, 45 instant records of code 10002
    // give code 3, descriptor 10002, step 15. Queuing needs queue_mutex_, hence it happens after
    // state_mutex_ is released.
    for (const auto& [code, dropped] : result.rate_limited_counts) {
      IncrementHighFrequencyDescriptorEvent(
          *options_.rate_limit_exceeded_event_code, code, std::nullopt, dropped);
    }
    // No later batch follows the one at shutdown: its reports go with it.
    if (immediate && !result.rate_limited_counts.empty()) {
      AppendPendingRecords(&result.serialized_parts);
    }
  }

  // Kept for the text form, which is made only when asked for.
  auto parts = std::make_shared<const std::vector<std::string>>(
      std::move(result.serialized_parts));
  {
    absl::MutexLock lock(&state_mutex_);
    last_batch_ = parts;
  }
  // A null transport is allowed: the batch is still kept for the text form but goes nowhere.
  if (transport == nullptr) return;
  // An immediate flush sends its last part at once; that upload also
  // carries the parts before it when they are still stored.
  for (size_t i = 0; i < parts->size(); ++i) {
    // With three parts at shutdown the calls are Send, Send, SendNow; a timed flush uses Send for
    // all three.
    if (immediate && i + 1 == parts->size()) {
      transport->SendNow((*parts)[i], send_options);
    } else {
      transport->Send((*parts)[i], send_options);
    }
  }
}

// Clone and swap happen under one lock, so recording threads always find a usable queue. The
// caller becomes the sole owner of the old one and can read it without the lock.
std::unique_ptr<MetricsQueue> TarnwickRecorder::TakeQueue() {
  absl::MutexLock lock(&queue_mutex_);
  std::unique_ptr<MetricsQueue> fresh = queue_->CloneConfiguration();
  return std::exchange(queue_, std::move(fresh));
}

// `parts` must not be empty, since its last element is reopened; Flush returns earlier when it has
// none.
void TarnwickRecorder::AppendPendingRecords(std::vector<std::string>* parts) {
  // Also picks up whatever other threads queued since the flush took its queue.
  std::unique_ptr<MetricsQueue> pending = TakeQueue();
  BatchResult extra;
  {
    absl::MutexLock lock(&state_mutex_);
    extra = CreateBatch(batch_context_, std::move(pending), session_.get(), global_state_.get());
  }
  if (extra.serialized_parts.empty()) return;
  // Parts parse: they are what serialization made, each within the limit.
  TarnwickRecordBatch last;
  last.ParsePartialFromString(parts->back());
  for (const std::string& part : extra.serialized_parts) {
    TarnwickRecordBatch more;
    more.ParsePartialFromString(part);
    // Only records are merged. The last part already has session, invariants and global state, and
    // merging those again would double their repeated fields.
    last.mutable_records()->MergeFrom(more.records());
  }
  // The reopened part gives way to its enlarged form: parts A and B become A and a larger B, or A
  // and several pieces when B no longer fits the limit.
  parts->pop_back();
  for (std::string& part :
       SerializeInParts(std::move(last), batch_context_.max_batch_bytes)) {
    parts->push_back(std::move(part));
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
  // Runs before the lock below, which Flush takes itself. A batch carries the session current when
  // it is built, so events still pending after this point go out under the new session.
  if (flush_first) Flush(/*immediate=*/false);
  // Destroyed, with the invariants it still holds, after the lock is released.
  std::unique_ptr<Session> old_session;
  absl::MutexLock lock(&state_mutex_);
  // Null means keep the invariants: they move from the old session to the new one without a copy.
  if (invariants == nullptr) invariants = session_->ReleaseInvariants();
  const int64_t steady_now = steady_clock_->SteadyNow();
  const absl::Time now = clock_->TimeNow();
  old_session = std::exchange(
      session_, std::make_unique<Session>(session_id_generator_->Generate(),
                                          now, steady_now,
                                          std::move(invariants)));
  // Stored after the clock was read, so a thread that sees the new start and then reads the steady
  // clock does not get a reading before it.
  session_steady_start_.store(steady_now);
}

const google::protobuf::Message* TarnwickRecorder::GetSessionInvariants() {
  absl::MutexLock lock(&state_mutex_);
  // The lock covers fetching the pointer, not the caller's later use of the message.
  return session_->invariants();
}

void TarnwickRecorder::MergeSessionInvariants(
    const google::protobuf::Message& message) {
  absl::MutexLock lock(&state_mutex_);
  // An incoming list of static flags replaces the old one.
  MergeReplacing(session_->mutable_invariants(), message, &SessionInvariants::has_static_flags,
                 &SessionInvariants::clear_static_flags,
                 "Current session invariants not of expected type",
                 "Session invariants to merge not of expected type");
}

const google::protobuf::Message* TarnwickRecorder::GetGlobalState() {
  absl::MutexLock lock(&state_mutex_);
  CHECK(global_state_ != nullptr) << "Global state is not initialized";
  return global_state_.get();
}

void TarnwickRecorder::MergeGlobalState(const google::protobuf::Message& message) {
  absl::MutexLock lock(&state_mutex_);
  // An incoming live-games state replaces the old one.
  MergeReplacing(global_state_.get(), message, &GlobalState::has_live_games_state,
                 &GlobalState::clear_live_games_state, "Current global state not of expected type",
                 "Global state to merge not of expected type");
}

void TarnwickRecorder::SetExperimentToken(absl::string_view token) {
  bool changes;
  {
    absl::MutexLock lock(&state_mutex_);
    // Setting the first token counts as a change, even an empty one; repeating the stored token
    // does not, and so causes no flush.
    changes = !experiment_token_.has_value() || *experiment_token_ != token;
  }
  // Sends pending events with the old token: going from "a" to "b", what was queued before the
  // call leaves with "a". The lock is released first because Flush takes it.
  if (changes) Flush(/*immediate=*/false);
  absl::MutexLock lock(&state_mutex_);
  experiment_token_ = std::string(token);
}

void TarnwickRecorder::ClearExperimentToken() {
  {
    absl::MutexLock lock(&state_mutex_);
    // With no token stored, pending events already have the right metadata and need no flush.
    if (!experiment_token_.has_value()) return;
  }
  Flush(/*immediate=*/false);
  absl::MutexLock lock(&state_mutex_);
  experiment_token_.reset();
}

void TarnwickRecorder::SetCookie(absl::string_view cookie) {
  absl::MutexLock lock(&state_mutex_);
  // No flush here, unlike for the token: events already pending go out with the new cookie.
  cookie_ = std::string(cookie);
}

void TarnwickRecorder::AddTestCode(int64_t code) {
  absl::MutexLock lock(&state_mutex_);
  // Codes only accumulate, and a repeated one has no effect.
  test_codes_.insert(code);
}

std::string TarnwickRecorder::GetLastBatchDebugString() {
  std::shared_ptr<const std::vector<std::string>> parts;
  {
    absl::MutexLock lock(&state_mutex_);
    // Sharing the pointer is enough, as the parts are const once stored; parsing and formatting
    // then run without holding up flushes.
    parts = last_batch_;
  }
  if (parts == nullptr) return std::string();
  // The parts parse: these are the bytes their serialization made. Each
  // carries the same session, invariants and global state.
  TarnwickRecordBatch batch;
  // A first part exists, because Flush returns before storing when a batch has none.
  batch.ParsePartialFromString(parts->front());
  for (size_t i = 1; i < parts->size(); ++i) {
    TarnwickRecordBatch more;
    more.ParsePartialFromString((*parts)[i]);
    batch.mutable_records()->MergeFrom(more.records());
  }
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

// Queues its reports first and stops the thread last, so that the final flush carries them.
void TarnwickRecorder::Shutdown() {
  if (options_.events_remaining_on_shutdown_event_code.has_value()) {
    int64_t count;
    {
      absl::MutexLock lock(&queue_mutex_);
      // Read before this method queues anything, so its own records are not counted: 7 pending
      // entries give code 5 with step 7. The lock ends before the increment, which needs the same
      // mutex.
      count = queue_->Size();
    }
    if (count != 0) {
      IncrementHighFrequencyEvent(
          *options_.events_remaining_on_shutdown_event_code, count);
    }
  }
  if (options_.unfinished_duration_event_code.has_value()) {
    // Held while the increments take queue_mutex_, which the lock order allows. Every duration
    // still running adds a step of 1 under its own event code as descriptor.
    absl::MutexLock lock(&duration_mutex_);
    for (const auto& [id, item] : in_progress_duration_events_) {
      IncrementHighFrequencyDescriptorEvent(
          *options_.unfinished_duration_event_code, item.event_code,
          std::nullopt, 1);
    }
  }
  AddInstantEvent(kRecorderShutdown);
  // Concurrent callers wait here until the first one has finished, so each returns only after the
  // final flush.
  absl::call_once(shutdown_once_, &TarnwickRecorder::ShutdownOnce, this);
}

void TarnwickRecorder::ShutdownOnce() {
  {
    // Released before the join: the thread needs this mutex to wake from its wait and see the
    // flag, so joining under it would deadlock.
    absl::MutexLock lock(&thread_mutex_);
    stop_requested_ = true;
  }
  if (flush_thread_.joinable()) flush_thread_.join();
  // After the join no timed flush can compete for the queue, and this one sends at once since no
  // later flush would follow to push stored parts out.
  Flush(/*immediate=*/true);
}

// The flush thread is already running when this returns. Batches go to the debug transport until
// SetTransport puts another in its place.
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
