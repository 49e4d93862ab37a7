// base/commandlineflags.h
//
// Registrar of legacy command-line flags. A legacy flag is a plain variable
// holding its current value, a second variable holding its default, a type
// name ("bool", "int32", "int64", "uint64", "double" or "string"), a help
// text and the defining file. `RegisterV1Flag` enters such a flag in Abseil's
// flag registry, so that it is listed, parsed, saved and restored like an
// Abseil flag:
//
//   BASE_DEFINE_V1_FLAG(int64, int64_t, copy_threshold_percent, 75,
//                       "Copy rather than share small blocks.");
//   ...
//   int64_t threshold = FLAGS_copy_threshold_percent;
//
// Flags are registered by static initializers; each flag keeps its default
// until something sets it through the registry.

#ifndef BASE_COMMANDLINEFLAGS_H_
#define BASE_COMMANDLINEFLAGS_H_

#include <cstdint>
#include <string>

namespace base {

// Registers the legacy flag `name` whose value variables are `*current` and
// `*default_value` (not owned; they must live as long as the process). The
// type name may carry a scope ("std::string"); an unknown type is logged as an
// error and gives a flag that accepts no value. `help` may be null. Returns
// `token` unchanged, so that the call can initialise a static.
int RegisterV1Flag(int token, const char* name, const char* type_name, const char* help,
                   const char* filename, void* current, void* default_value);

// Validators of legacy flags, found by the address of the flag's current-value
// variable. Returns false when no legacy flag has that variable, or when the
// flag already has another validator (which is logged). A null `validate`
// removes the validator.
bool RegisterV1FlagValidator(const bool* flag, bool (*validate)(const char*, bool));
bool RegisterV1FlagValidator(const int32_t* flag, bool (*validate)(const char*, int32_t));
bool RegisterV1FlagValidator(const int64_t* flag, bool (*validate)(const char*, int64_t));
bool RegisterV1FlagValidator(const uint64_t* flag, bool (*validate)(const char*, uint64_t));
bool RegisterV1FlagValidator(const double* flag, bool (*validate)(const char*, double));
bool RegisterV1FlagValidator(const std::string* flag,
                             bool (*validate)(const char*, const std::string&));

}  // namespace base

// Defines the legacy flag FLAGS_<name> of C++ type `cpp_type` and type name
// `type_name` (unquoted), defined in this file.
#define BASE_DEFINE_V1_FLAG(type_name, cpp_type, name, default_value, help)              \
  cpp_type FLAGS_##name = default_value;                                                 \
  namespace {                                                                            \
  cpp_type FLAGS_default_##name = default_value;                                         \
  [[maybe_unused]] const int v1_flag_registered_##name = ::base::RegisterV1Flag(          \
      0, #name, #type_name, help, __FILE__, &FLAGS_##name, &FLAGS_default_##name);        \
  }

#endif  // BASE_COMMANDLINEFLAGS_H_
