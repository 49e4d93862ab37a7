// tumbrex/client/handler_test_main.cc
//
// Main function of the crash client's handler tests; with a mode argument
// the program is a child process of a test instead:
//   --crash <kind>                         crashes (crash_filters_test_children.h)
//   --wer-target <info file> <0|1>         a process driven through its WER block
//   --dump-without-crash <answer|silent>   asks for a dump
//   --failed-start                         starts a missing handler, then crashes
//   --serve <database> <record> <pipe file>          starts the test handler
//   --attach-and-crash <pipe file> <kind>            attaches, then crashes
//   --failing-handler <database> <record> <mode>     a test handler that fails

#include <string>
#include <vector>

#include "tumbrex/client/crash_filters_test_children.h"
#include "tumbrex/client/handler_end_to_end_children.h"
#include "tumbrex/util/testing/child_mode_main.h"

int main(int argc, char** argv) {
  using Arguments = std::vector<std::wstring>;
  return tumbrex::test::RunChildModeOrTests(
      argc, argv,
      {{L"--crash", 1,
        [](const Arguments& arguments) { return tumbrex::test::RunCrashingChild(arguments[0]); }},
       {L"--wer-target", 2,
        [](const Arguments& arguments) {
          return tumbrex::test::RunWerTargetChild(arguments[0], arguments[1]);
        }},
       {L"--dump-without-crash", 1,
        [](const Arguments& arguments) {
          return tumbrex::test::RunDumpWithoutCrashChild(arguments[0]);
        }},
       {L"--failed-start", 0, [](const Arguments&) { return tumbrex::test::RunFailedStartChild(); }},
       {L"--serve", 3,
        [](const Arguments& arguments) {
          return tumbrex::test::RunServingChild(arguments[0], arguments[1], arguments[2]);
        }},
       {L"--attach-and-crash", 2,
        [](const Arguments& arguments) {
          return tumbrex::test::RunAttachAndCrashChild(arguments[0], arguments[1]);
        }},
       {L"--failing-handler", 3, [](const Arguments& arguments) {
          return tumbrex::test::RunFailingHandlerChild(arguments[0], arguments[1], arguments[2]);
        }}});
}
