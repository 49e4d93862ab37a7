// util/task/status_builder.cc

#include "util/task/status_builder.h"

#include <cstdlib>
#include <utility>

#include "absl/base/internal/sysinfo.h"
#include "absl/container/flat_hash_map.h"
#include "absl/synchronization/mutex.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "base/examine_stack.h"
#include "tlog/globals.h"
#include "tlog/log.h"
#include "util/task/status.h"

namespace util {
namespace {

// A logging site: the builder's file-name pointer and line.
using Site = std::pair<const char*, uint32_t>;

// Conversions counted per site, for `kLogEveryN`. The key compares the file-name pointer, not its
// text, so equal names at two addresses count as two sites.
struct EveryNCounters {
  absl::Mutex mu;
  absl::flat_hash_map<Site, uint64_t> counts ABSL_GUARDED_BY(mu);
};

// Earliest time at which each site may log again.
struct EveryPeriodTimes {
  absl::Mutex mu;
  absl::flat_hash_map<Site, absl::Time> next ABSL_GUARDED_BY(mu);
};

bool ShouldLogEveryN(const SourceLocation& location, int n) {
  // Never deleted, so a builder converted in a static destructor at exit can still use it.
  static EveryNCounters* counters = new EveryNCounters;
  const uint64_t rate = n < 1 ? 1 : static_cast<uint64_t>(n);
  absl::MutexLock lock(&counters->mu);
  // The old count is tested, starting from 0: with n = 3 the counts 0, 3 and 6 log. The count
  // belongs to the site, so calls there with different n share it.
  return counters->counts[Site(location.file_name(), location.line())]++ % rate == 0;
}

bool ShouldLogEveryPeriod(const SourceLocation& location, absl::Duration period) {
  static EveryPeriodTimes* times = new EveryPeriodTimes;
  const absl::Time now = absl::Now();
  absl::MutexLock lock(&times->mu);
  // A new site starts at the epoch, which lets its first result through.
  auto [it, inserted] =
      times->next.try_emplace(Site(location.file_name(), location.line()), absl::UnixEpoch());
  // A refused result leaves the stored time alone, so a steady stream still logs once a period.
  if (now < it->second) return false;
  it->second = now + period;
  return true;
}

// A number above FATAL becomes ERROR, not FATAL, so that a stray value such as 9 does not end the
// process; -1 becomes INFO.
absl::LogSeverity ClampSeverity(absl::LogSeverity severity) {
  if (static_cast<int>(severity) < 0) return absl::LogSeverity::kInfo;
  if (static_cast<int>(severity) > static_cast<int>(absl::LogSeverity::kFatal)) {
    return absl::LogSeverity::kError;
  }
  return severity;
}

}  // namespace

StatusBuilder::Rep::Rep(const Rep& other)
    : status(other.status),
      logging_mode(other.logging_mode),
      severity(other.severity),
      verbose_level(other.verbose_level),
      n(other.n),
      period(other.period),
      message(other.message),
      sink(other.sink),
      join_style(other.join_style),
      log_stack_trace(other.log_stack_trace),
      also_default_sinks(other.also_default_sinks) {
  // The stream writes through a pointer to `message`, so the copy needs one bound to its own
  // string; a stream sharing the old pointer would write into `other`.
  if (other.stream.has_value()) stream.emplace(&message);
}

std::ostream& StatusBuilder::Rep::Stream() {
  // Made on first use, so a builder without streamed text never builds a stream.
  if (!stream.has_value()) stream.emplace(&message);
  return *stream;
}

StatusBuilder::StatusBuilder(absl::Status&& status, SourceLocation location)
    : location_(location) {
  // A null `rep_` is how the builder stands for OK; the setters and the conversion test for it
  // before use.
  if (!status.ok()) rep_ = std::make_unique<Rep>(std::move(status));
}

StatusBuilder::StatusBuilder(const StatusBuilder& other)
    : location_(other.location_),
      rep_(other.rep_ == nullptr ? nullptr : std::make_unique<Rep>(*other.rep_)) {}

StatusBuilder& StatusBuilder::operator=(const StatusBuilder& other) {
  if (this != &other) {
    location_ = other.location_;
    rep_ = other.rep_ == nullptr ? nullptr : std::make_unique<Rep>(*other.rep_);
  }
  return *this;
}

// Moving leaves `other.rep_` null, so the moved-from builder reads as OK.
StatusBuilder::StatusBuilder(StatusBuilder&& other) noexcept
    : location_(other.location_), rep_(std::move(other.rep_)) {}

StatusBuilder& StatusBuilder::operator=(StatusBuilder&& other) noexcept {
  location_ = other.location_;
  rep_ = std::move(other.rep_);
  return *this;
}

StatusBuilder::~StatusBuilder() = default;

StatusBuilder& StatusBuilder::SetJoinStyle(JoinStyle style) & {
  if (rep_ != nullptr) rep_->join_style = style;
  return *this;
}

// The logging setters share one mode, so the last one called decides.
StatusBuilder& StatusBuilder::SetLogging(absl::LogSeverity severity) & {
  if (rep_ != nullptr) {
    rep_->logging_mode = LoggingMode::kLog;
    rep_->severity = severity;
  }
  return *this;
}

StatusBuilder& StatusBuilder::SetVerboseLogging(int verbose_level) & {
  if (rep_ != nullptr) {
    rep_->logging_mode = LoggingMode::kVerboseLog;
    rep_->severity = absl::LogSeverity::kInfo;
    rep_->verbose_level = verbose_level;
  }
  return *this;
}

StatusBuilder& StatusBuilder::SetLoggingEveryN(absl::LogSeverity severity, int n) & {
  if (rep_ != nullptr) {
    rep_->logging_mode = LoggingMode::kLogEveryN;
    rep_->severity = severity;
    rep_->n = n < 1 ? 1 : n;
  }
  return *this;
}

StatusBuilder& StatusBuilder::SetLoggingEveryPeriod(absl::LogSeverity severity,
                                                    absl::Duration period) & {
  if (rep_ != nullptr) {
    rep_->logging_mode = LoggingMode::kLogEveryPeriod;
    rep_->severity = severity;
    rep_->period = period;
  }
  return *this;
}

StatusBuilder& StatusBuilder::SetStackTraceLogging() & {
  if (rep_ != nullptr) rep_->log_stack_trace = true;
  return *this;
}

StatusBuilder& StatusBuilder::SetLogSink(tlog::LogSink* sink, bool also_default_sinks) & {
  if (rep_ != nullptr) {
    rep_->sink = sink;
    rep_->also_default_sinks = also_default_sinks;
  }
  return *this;
}

StatusBuilder::operator absl::Status() const& {
  // The copy is a temporary, so it can be consumed. Each such conversion logs and counts anew.
  return StatusBuilder(*this).CreateStatusAndConditionallyLog();
}

StatusBuilder::operator absl::Status() && {
  return std::move(*this).CreateStatusAndConditionallyLog();
}

absl::Status StatusBuilder::CreateStatusAndConditionallyLog() && {
  if (rep_ == nullptr) return absl::OkStatus();
  // The join comes first so that the log shows the joined message. `rep_` must outlive the logging
  // call, which reads its options.
  absl::Status result =
      JoinMessageToStatus(std::move(rep_->status), rep_->message, rep_->join_style);
  ConditionallyLog(result);
  if (!result.ok() && location_.file_name() != nullptr && location_.file_name()[0] != '\0') {
    AppendSourceLocation(location_, &result);
  }
  rep_.reset();
  return result;
}

// Needs a non-null `rep_`. The mode is settled before any text is built, so a suppressed result
// costs neither formatting nor a stack walk.
void StatusBuilder::ConditionallyLog(const absl::Status& status) const {
  switch (rep_->logging_mode) {
    case LoggingMode::kNoLogging:
      return;
    case LoggingMode::kLog:
      break;
    case LoggingMode::kVerboseLog:
      if (!VLOG_IS_ON(rep_->verbose_level)) return;
      break;
    case LoggingMode::kLogEveryN:
      if (!ShouldLogEveryN(location_, rep_->n)) return;
      break;
    case LoggingMode::kLogEveryPeriod:
      if (!ShouldLogEveryPeriod(location_, rep_->period)) return;
      break;
  }
  const absl::LogSeverity severity = rep_->logging_mode == LoggingMode::kVerboseLog
                                         ? absl::LogSeverity::kInfo
                                         : ClampSeverity(rep_->severity);
  std::string text = StatusText(status);
  if (rep_->log_stack_trace) {
    text += "\n";
    text += base::CurrentStackTrace();
  }
  const char* file = location_.file_name();
  const int line = static_cast<int>(location_.line());
  // The sink is called directly, not through LOG, so the minimum level has to be applied here.
  if (rep_->sink != nullptr && severity >= tlog::MinLogLevel()) {
    rep_->sink->Send(tlog::LogEntryBuilder::Build(
        file, line, severity, absl::Now(),
        static_cast<tlog::LogEntry::tid_t>(absl::base_internal::GetTID()), text));
    // The process is about to end, so the sink is told to write out what it holds.
    if (severity == absl::LogSeverity::kFatal) rep_->sink->Flush();
  }
  if (rep_->sink != nullptr && !rep_->also_default_sinks) {
    // No LOG(FATAL) runs on this path, so the process is ended here, even when the minimum level
    // kept the line from the sink.
    if (severity == absl::LogSeverity::kFatal) std::abort();
    return;
  }
  if (severity == absl::LogSeverity::kFatal) {
    LOG(FATAL).AtLocation(file, line) << text;
  }
  LOG(LEVEL(severity)).AtLocation(file, line) << text;
}

absl::Status JoinMessageToStatus(absl::Status status, absl::string_view message,
                                 StatusBuilder::JoinStyle style) {
  if (message.empty()) return status;
  switch (style) {
    case StatusBuilder::JoinStyle::kAnnotate:
      if (status.ok()) return status;
      if (status.message().empty()) return ReplaceStatusMessage(status, message);
      return ReplaceStatusMessage(status, absl::StrCat(status.message(), "; ", message));
    case StatusBuilder::JoinStyle::kAppend:
      // An OK status needs no test here: `ReplaceStatusMessage` returns OK for it.
      return ReplaceStatusMessage(status, absl::StrCat(status.message(), message));
    case StatusBuilder::JoinStyle::kPrepend:
      return ReplaceStatusMessage(status, absl::StrCat(message, status.message()));
  }
  // Reached only by a style outside the enumerators.
  return status;
}

}  // namespace util
