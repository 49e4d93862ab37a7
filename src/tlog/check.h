// tlog/check.h
//
// Run-time assertions that end the process with a FATAL message:
//
//   CHECK(ptr != nullptr) << "no recorder";
//   CHECK_EQ(a, b);            // "Check failed: a == b (1 vs. 2) "
//   CHECK_OK(status);          // "Check failed: status is OK (INTERNAL: x) "
//   QCHECK(ok);                // exits with status 1, no stack trace
//   DCHECK(x);                 // checked only in debug builds (not NDEBUG)
//
// Arguments are evaluated exactly once; CHECK_op arguments must be streamable.

#ifndef TLOG_CHECK_H_
#define TLOG_CHECK_H_

#include <memory>
#include <sstream>
#include <string>

#include "absl/status/status.h"
#include "tlog/internal/log_message.h"

namespace tlog {
namespace log_internal {

// Builds the failure text with both values, so that the comparison templates below do the
// streaming work only after a comparison has failed. With a = 1 and b = 2 it gives "Check failed:
// a == b (1 vs. 2) ", whose last space separates any text streamed by the caller.
template <typename A, typename B>
std::unique_ptr<std::string> MakeCheckOpString(const A& a, const B& b, const char* text) {
  std::ostringstream out;
  out << "Check failed: " << text << " (" << a << " vs. " << b << ") ";
  return std::make_unique<std::string>(out.str());
}

// Defines one function template per operator. A null result means that the comparison holds;
// otherwise the result owns the failure text. Taking the operands as function parameters lets them
// be compared and then printed without being evaluated again.
#define TLOG_INTERNAL_DEFINE_CHECK_OP(name, op)                                      \
  template <typename A, typename B>                                                  \
  std::unique_ptr<std::string> name##Impl(const A& a, const B& b, const char* text) { \
    if (a op b) return nullptr;                                                      \
    return MakeCheckOpString(a, b, text);                                            \
  }
// No semicolons follow, because each use expands to a complete function definition.
TLOG_INTERNAL_DEFINE_CHECK_OP(Check_EQ, ==)
TLOG_INTERNAL_DEFINE_CHECK_OP(Check_NE, !=)
TLOG_INTERNAL_DEFINE_CHECK_OP(Check_LT, <)
TLOG_INTERNAL_DEFINE_CHECK_OP(Check_LE, <=)
TLOG_INTERNAL_DEFINE_CHECK_OP(Check_GT, >)
TLOG_INTERNAL_DEFINE_CHECK_OP(Check_GE, >=)
#undef TLOG_INTERNAL_DEFINE_CHECK_OP

std::unique_ptr<std::string> CheckOkImpl(const absl::Status& status, const char* text);

}  // namespace log_internal
}  // namespace tlog

// The condition is negated because TLOG_INTERNAL_CONDITION runs the message when its argument is
// true. When the check passes, operands streamed after it are not evaluated. `text` must be a
// string literal, since it is joined to its neighbours by literal concatenation. The expansion
// ends in an open expression so that callers can append `<<`.
#define TLOG_INTERNAL_CHECK(condition, text, fatal_class)                              \
  TLOG_INTERNAL_CONDITION(!(condition))                                                \
  ::tlog::log_internal::fatal_class(__FILE__, __LINE__, "Check failed: " text " ")

// The success branch is empty and the message sits in the else, so a caller's own `else` after an
// unbraced `if` still pairs with that `if`. The switch wrapper keeps compilers from warning about
// an ambiguous else. Declaring the string in the `if` keeps it alive while the message is built
// from it. `name` selects the comparison and `op` only supplies the text, so the two must agree.
#define TLOG_INTERNAL_CHECK_OP(name, op, a, b, fatal_class)                            \
  switch (0)                                                                           \
  case 0:                                                                              \
  default:                                                                             \
    if (auto tlog_check_failure =                                                      \
            ::tlog::log_internal::name##Impl((a), (b), #a " " #op " " #b);             \
        tlog_check_failure == nullptr) {                                               \
    } else                                                                             \
      ::tlog::log_internal::fatal_class(__FILE__, __LINE__, *tlog_check_failure)

// The condition is turned into text here, not one macro deeper, so that a macro used in it appears
// as the caller wrote it and not expanded.
#define CHECK(condition) TLOG_INTERNAL_CHECK(condition, #condition, LogMessageFatal)
// Differs from CHECK only in the message class, whose destructor ends the process with status 1
// instead of aborting.
#define QCHECK(condition) TLOG_INTERNAL_CHECK(condition, #condition, LogMessageQuietlyFatal)

#define CHECK_EQ(a, b) TLOG_INTERNAL_CHECK_OP(Check_EQ, ==, a, b, LogMessageFatal)
#define CHECK_NE(a, b) TLOG_INTERNAL_CHECK_OP(Check_NE, !=, a, b, LogMessageFatal)
#define CHECK_LT(a, b) TLOG_INTERNAL_CHECK_OP(Check_LT, <, a, b, LogMessageFatal)
#define CHECK_LE(a, b) TLOG_INTERNAL_CHECK_OP(Check_LE, <=, a, b, LogMessageFatal)
#define CHECK_GT(a, b) TLOG_INTERNAL_CHECK_OP(Check_GT, >, a, b, LogMessageFatal)
#define CHECK_GE(a, b) TLOG_INTERNAL_CHECK_OP(Check_GE, >=, a, b, LogMessageFatal)
#define QCHECK_EQ(a, b) TLOG_INTERNAL_CHECK_OP(Check_EQ, ==, a, b, LogMessageQuietlyFatal)
#define QCHECK_NE(a, b) TLOG_INTERNAL_CHECK_OP(Check_NE, !=, a, b, LogMessageQuietlyFatal)
#define QCHECK_LT(a, b) TLOG_INTERNAL_CHECK_OP(Check_LT, <, a, b, LogMessageQuietlyFatal)
#define QCHECK_LE(a, b) TLOG_INTERNAL_CHECK_OP(Check_LE, <=, a, b, LogMessageQuietlyFatal)
#define QCHECK_GT(a, b) TLOG_INTERNAL_CHECK_OP(Check_GT, >, a, b, LogMessageQuietlyFatal)
#define QCHECK_GE(a, b) TLOG_INTERNAL_CHECK_OP(Check_GE, >=, a, b, LogMessageQuietlyFatal)

// Has the shape of TLOG_INTERNAL_CHECK_OP, with CheckOkImpl returning null for an OK status and
// the failure text otherwise.
#define CHECK_OK(status)                                                               \
  switch (0)                                                                           \
  case 0:                                                                              \
  default:                                                                             \
    if (auto tlog_check_failure = ::tlog::log_internal::CheckOkImpl((status), #status); \
        tlog_check_failure == nullptr) {                                               \
    } else                                                                             \
      ::tlog::log_internal::LogMessageFatal(__FILE__, __LINE__, *tlog_check_failure)

#ifndef NDEBUG
// In debug builds these are the plain checks, so their arguments are evaluated and a failure ends
// the process.
#define DCHECK(condition) CHECK(condition)
#define DCHECK_EQ(a, b) CHECK_EQ(a, b)
#define DCHECK_NE(a, b) CHECK_NE(a, b)
#define DCHECK_LT(a, b) CHECK_LT(a, b)
#define DCHECK_LE(a, b) CHECK_LE(a, b)
#define DCHECK_GT(a, b) CHECK_GT(a, b)
#define DCHECK_GE(a, b) CHECK_GE(a, b)
#define DCHECK_OK(status) CHECK_OK(status)
#else
// Compiled but never evaluated.
#define TLOG_INTERNAL_DEAD(check) \
  while (false) check
// The dead loop still compiles the check, so type errors show up in release builds and variables
// used only here count as used. Side effects in the arguments do not happen, so nothing may depend
// on them.
#define DCHECK(condition) TLOG_INTERNAL_DEAD(CHECK(condition))
#define DCHECK_EQ(a, b) TLOG_INTERNAL_DEAD(CHECK_EQ(a, b))
#define DCHECK_NE(a, b) TLOG_INTERNAL_DEAD(CHECK_NE(a, b))
#define DCHECK_LT(a, b) TLOG_INTERNAL_DEAD(CHECK_LT(a, b))
#define DCHECK_LE(a, b) TLOG_INTERNAL_DEAD(CHECK_LE(a, b))
#define DCHECK_GT(a, b) TLOG_INTERNAL_DEAD(CHECK_GT(a, b))
#define DCHECK_GE(a, b) TLOG_INTERNAL_DEAD(CHECK_GE(a, b))
#define DCHECK_OK(status) TLOG_INTERNAL_DEAD(CHECK_OK(status))
#endif

#endif  // TLOG_CHECK_H_
