// tumbrex/client/testing/test_main.cc
//
// The tests' main function; with a mode argument the program acts as the
// child process of a test instead (see tumbrex/util/testing/child_process.h):
//   --publish-crash-info         fills its dictionary, range bag and
//                                annotation list, then waits
//   --publish-nothing            only waits
//   --attach-and-crash <pipe>    attaches to the handler serving <pipe>,
//                                then executes an invalid instruction

#include <cstdint>
#include <string>
#include <vector>

#include "tumbrex/client/annotation_list.h"
#include "tumbrex/client/simple_address_range_bag.h"
#include "tumbrex/client/simple_string_dictionary.h"
#include "tumbrex/client/tumbrex_client.h"
#include "tumbrex/client/tumbrex_info.h"
#include "tumbrex/util/testing/child_mode_main.h"
#include "tumbrex/util/testing/child_process.h"

namespace tumbrex {
namespace {

int PublishCrashInfo() {
  static SimpleStringDictionary dictionary;
  static SimpleAddressRangeBag ranges;
  static StringAnnotation<64> first("first");
  static StringAnnotation<64> second("second");
  dictionary.SetKeyValue("channel", "beta");
  dictionary.SetKeyValue(std::string(300, 'k'), "v1");
  dictionary.SetKeyValue(std::string(300, 'k'), "v2");
  ranges.Insert(0x1000, 16);
  ranges.Insert(0x2000, 32);
  ranges.Insert(0x3000, 48);
  ranges.Remove(0x2000, 32);
  TumbrexInfo* info = TumbrexInfo::GetTumbrexInfo();
  info->set_simple_annotations(&dictionary);
  info->set_extra_memory_ranges(&ranges);
  first.buffer()[0] = 'a';
  first.SetSize(1);
  second.buffer()[0] = 'b';
  second.buffer()[1] = '\0';
  second.buffer()[2] = 'c';
  second.SetSize(3);
  return test::SignalReadyAndWait() ? 0 : 4;
}

int AttachAndCrash(const std::wstring& pipe_name) {
  static SimpleStringDictionary dictionary;
  dictionary.SetKeyValue("child", "attached");
  TumbrexInfo::GetTumbrexInfo()->set_simple_annotations(&dictionary);
  TumbrexClient client;
  if (!client.AttachToHandlerPipe(pipe_name)) return 3;
  __builtin_trap();
}

}  // namespace
}  // namespace tumbrex

int main(int argc, char** argv) {
  using Arguments = std::vector<std::wstring>;
  return tumbrex::test::RunChildModeOrTests(
      argc, argv,
      {{L"--publish-crash-info", 0, [](const Arguments&) { return tumbrex::PublishCrashInfo(); }},
       {L"--publish-nothing", 0,
        [](const Arguments&) { return tumbrex::test::SignalReadyAndWait() ? 0 : 4; }},
       {L"--attach-and-crash", 1,
        [](const Arguments& arguments) { return tumbrex::AttachAndCrash(arguments[0]); }}});
}
