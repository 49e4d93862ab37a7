// base/internal/commandline_v1_flag.h
//
// The `absl::CommandLineFlag` behind each legacy flag (commandlineflags.h)
// and its saved state. Only the registrar and its tests use these.

#ifndef BASE_INTERNAL_COMMANDLINE_V1_FLAG_H_
#define BASE_INTERNAL_COMMANDLINE_V1_FLAG_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/flags/commandlineflag.h"
#include "absl/flags/internal/commandlineflag.h"
#include "absl/flags/internal/flag.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"

namespace base {
namespace commandlineflags_internal {

// The value types a legacy flag can have; kUnknown accepts no value.
enum class ValueKind { kBool, kInt32, kInt64, kUint64, kDouble, kString, kUnknown };

// A validator, stored type-erased; called as the function type of its flag's
// value kind.
using ErasedValidator = void (*)();

class CommandLineV1Flag : public absl::CommandLineFlag {
 public:
  CommandLineV1Flag(const char* name, const char* filename, ValueKind kind,
                    absl::flags_internal::FlagOpFn op, const char* type_name, const char* help,
                    void* current, void* default_value);

  absl::string_view Name() const override { return name_; }
  std::string Filename() const override;
  std::string Help() const override { return help_; }
  bool IsRetired() const override { return false; }
  std::string DefaultValue() const override;
  std::string CurrentValue() const override;

  // Whether the value was set, or found different from the default.
  bool IsModified() const;
  // True when modified; otherwise whether the default passes the validator.
  bool CurrentValueIsValid() const;

  // Sets the validator. Setting the same one again succeeds; replacing one
  // validator by another fails with a logged warning.
  bool SetValidator(ErasedValidator validator);

  bool ParseFrom(absl::string_view value, absl::flags_internal::FlagSettingMode mode,
                 absl::flags_internal::ValueSource source, std::string& error) override;
  absl::flags_internal::FlagFastTypeId TypeId() const override;
  std::unique_ptr<absl::flags_internal::FlagStateInterface> SaveState() override;
  void Read(void* dst) const override;
  bool IsSpecifiedOnCommandLine() const override;
  bool ValidateInputValue(absl::string_view value) const override;
  void CheckDefaultValueParsingRoundtrip() const override {}

  const void* current_value() const { return current_; }
  ValueKind kind() const { return kind_; }

 private:
  friend class V1FlagState;

  absl::Mutex& Mu() const;
  // Whether the values at `a` and `b` differ; values of unknown type never do.
  bool Differs(const void* a, const void* b) const;
  bool RunValidator(const void* value) const;
  bool SetValidatorLocked(ErasedValidator validator);
  void UpdateModifiedLocked();
  // Parses `text` and, when it parses and validates, stores it at `target`.
  bool StoreLocked(absl::string_view text, void* target, std::string& error);

  const char* const name_;
  const char* const filename_;
  const absl::flags_internal::FlagOpFn op_;
  const ValueKind kind_;
  const char* const type_name_;
  const char* const help_;
  alignas(absl::Mutex) mutable unsigned char mu_storage_[sizeof(absl::Mutex)];
  mutable bool mu_constructed_ = false;
  mutable std::atomic<bool> initialised_{false};
  bool modified_ = false;
  bool on_command_line_ = false;
  void* const default_;
  void* const current_;
  uint64_t counter_ = 0;
  ErasedValidator validator_ = nullptr;
};

// A legacy flag's state as `SaveState` took it.
class V1FlagState : public absl::flags_internal::FlagStateInterface {
 public:
  V1FlagState(CommandLineV1Flag* flag, uint64_t counter, ErasedValidator validator,
              bool modified, bool on_command_line, void* value);
  ~V1FlagState() override;

  void Restore() const override;

 private:
  CommandLineV1Flag* const flag_;
  const uint64_t counter_;
  const ErasedValidator validator_;
  const bool modified_;
  const bool on_command_line_;
  void* const value_;
  const absl::flags_internal::FlagOpFn op_;
};

// The legacy flag whose current-value variable is at `current`, or null.
CommandLineV1Flag* FindV1FlagByAddress(const void* current);

}  // namespace commandlineflags_internal
}  // namespace base

#endif  // BASE_INTERNAL_COMMANDLINE_V1_FLAG_H_
