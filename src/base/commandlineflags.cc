// base/commandlineflags.cc

#include "base/commandlineflags.h"

#include <cmath>
#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/flags/internal/registry.h"
#include "absl/flags/usage_config.h"
#include "absl/strings/str_cat.h"
#include "base/internal/commandline_v1_flag.h"
#include "tlog/log.h"

namespace base {
namespace commandlineflags_internal {
namespace {

using absl::flags_internal::FlagOp;
using absl::flags_internal::FlagOpFn;

// Guards the first-time construction of each flag's own mutex in Mu(). Constant initialisation
// makes it usable by static initialisers, whichever file's run first.
ABSL_CONST_INIT absl::Mutex flag_mutex_init_lock(absl::kConstInit);

// Operations of a flag whose type is unknown: a one-byte value that never
// parses and prints as the empty text.
struct PlaceholderValue {
  unsigned char byte;
};

// Takes the same arguments as FlagOps<T>, but treats a value as one raw byte, so cloning and
// deleting work without knowing the variable's real type or size. For a float flag only the first
// byte is copied.
void* PlaceholderOps(FlagOp op, const void* v1, void* v2, void* v3) {
  // Only the address counts. It is the id of no C++ type, so IsOfType<float>() is false for a
  // placeholder flag.
  static const char placeholder_type_id = 0;
  switch (op) {
    case FlagOp::kAlloc:
      return ::operator new(sizeof(PlaceholderValue));
    case FlagOp::kDelete:
      ::operator delete(v2);
      return nullptr;
    case FlagOp::kCopy:
    case FlagOp::kCopyConstruct:
      std::memcpy(v2, v1, sizeof(PlaceholderValue));
      return nullptr;
    case FlagOp::kSizeof:
      return reinterpret_cast<void*>(static_cast<uintptr_t>(sizeof(PlaceholderValue)));
    case FlagOp::kFastTypeId:
      return const_cast<char*>(&placeholder_type_id);
    case FlagOp::kRuntimeTypeId:
      return const_cast<std::type_info*>(&typeid(PlaceholderValue));
    // Null reports a failed parse, so StoreLocked() and ValidateInputValue() stop before
    // RunValidator(), which has no signature to call for an unknown kind.
    case FlagOp::kParse:
      return nullptr;
    case FlagOp::kUnparse:
      static_cast<std::string*>(v2)->clear();
      return nullptr;
    case FlagOp::kValueOffset:
      return nullptr;
  }
  return nullptr;
}

// Both fields must describe the same C++ type: Differs() and RunValidator() cast values by `kind`,
// while parsing and copying go through `op`.
struct TypeInfo {
  ValueKind kind;
  FlagOpFn op;
};

// Drops any scope before an exact match: in "std::string" the last colon is at index 4, so five
// characters go and "string" is left. Other names, such as "float", get the placeholder
// operations.
TypeInfo SelectType(absl::string_view type_name) {
  const size_t colon = type_name.rfind(':');
  if (colon != absl::string_view::npos) type_name.remove_prefix(colon + 1);
  if (type_name == "bool") return {ValueKind::kBool, absl::flags_internal::FlagOps<bool>};
  if (type_name == "int32") return {ValueKind::kInt32, absl::flags_internal::FlagOps<int32_t>};
  if (type_name == "int64") return {ValueKind::kInt64, absl::flags_internal::FlagOps<int64_t>};
  if (type_name == "uint64") return {ValueKind::kUint64, absl::flags_internal::FlagOps<uint64_t>};
  if (type_name == "double") return {ValueKind::kDouble, absl::flags_internal::FlagOps<double>};
  if (type_name == "string") {
    return {ValueKind::kString, absl::flags_internal::FlagOps<std::string>};
  }
  return {ValueKind::kUnknown, PlaceholderOps};
}

// Index of legacy flags by the address of their current-value variable.
class AddressIndex {
 public:
  // Created on first use, so flags can register from static initialisers in any order, and never
  // destroyed, so lookups still work during exit.
  static AddressIndex& Get() {
    static AddressIndex* index = new AddressIndex;
    return *index;
  }

  void Add(CommandLineV1Flag* flag) {
    absl::MutexLock lock(&mu_);
    std::vector<CommandLineV1Flag*>& bucket = buckets_[BucketOf(flag->current_value())];
    if (bucket.size() == bucket.capacity()) {
      // Grows by a quarter, but by at least one slot: size 1 gives lround(1.25) = 1, so 2 is
      // reserved; size 2 gives 3 and size 8 gives 10.
      const size_t grown = static_cast<size_t>(std::lround(1.25 * bucket.size()));
      bucket.reserve(grown > bucket.size() ? grown : bucket.size() + 1);
    }
    bucket.push_back(flag);
  }

  CommandLineV1Flag* Find(const void* current) {
    absl::MutexLock lock(&mu_);
    for (CommandLineV1Flag* flag : buckets_[BucketOf(current)]) {
      // Different addresses can share a bucket, so the full address decides. If two flags had the
      // same variable, the one added first would be returned.
      if (flag->current_value() == current) return flag;
    }
    return nullptr;
  }

 private:
  static constexpr size_t kBuckets = 163;
  // 163 is prime, so addresses a multiple of 8 apart still spread over the buckets: 4096 falls in
  // bucket 21 and 4104 in bucket 29.
  static size_t BucketOf(const void* p) { return reinterpret_cast<uintptr_t>(p) % kBuckets; }

  absl::Mutex mu_;
  std::vector<CommandLineV1Flag*> buckets_[kBuckets] ABSL_GUARDED_BY(mu_);
};

bool IsKnownKind(ValueKind kind) { return kind != ValueKind::kUnknown; }

}  // namespace

// Keeps pointers to the caller's two variables, so the flag works on the same storage the program
// reads and writes directly.
CommandLineV1Flag::CommandLineV1Flag(const char* name, const char* filename, ValueKind kind,
                                     FlagOpFn op, const char* type_name, const char* help,
                                     void* current, void* default_value)
    : name_(name),
      filename_(filename),
      op_(op),
      kind_(kind),
      type_name_(type_name),
      help_(help == nullptr ? "" : help),
      default_(default_value),
      current_(current) {}

// Builds the mutex on first use with double-checked locking. Once `initialised_` reads true, the
// acquire load guarantees that the constructed mutex is visible and the global lock is skipped.
absl::Mutex& CommandLineV1Flag::Mu() const {
  if (!initialised_.load(std::memory_order_acquire)) {
    absl::MutexLock lock(&flag_mutex_init_lock);
    // A thread that waited for the global lock may find the mutex already built; constructing it
    // again would wipe a lock another thread may hold.
    if (!mu_constructed_) {
      new (mu_storage_) absl::Mutex;
      mu_constructed_ = true;
    }
    initialised_.store(true, std::memory_order_release);
  }
  return *std::launder(reinterpret_cast<absl::Mutex*>(mu_storage_));
}

std::string CommandLineV1Flag::Filename() const {
  return absl::flags_internal::GetUsageConfig().normalize_filename(filename_);
}

// Locks the flag itself, as CurrentValue() and IsModified() do, so it must not be called with Mu()
// held: absl::Mutex is not reentrant.
std::string CommandLineV1Flag::DefaultValue() const {
  absl::MutexLock lock(&Mu());
  return absl::flags_internal::Unparse(op_, default_);
}

std::string CommandLineV1Flag::CurrentValue() const {
  absl::MutexLock lock(&Mu());
  return absl::flags_internal::Unparse(op_, current_);
}

// Reports the recorded state only. A direct assignment to the variable shows up here after the
// next ParseFrom(), which compares the values.
bool CommandLineV1Flag::IsModified() const {
  absl::MutexLock lock(&Mu());
  return modified_;
}

bool CommandLineV1Flag::CurrentValueIsValid() const {
  absl::MutexLock lock(&Mu());
  return modified_ || RunValidator(default_);
}

bool CommandLineV1Flag::IsSpecifiedOnCommandLine() const {
  absl::MutexLock lock(&Mu());
  return on_command_line_;
}

absl::flags_internal::FlagFastTypeId CommandLineV1Flag::TypeId() const {
  return absl::flags_internal::FastTypeId(op_);
}

// Copy-constructs into `dst`, which must therefore be raw storage of the flag's type and not hold
// a live object.
void CommandLineV1Flag::Read(void* dst) const {
  absl::ReaderMutexLock lock(&Mu());
  absl::flags_internal::CopyConstruct(op_, current_, dst);
}

// Compares two values as the type given by `kind_`. Placeholder values never differ, so such a
// flag is not marked modified by comparison.
bool CommandLineV1Flag::Differs(const void* a, const void* b) const {
  switch (kind_) {
    case ValueKind::kBool:
      return *static_cast<const bool*>(a) != *static_cast<const bool*>(b);
    case ValueKind::kInt32:
      return *static_cast<const int32_t*>(a) != *static_cast<const int32_t*>(b);
    case ValueKind::kInt64:
      return *static_cast<const int64_t*>(a) != *static_cast<const int64_t*>(b);
    case ValueKind::kUint64:
      return *static_cast<const uint64_t*>(a) != *static_cast<const uint64_t*>(b);
    case ValueKind::kDouble:
      // NaN is unequal even to itself, so a flag whose default and current value are both NaN
      // counts as different.
      return *static_cast<const double*>(a) != *static_cast<const double*>(b);
    case ValueKind::kString:
      return *static_cast<const std::string*>(a) != *static_cast<const std::string*>(b);
    case ValueKind::kUnknown:
      return false;
  }
  return false;
}

// Casts the erased pointer back to the signature it was registered with; SetValidatorByAddress()
// checks the kind so that the two agree. The callers hold the flag's mutex, so a validator that
// reads its own flag through CurrentValue() would deadlock.
bool CommandLineV1Flag::RunValidator(const void* value) const {
  if (validator_ == nullptr) return true;
  switch (kind_) {
    case ValueKind::kBool:
      return reinterpret_cast<bool (*)(const char*, bool)>(validator_)(
          name_, *static_cast<const bool*>(value));
    case ValueKind::kInt32:
      return reinterpret_cast<bool (*)(const char*, int32_t)>(validator_)(
          name_, *static_cast<const int32_t*>(value));
    case ValueKind::kInt64:
      return reinterpret_cast<bool (*)(const char*, int64_t)>(validator_)(
          name_, *static_cast<const int64_t*>(value));
    case ValueKind::kUint64:
      return reinterpret_cast<bool (*)(const char*, uint64_t)>(validator_)(
          name_, *static_cast<const uint64_t*>(value));
    case ValueKind::kDouble:
      return reinterpret_cast<bool (*)(const char*, double)>(validator_)(
          name_, *static_cast<const double*>(value));
    case ValueKind::kString:
      return reinterpret_cast<bool (*)(const char*, const std::string&)>(validator_)(
          name_, *static_cast<const std::string*>(value));
    case ValueKind::kUnknown:
      break;
  }
  ABSL_INTERNAL_LOG(FATAL, absl::StrCat("Flag '", name_,
                                        "' of encapsulated type should not have a validator"));
  return false;
}

bool CommandLineV1Flag::SetValidator(ErasedValidator validator) {
  absl::MutexLock lock(&Mu());
  return SetValidatorLocked(validator);
}

// Requires Mu() to be held. Setting the same validator again changes nothing and succeeds, but
// replacing one with another is refused: the old one must first be removed with null.
bool CommandLineV1Flag::SetValidatorLocked(ErasedValidator validator) {
  if (validator == validator_) return true;
  if (validator == nullptr || validator_ == nullptr) {
    validator_ = validator;
    // Lets Restore() notice a validator change even when the value is the same.
    ++counter_;
    return true;
  }
  ABSL_INTERNAL_LOG(WARNING, absl::StrCat("Ignoring SetValidator() for flag '", name_,
                                          "': validate-fn already registered"));
  return false;
}

// Catches values assigned straight to the variable, which bypass ParseFrom(). It only ever sets
// the mark; Restore() is what can clear it.
void CommandLineV1Flag::UpdateModifiedLocked() {
  if (!modified_ && Differs(current_, default_)) modified_ = true;
}

// Parses and validates in a scratch value and copies it to `target` only when both succeed, so a
// rejected text leaves the variable untouched. `error` is written only on failure. Requires Mu()
// to be held.
bool CommandLineV1Flag::StoreLocked(absl::string_view text, void* target, std::string& error) {
  // Cloning the default gives the parser a live object of the right type, which matters for
  // strings.
  void* temp = absl::flags_internal::Clone(op_, default_);
  std::string parse_error;
  bool stored = false;
  if (!absl::flags_internal::Parse(op_, text, temp, &parse_error)) {
    error = absl::StrCat("Illegal value '", text, "' specified for",
                         IsKnownKind(kind_) ? absl::StrCat(" ", type_name_) : "", " flag '",
                         name_, "'", parse_error.empty() ? "" : ": ", parse_error);
  } else if (!RunValidator(temp)) {
    error = absl::StrCat("Failed validation of new value '",
                         absl::flags_internal::Unparse(op_, temp), "' for flag '", name_, "'");
  } else {
    // Counts stores, not changes: storing an equal value also advances it.
    ++counter_;
    absl::flags_internal::Copy(op_, temp, target);
    stored = true;
  }
  absl::flags_internal::Delete(op_, temp);
  return stored;
}

bool CommandLineV1Flag::ParseFrom(absl::string_view value,
                                  absl::flags_internal::FlagSettingMode mode,
                                  absl::flags_internal::ValueSource source,
                                  std::string& error) {
  absl::MutexLock lock(&Mu());
  // Must come before the switch; otherwise a value assigned directly would look unmodified and be
  // overwritten by a new default.
  UpdateModifiedLocked();
  switch (mode) {
    case absl::flags_internal::SET_FLAGS_DEFAULT: {
      const bool stored = StoreLocked(value, default_, error);
      // An unmodified flag follows its default. With both at 10, a new default of 20 makes both 20
      // and the flag stays unmodified.
      if (stored && !modified_) absl::flags_internal::Copy(op_, default_, current_);
      return stored;
    }
    case absl::flags_internal::SET_FLAG_IF_DEFAULT: {
      // Succeeds without looking at the text, so even an illegal value is accepted here.
      if (modified_) return true;
      const bool stored = StoreLocked(value, current_, error);
      if (stored) modified_ = true;
      return stored;
    }
    case absl::flags_internal::SET_FLAGS_VALUE: {
      const bool stored = StoreLocked(value, current_, error);
      if (stored) {
        modified_ = true;
        if (source == absl::flags_internal::kCommandLine) on_command_line_ = true;
      }
      return stored;
    }
  }
  return true;
}

// Dry run of StoreLocked(): the outcome is the same, but nothing is stored and the parse error is
// dropped.
bool CommandLineV1Flag::ValidateInputValue(absl::string_view value) const {
  absl::MutexLock lock(&Mu());
  void* temp = absl::flags_internal::Clone(op_, default_);
  std::string parse_error;
  const bool valid =
      absl::flags_internal::Parse(op_, value, temp, &parse_error) && RunValidator(temp);
  absl::flags_internal::Delete(op_, temp);
  return valid;
}

// Takes the whole snapshot under one lock so that its parts belong together. The default is not
// included, so a changed default outlives Restore().
std::unique_ptr<absl::flags_internal::FlagStateInterface> CommandLineV1Flag::SaveState() {
  absl::MutexLock lock(&Mu());
  return std::make_unique<V1FlagState>(this, counter_, validator_, modified_, on_command_line_,
                                       absl::flags_internal::Clone(op_, current_));
}

// Takes ownership of `value`, and keeps the flag's operations to free it with the matching type.
V1FlagState::V1FlagState(CommandLineV1Flag* flag, uint64_t counter, ErasedValidator validator,
                         bool modified, bool on_command_line, void* value)
    : flag_(flag),
      counter_(counter),
      validator_(validator),
      modified_(modified),
      on_command_line_(on_command_line),
      value_(value),
      op_(flag->op_) {}

V1FlagState::~V1FlagState() { absl::flags_internal::Delete(op_, value_); }

void V1FlagState::Restore() const {
  {
    absl::MutexLock lock(&flag_->Mu());
    // Set before the early return, because UpdateModifiedLocked() can mark the flag without
    // advancing the counter.
    flag_->modified_ = modified_;
    flag_->on_command_line_ = on_command_line_;
    // The counter misses direct assignments, so the values are compared too. When neither shows a
    // change, nothing is copied or logged.
    if (flag_->counter_ == counter_ && !flag_->Differs(flag_->current_, value_)) return;
    absl::flags_internal::Copy(op_, value_, flag_->current_);
    // Moves on instead of returning to the saved number, so that other saved states see this as a
    // change.
    ++flag_->counter_;
    flag_->SetValidatorLocked(validator_);
  }
  // Runs after the lock is released, since both calls below lock the flag themselves. A failed
  // validation only logs a warning; the restored value stays.
  const std::string current = flag_->CurrentValue();
  if (!flag_->ValidateInputValue(current)) {
    LOG(WARNING) << "Saved value " << current << " did not pass validation for flag "
                 << flag_->Name();
  }
  LOG(INFO) << "Restore saved value of " << flag_->Name() << " to: " << current;
}

CommandLineV1Flag* FindV1FlagByAddress(const void* current) {
  return AddressIndex::Get().Find(current);
}

}  // namespace commandlineflags_internal

namespace {

using commandlineflags_internal::CommandLineV1Flag;
using commandlineflags_internal::ErasedValidator;
using commandlineflags_internal::ValueKind;

bool SetValidatorByAddress(const void* flag, ValueKind kind, ErasedValidator validator) {
  CommandLineV1Flag* v1 = commandlineflags_internal::FindV1FlagByAddress(flag);
  // The kind must match as well as the address, or RunValidator() would call the function through
  // the wrong signature.
  if (v1 == nullptr || v1->kind() != kind) return false;
  return v1->SetValidator(validator);
}

}  // namespace

int RegisterV1Flag(int token, const char* name, const char* type_name, const char* help,
                   const char* filename, void* current, void* default_value) {
  const commandlineflags_internal::TypeInfo type = commandlineflags_internal::SelectType(type_name);
  if (type.kind == ValueKind::kUnknown) {
    ABSL_INTERNAL_LOG(ERROR, absl::StrCat("Unknown flag type '", type_name, "'"));
  }
  // Never freed: the registry and the address index both keep pointers to it. A flag of unknown
  // type is registered too, so it is still listed.
  auto* flag = new CommandLineV1Flag(name, filename, type.kind, type.op, type_name, help,
                                     current, default_value);
  absl::flags_internal::RegisterCommandLineFlag(*flag, filename);
  commandlineflags_internal::AddressIndex::Get().Add(flag);
  return token;
}

// The overload picks the kind from the variable's type, and RunValidator() reverses the cast for
// that kind before calling.
bool RegisterV1FlagValidator(const bool* flag, bool (*validate)(const char*, bool)) {
  return SetValidatorByAddress(flag, ValueKind::kBool, reinterpret_cast<ErasedValidator>(validate));
}
bool RegisterV1FlagValidator(const int32_t* flag, bool (*validate)(const char*, int32_t)) {
  return SetValidatorByAddress(flag, ValueKind::kInt32,
                               reinterpret_cast<ErasedValidator>(validate));
}
bool RegisterV1FlagValidator(const int64_t* flag, bool (*validate)(const char*, int64_t)) {
  return SetValidatorByAddress(flag, ValueKind::kInt64,
                               reinterpret_cast<ErasedValidator>(validate));
}
bool RegisterV1FlagValidator(const uint64_t* flag, bool (*validate)(const char*, uint64_t)) {
  return SetValidatorByAddress(flag, ValueKind::kUint64,
                               reinterpret_cast<ErasedValidator>(validate));
}
bool RegisterV1FlagValidator(const double* flag, bool (*validate)(const char*, double)) {
  return SetValidatorByAddress(flag, ValueKind::kDouble,
                               reinterpret_cast<ErasedValidator>(validate));
}
// The string passed to the validator may be a scratch value that is deleted after the check, so
// the reference must not be kept.
bool RegisterV1FlagValidator(const std::string* flag,
                             bool (*validate)(const char*, const std::string&)) {
  return SetValidatorByAddress(flag, ValueKind::kString,
                               reinterpret_cast<ErasedValidator>(validate));
}

}  // namespace base
