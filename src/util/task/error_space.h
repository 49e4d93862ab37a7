// util/task/error_space.h
//
// An error space gives a status a domain-specific family of codes beside its
// canonical `absl::StatusCode`. A space is a static record of three
// operations; its address is its identity and it is never destroyed. The
// space and the code in it travel in the status's `ErrorSpacePayload`
// (status.h).
//
// The generic space is the canonical one: a status without a payload is in
// it, and its space code is its status code. Spaces are found by name through
// a process-wide registry:
//
//   const util::ErrorSpace* posix = util::FindErrorSpace("util::PosixErrorSpace");
//   std::string text = posix->String(ENOENT);

#ifndef UTIL_TASK_ERROR_SPACE_H_
#define UTIL_TASK_ERROR_SPACE_H_

#include <cstdint>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"

namespace util {

class ErrorSpace {
 public:
  using NameFn = absl::string_view (*)(const ErrorSpace* space);
  using CodeTextFn = std::string (*)(const ErrorSpace* space, int32_t code);
  using CanonicalCodeFn = absl::StatusCode (*)(const ErrorSpace* space, int32_t code);

  constexpr ErrorSpace(NameFn name, CodeTextFn code_text, CanonicalCodeFn canonical_code)
      : name_(name), code_text_(code_text), canonical_code_(canonical_code) {}

  ErrorSpace(const ErrorSpace&) = delete;
  ErrorSpace& operator=(const ErrorSpace&) = delete;

  // The space's name (static text).
  absl::string_view SpaceName() const { return name_(this); }
  // The text naming `code` in this space.
  std::string String(int32_t code) const { return code_text_(this, code); }
  // The canonical status code that `code` maps to.
  absl::StatusCode CanonicalCode(int32_t code) const { return canonical_code_(this, code); }

 private:
  NameFn name_;
  CodeTextFn code_text_;
  CanonicalCodeFn canonical_code_;
};

// Returns a space; used to register spaces lazily.
using ErrorSpaceFactory = const ErrorSpace* (*)();

// The canonical space, named "generic". Codes 0 to 16 are the canonical
// codes ("OK", "CANCELLED", ... "UNAUTHENTICATED") and 20 is "UNKNOWN"; other
// codes print as signed decimals and map to UNKNOWN.
const ErrorSpace* GenericErrorSpace();

// The space, named "UnknownErrorSpace", that stands for spaces whose name is
// not registered. 0 is "OK"; any other code prints as "UNKNOWN (code=N)" and
// maps to UNKNOWN.
const ErrorSpace* UnknownErrorSpace();

// errno values, named "util::PosixErrorSpace": the platform's error texts and
// Abseil's errno-to-status-code mapping.
const ErrorSpace* PosixErrorSpace();

// Registers the space that `factory` returns under its name. Before the first
// lookup the factory is only queued; afterwards it is called at once. A later
// registration of a name replaces an earlier one; a space named "generic" is
// ignored. Thread-safe. Always returns true, so that it can initialise a
// static.
bool RegisterErrorSpace(ErrorSpaceFactory factory);

// Returns the space registered under `name`, or null. "generic" always
// answers `GenericErrorSpace()`. The first other lookup freezes the spaces
// registered so far into a map that later lookups read without locking.
const ErrorSpace* FindErrorSpace(absl::string_view name);

}  // namespace util

#endif  // UTIL_TASK_ERROR_SPACE_H_
