// util/task/status_builder.h
//
// `util::StatusBuilder` turns a failing `absl::Status` into the status that a
// function returns: it records where the failure was passed on, joins an
// optional streamed message into the status, and can log the result.
//
//   if (!status.ok()) {
//     return util::StatusBuilder(std::move(status))
//                .SetLogging(absl::LogSeverity::kError)
//                .SetJoinStyle(util::StatusBuilder::JoinStyle::kPrepend)
//            << "upload failed: ";
//   }
//
// A builder made from an OK status takes no memory and converts to OK; its
// options and streamed values are ignored. The converted status keeps the
// code, error space and payloads of the status the builder was made from.

#ifndef UTIL_TASK_STATUS_BUILDER_H_
#define UTIL_TASK_STATUS_BUILDER_H_

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "strings/ostringstream.h"
#include "tlog/log_sink.h"
#include "util/task/source_location.h"

namespace util {

class StatusBuilder {
 public:
  enum class LoggingMode : int {
    kNoLogging = 0,
    kLog = 1,
    kVerboseLog = 2,
    kLogEveryN = 3,
    kLogEveryPeriod = 4,
  };

  // How the streamed text S joins the status's message M.
  enum class JoinStyle : int {
    kAnnotate = 0,  // "M; S" (S alone when M is empty)
    kAppend = 1,    // "MS"
    kPrepend = 2,   // "SM"
  };

  // Takes `status`. A non-OK status is moved out of the argument; an OK one
  // leaves it untouched. `location` names the place that passes it on: by
  // default, the place of the construction.
  StatusBuilder(absl::Status&& status, SourceLocation location = SourceLocation::current());

  StatusBuilder(const StatusBuilder& other);
  StatusBuilder& operator=(const StatusBuilder& other);
  StatusBuilder(StatusBuilder&& other) noexcept;
  StatusBuilder& operator=(StatusBuilder&& other) noexcept;
  ~StatusBuilder();

  // Streams `value` into the message to be joined. No effect on an OK
  // builder.
  template <typename T>
  StatusBuilder& operator<<(const T& value) & {
    if (rep_ != nullptr) rep_->Stream() << value;
    return *this;
  }
  template <typename T>
  StatusBuilder&& operator<<(const T& value) && {
    return std::move(*this << value);
  }

  // Options; each does nothing on an OK builder.
  StatusBuilder& SetJoinStyle(JoinStyle style) &;
  StatusBuilder&& SetJoinStyle(JoinStyle style) && { return std::move(SetJoinStyle(style)); }
  // Logs the result at `severity`.
  StatusBuilder& SetLogging(absl::LogSeverity severity) &;
  StatusBuilder&& SetLogging(absl::LogSeverity severity) && {
    return std::move(SetLogging(severity));
  }
  // Logs the result at INFO when verbose logging at `verbose_level` is on.
  StatusBuilder& SetVerboseLogging(int verbose_level) &;
  StatusBuilder&& SetVerboseLogging(int verbose_level) && {
    return std::move(SetVerboseLogging(verbose_level));
  }
  // Logs the 1st, (n+1)th, (2n+1)th... result passed on at this source
  // location. An `n` below 1 counts as 1.
  StatusBuilder& SetLoggingEveryN(absl::LogSeverity severity, int n) &;
  StatusBuilder&& SetLoggingEveryN(absl::LogSeverity severity, int n) && {
    return std::move(SetLoggingEveryN(severity, n));
  }
  // Logs a result at this source location at most once per `period`.
  StatusBuilder& SetLoggingEveryPeriod(absl::LogSeverity severity, absl::Duration period) &;
  StatusBuilder&& SetLoggingEveryPeriod(absl::LogSeverity severity, absl::Duration period) && {
    return std::move(SetLoggingEveryPeriod(severity, period));
  }
  // Ends the log line with the current stack trace.
  StatusBuilder& SetStackTraceLogging() &;
  StatusBuilder&& SetStackTraceLogging() && { return std::move(SetStackTraceLogging()); }
  // Also sends the log line to `sink` (not owned; must outlive the
  // conversion), and to the default destinations only when
  // `also_default_sinks` is true.
  StatusBuilder& SetLogSink(tlog::LogSink* sink, bool also_default_sinks = true) &;
  StatusBuilder&& SetLogSink(tlog::LogSink* sink, bool also_default_sinks = true) && {
    return std::move(SetLogSink(sink, also_default_sinks));
  }

  // Whether the builder holds an OK status.
  bool ok() const { return rep_ == nullptr; }

  // Joins the message, logs as configured and appends the builder's location
  // to the status's source-location trace. The consuming form leaves the
  // builder OK; the copying form leaves it unchanged.
  operator absl::Status() const&;  // NOLINT: converts implicitly by design
  operator absl::Status() &&;      // NOLINT

 private:
  struct Rep {
    explicit Rep(absl::Status&& s) : status(std::move(s)) {}
    Rep(const Rep& other);
    std::ostream& Stream();

    absl::Status status;
    LoggingMode logging_mode = LoggingMode::kNoLogging;
    absl::LogSeverity severity = absl::LogSeverity::kInfo;
    int verbose_level = 0;
    int n = 0;
    absl::Duration period = absl::ZeroDuration();
    std::string message;
    std::optional<strings::OStringStream> stream;
    tlog::LogSink* sink = nullptr;
    JoinStyle join_style = JoinStyle::kAnnotate;
    bool log_stack_trace = false;
    bool also_default_sinks = true;
  };

  void ConditionallyLog(const absl::Status& status) const;
  absl::Status CreateStatusAndConditionallyLog() &&;

  SourceLocation location_;
  std::unique_ptr<Rep> rep_;
};

// Joins `message` into `status` by `style` (see `StatusBuilder::JoinStyle`),
// keeping its code, space and payloads. An empty `message` leaves the status
// unchanged.
absl::Status JoinMessageToStatus(absl::Status status, absl::string_view message,
                                 StatusBuilder::JoinStyle style);

}  // namespace util

#endif  // UTIL_TASK_STATUS_BUILDER_H_
