// The flags that the foundation files of this directory define, with their
// types, defaults, defining files and help texts.

#include <cstdint>
#include <string>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"
#include "base/proc_maps.h"
#include "base/tracecontext-ktrace.h"

namespace base {
namespace {

// Value types a row can name. HasType maps them to C++ types, so a new enumerator needs a case
// there, or its rows fail the type check.
enum class Type { kBool, kInt32, kInt64, kString };

// One expected flag. The pointers refer to string literals, so a row owns nothing.
struct FlagRow {
  const char* name;
  Type type;
  // The default in the text form that the flag prints, such as "128" or "true". Null skips the
  // comparison, as for log_dir, whose default depends on the environment.
  const char* default_value;
  // Path without its extension; the test appends ".cc", so "base/context" is compared as
  // "base/context.cc".
  const char* file;
  const char* help;  // null where only the gist of the help is fixed
};

// Legacy flags and ABSL_FLAG flags stand side by side here, because both kinds must be found
// through the same Abseil registry. A changed default or help text in a defining file must be
// changed here too, where the row fixes it.
const FlagRow kFlags[] = {
    {"uid", Type::kString, "", "base/init_quenby",
     "If root, switch to this user id (or empty-string not to switch)"},
    {"gid", Type::kString, "=uid", "base/init_quenby",
     "If root, switch to this group id (matches --uid unless overridden)"},
    {"nice_priority_level", Type::kInt32, "0", "base/init_quenby",
     "Nice priority level of the program"},
    {"syslog_on_start", Type::kBool, "true", "base/init_quenby",
     "syslog() on program start-up.  We collect these logs to identify used (vs obsolete) "
     "binaries"},
    {"data_version", Type::kString, "", "base/init_quenby", "Data version of the server"},
    {"temp_bad_calls_before_init_quenby_returns_action", Type::kInt32, "3", "base/init_quenby",
     "behaviour on an illegal call before InitQuenby() returns.  0=ignore; 1=INFO log; 2=ERROR "
     "log; 3=FATAL.  This flag may be removed at will, and the behaviour will be FATAL.  Please "
     "do not count on the flag continuing to exist; instead fix your code not to make illegal "
     "calls before InitQuenby() returns."},
    {"temp_grandfathered_bad_calls_before_init_quenby_returns_action", Type::kInt32, "-1",
     "base/init_quenby", nullptr},
    {"mlock_style", Type::kString, "", "base/mlock_flags", nullptr},
    {"harden_with_context", Type::kBool, "true", "base/context",
     "Harden WithContext against invalid use cases"},
    {"virtual_memory_limit_mb", Type::kInt32, "0", "base/resource", nullptr},
    {"chroot", Type::kString, "", "base/init_quenby_flags", nullptr},
    {"silent_init", Type::kBool, "false", "base/init_quenby_flags",
     "No log message on initialization"},
    {"tracer_debug_refcounts", Type::kBool, "false", "base/tracer", nullptr},
    {"rpc_add_ktrace_annotations", Type::kBool, "false", "base/tracecontext-ktrace",
     "Make extra system calls when sending and receiving messages so that ktrace can easily get "
     "timestamps for message activity. Put each new hash/name into stderr once."},
    {"rpc_add_ktrace_clear_once", Type::kBool, "true", "base/tracecontext-ktrace",
     "Clear all new hash/name bits."},
    {"rpc_add_ktrace_set_once", Type::kBool, "false", "base/tracecontext-ktrace",
     "Set all new hash/name bits."},
    {"dump_all_maps_on_failure", Type::kBool, "false", "base/examine_stack",
     "Include all mappings (rather than just code files) from/proc/self/maps in a failure dump"},
    {"symbolize_stacktrace", Type::kBool, "true", "base/examine_stack",
     "Symbolize the stack trace in the tombstone (and any stack trace dumped with various "
     "Dump*StackTrace() functions)"},
    {"skip_address_map", Type::kBool, "false", "base/examine_stack",
     "Skip the address map in the tombstone"},
    {"dump_stack_frames_limit", Type::kInt32, "128", "base/examine_stack",
     "Maximum number of stack frames to print. Caution: increasing the default may cause timeout "
     "during stack printing. You may need to adjust --stacktrace_timeout and/or set "
     "--alarm_on_failure=no."},
    {"procfs_prefix", Type::kString, "", "base/proc_maps",
     "string to prepend to /proc filenames opened via OpenProcFile"},
    {"log_link", Type::kString, "", "base/log_file_flags",
     "Put additional links to the log files in this directory. Has limited applicability on "
     "non-prod platforms."},
    {"log_dir", Type::kString, nullptr, "base/log_file_flags",
     "If specified, logfiles are written into this directory instead of the default logging "
     "directory."},
};

// IsOfType compares type identity and converts nothing, so an int32_t flag listed as kInt64 does
// not match.
bool HasType(const absl::CommandLineFlag& flag, Type type) {
  switch (type) {
    case Type::kBool:
      return flag.IsOfType<bool>();
    case Type::kInt32:
      return flag.IsOfType<int32_t>();
    case Type::kInt64:
      return flag.IsOfType<int64_t>();
    case Type::kString:
      return flag.IsOfType<std::string>();
  }
  // Reached only for a value outside the enumerators, since each case above returns.
  return false;
}

TEST(FoundationFlagsTest, AreRegisteredAtLoadWithTheirDefaults) {
  for (const FlagRow& row : kFlags) {
    // Adds the flag's name to failure messages, which would otherwise not tell which row of the
    // loop failed.
    SCOPED_TRACE(row.name);
    // The lookup goes by name at run time, so it also shows that the defining file was linked in
    // and registered its flag.
    const absl::CommandLineFlag* flag = absl::FindCommandLineFlag(row.name);
    // Fatal rather than EXPECT, because the lines below dereference the pointer. It leaves the
    // test, so later rows go unchecked after a missing flag.
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(HasType(*flag, row.type));
    if (row.default_value != nullptr) {
      EXPECT_EQ(flag->DefaultValue(), row.default_value);
    }
    // Applies to log_dir as well, whose default text is not fixed in the table. It holds only
    // while nothing has changed the flags, so passing one of them a different value on the command
    // line makes this fail.
    EXPECT_EQ(flag->CurrentValue(), flag->DefaultValue());
    EXPECT_TRUE(absl::StartsWith(flag->Filename(), absl::StrCat(row.file, ".cc")))
        << flag->Filename();
    if (row.help != nullptr) {
      EXPECT_EQ(flag->Help(), row.help);
    }
    // The one help check left for rows with null help, such as mlock_style.
    EXPECT_FALSE(flag->Help().empty());
  }
}

TEST(FoundationFlagsTest, HandlersFollowTheirFlags) {
  // Puts the flags back on leaving the test, even after a failed check; the defaults test above
  // relies on unchanged values if it runs later.
  absl::FlagSaver saver;
  // Reading the state before the change shows that the later true comes from SetFlag and not from
  // the initial state.
  EXPECT_FALSE(AddKtraceAnnotations());
  // Abseil calls the update handler within SetFlag, so the new value must be visible as soon as
  // the call returns.
  absl::SetFlag(&FLAGS_rpc_add_ktrace_annotations, true);
  EXPECT_TRUE(AddKtraceAnnotations());

  EXPECT_EQ(ProcfsPrefix(), "");
  absl::SetFlag(&FLAGS_procfs_prefix, "/host");
  EXPECT_EQ(ProcfsPrefix(), "/host");
  // Going back to empty checks that a prefix can be cleared as well as set.
  absl::SetFlag(&FLAGS_procfs_prefix, "");
  EXPECT_EQ(ProcfsPrefix(), "");
}

}  // namespace
}  // namespace base
