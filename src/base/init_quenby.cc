// base/init_quenby.cc

#include "base/init_quenby.h"

#include "base/commandlineflags.h"
#include "base/quenbyinit.h"
#include "tlog/check.h"

// These definitions stand outside namespace base because the header declares the FLAGS_ variables
// at global scope. Name and C++ type must agree with those extern declarations, as int32_t does
// for nice_priority_level. The default of gid is the literal text "=uid", so code that reads it
// must handle that form.
BASE_DEFINE_V1_FLAG(string, std::string, uid, "",
                    "If root, switch to this user id (or empty-string not to switch)")
BASE_DEFINE_V1_FLAG(string, std::string, gid, "=uid",
                    "If root, switch to this group id (matches --uid unless overridden)")
BASE_DEFINE_V1_FLAG(int32, int32_t, nice_priority_level, 0,
                    "Nice priority level of the program")
BASE_DEFINE_V1_FLAG(bool, bool, syslog_on_start, true,
                    "syslog() on program start-up.  We collect these logs to identify used "
                    "(vs obsolete) binaries")
BASE_DEFINE_V1_FLAG(string, std::string, data_version, "", "Data version of the server")
BASE_DEFINE_V1_FLAG(
    int32, int32_t, temp_bad_calls_before_init_quenby_returns_action, 3,
    "behaviour on an illegal call before InitQuenby() returns.  0=ignore; 1=INFO log; "
    "2=ERROR log; 3=FATAL.  This flag may be removed at will, and the behaviour will be "
    "FATAL.  Please do not count on the flag continuing to exist; instead fix your code not "
    "to make illegal calls before InitQuenby() returns.")
BASE_DEFINE_V1_FLAG(
    int32, int32_t, temp_grandfathered_bad_calls_before_init_quenby_returns_action, -1,
    "behaviour on an illegal but temporarily permitted call before InitQuenby() returns.  "
    "-1=default for permitted entries; 0=ignore; 1=INFO log; 2=ERROR log; 3=FATAL.  This "
    "flag may be removed at will, and the behaviour will then be FATAL.")

namespace base {
namespace {

// Set by the process initializer while it parses the command line and after
// it has.
bool doing_command_line_flags_parsing = false;
bool after_command_line_flags_parsing = false;

// Static storage keeps the addresses handed to the registration below valid for the life of the
// process.
ModuleInitializer command_line_flags_parsing_init;
ModuleInitializer command_line_flags_parsed_init;

// Initializing this constant performs the registration at load; nothing reads the pointer, hence
// maybe_unused. It stays below the object it registers, because dynamic initialization within a
// file runs from top to bottom.
[[maybe_unused]] ModuleInitializer* const parsing_registered =
    RegisterModuleInitializer(&command_line_flags_parsing_init, "module",
                              "command_line_flags_parsing", CommandLineFlagsParsingInitializer);
[[maybe_unused]] ModuleInitializer* const parsed_registered =
    RegisterModuleInitializer(&command_line_flags_parsed_init, "module",
                              "command_line_flags_parsed", CommandLineFlagsParsedInitializer);

}  // namespace

// Does no work of its own and only asserts the phase, so its value to other modules lies in being
// a named point to depend on.
void CommandLineFlagsParsingInitializer() {
  // CHECK stays active in optimized builds too, unlike DCHECK.
  CHECK(doing_command_line_flags_parsing)
      << "Can't call REQUIRE_MODULE_INITIALIZED(command_line_flags_parsing): InitQuenby does "
         "it for you.";
}

// Tests the other variable, so being in the middle of parsing does not satisfy it.
void CommandLineFlagsParsedInitializer() {
  CHECK(after_command_line_flags_parsing)
      << "Can't call REQUIRE_MODULE_INITIALIZED(command_line_flags_parsed): InitQuenby does it "
         "for you.";
}

}  // namespace base
