// util/task/error_space.cc

#include "util/task/error_space.h"

#include <atomic>
#include <string>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/base/internal/strerror.h"
#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"

namespace util {
namespace {

// Shared by the space itself, the lookup shortcut and both registration paths, which must agree on
// the reserved name.
constexpr absl::string_view kGenericSpaceName = "generic";

// Generic space.

absl::string_view GenericName(const ErrorSpace*) { return kGenericSpaceName; }

// The order of kNames must follow the numeric values of absl::StatusCode, because the code is used
// directly as the index.
std::string GenericCodeText(const ErrorSpace*, int32_t code) {
  static constexpr const char* kNames[] = {
      "OK",        "CANCELLED",         "UNKNOWN",      "INVALID_ARGUMENT",
      "DEADLINE_EXCEEDED", "NOT_FOUND", "ALREADY_EXISTS", "PERMISSION_DENIED",
      "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION", "ABORTED", "OUT_OF_RANGE",
      "UNIMPLEMENTED", "INTERNAL", "UNAVAILABLE", "DATA_LOSS", "UNAUTHENTICATED"};
  if (code >= 0 && code <= 16) return kNames[code];
  // 20 lies outside the table but shares the text of code 2; 17 falls through and prints as "17".
  if (code == 20) return "UNKNOWN";
  return absl::StrCat(code);
}

// Codes 0 to 16 are the values of absl::StatusCode, so the cast is exact. The range check keeps
// others, 20 and negatives included, from becoming invalid enum values.
absl::StatusCode GenericCanonicalCode(const ErrorSpace*, int32_t code) {
  if (code >= 0 && code <= 16) return static_cast<absl::StatusCode>(code);
  return absl::StatusCode::kUnknown;
}

constexpr ErrorSpace kGenericSpace(GenericName, GenericCodeText, GenericCanonicalCode);

// Unknown space.

absl::string_view UnknownName(const ErrorSpace*) { return "UnknownErrorSpace"; }

std::string UnknownCodeText(const ErrorSpace*, int32_t code) {
  if (code == 0) return "OK";
  return absl::StrCat("UNKNOWN (code=", code, ")");
}

absl::StatusCode UnknownCanonicalCode(const ErrorSpace*, int32_t code) {
  return code == 0 ? absl::StatusCode::kOk : absl::StatusCode::kUnknown;
}

constexpr ErrorSpace kUnknownSpace(UnknownName, UnknownCodeText, UnknownCanonicalCode);

// POSIX space.

absl::string_view PosixName(const ErrorSpace*) { return "util::PosixErrorSpace"; }

std::string PosixCodeText(const ErrorSpace*, int32_t code) {
  return absl::base_internal::StrError(code);
}

absl::StatusCode PosixCanonicalCode(const ErrorSpace*, int32_t code) {
  return absl::ErrnoToStatusCode(code);
}

constexpr ErrorSpace kPosixSpace(PosixName, PosixCodeText, PosixCanonicalCode);

// Registry. Factories queue up until the first lookup, which freezes them
// into a map that is never changed again; later registrations go to a map of
// their own.

using SpaceMap = absl::flat_hash_map<std::string, const ErrorSpace*>;

// State moves one way: pending fills until frozen is set, and from then on registrations go to
// late. The two atomics let lookups skip mu while has_late is false.
struct Registry {
  absl::Mutex mu;
  std::vector<ErrorSpaceFactory>* pending ABSL_GUARDED_BY(mu) = nullptr;
  std::atomic<const SpaceMap*> frozen{nullptr};
  SpaceMap* late ABSL_GUARDED_BY(mu) = nullptr;
  std::atomic<bool> has_late{false};
};

// Allocated on first use and never destroyed, so static initialisers in other files can register
// in any order and lookups still work during exit.
Registry& GetRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Returns the frozen map, building it on the first call. Factories run while mu is held, so a
// factory must not register or look up a space itself.
const SpaceMap& FrozenMap(Registry& registry) {
  if (const SpaceMap* map = registry.frozen.load(std::memory_order_acquire)) return *map;
  absl::MutexLock lock(&registry.mu);
  // Another thread may have built the map while this one waited for the lock.
  if (const SpaceMap* map = registry.frozen.load(std::memory_order_acquire)) return *map;
  auto* map = new SpaceMap;
  if (registry.pending != nullptr) {
    map->reserve(registry.pending->size());
    for (ErrorSpaceFactory factory : *registry.pending) {
      const ErrorSpace* space = factory();
      // Skipped because FindErrorSpace() answers this name before it consults any map.
      if (space->SpaceName() == kGenericSpaceName) continue;
      (*map)[std::string(space->SpaceName())] = space;
    }
    delete registry.pending;
    registry.pending = nullptr;
  }
  // The release store comes after the map is filled, so a reader whose acquire load sees the
  // pointer also sees the entries. The map must not change from here on, as readers hold no lock.
  registry.frozen.store(map, std::memory_order_release);
  return *map;
}

}  // namespace

const ErrorSpace* GenericErrorSpace() { return &kGenericSpace; }
const ErrorSpace* UnknownErrorSpace() { return &kUnknownSpace; }
const ErrorSpace* PosixErrorSpace() { return &kPosixSpace; }

bool RegisterErrorSpace(ErrorSpaceFactory factory) {
  Registry& registry = GetRegistry();
  absl::MutexLock lock(&registry.mu);
  // Checked under mu, which FrozenMap() also holds while it drains the queue, so a factory is
  // either frozen with the rest or added to late, never lost between them.
  if (registry.frozen.load(std::memory_order_acquire) == nullptr) {
    if (registry.pending == nullptr) registry.pending = new std::vector<ErrorSpaceFactory>;
    registry.pending->push_back(factory);
    return true;
  }
  const ErrorSpace* space = factory();
  if (space->SpaceName() == kGenericSpaceName) return true;
  if (registry.late == nullptr) registry.late = new SpaceMap;
  (*registry.late)[std::string(space->SpaceName())] = space;
  // Set only after late exists and holds an entry, so a lookup that sees true can dereference the
  // pointer.
  registry.has_late.store(true, std::memory_order_release);
  return true;
}

const ErrorSpace* FindErrorSpace(absl::string_view name) {
  // Answered without touching the registry, so this lookup does not freeze it.
  if (name == kGenericSpaceName) return GenericErrorSpace();
  Registry& registry = GetRegistry();
  const SpaceMap& frozen = FrozenMap(registry);
  // A late registration replaces a frozen space of the same name, so the late
  // map, once it exists, is searched first.
  if (registry.has_late.load(std::memory_order_acquire)) {
    // Unlike the frozen map, late can still grow, so it is read under the lock. The spaces it
    // points to outlive the lock, being static.
    absl::ReaderMutexLock lock(&registry.mu);
    if (auto it = registry.late->find(name); it != registry.late->end()) return it->second;
  }
  auto it = frozen.find(name);
  return it == frozen.end() ? nullptr : it->second;
}

}  // namespace util
