/*
 * Compares the exact text that the transport writes to standard output with an expected string for
 * each mix of metadata and payload. A table of cases feeds one helper, which captures the output
 * of a single call, and each case runs through both Send and SendNow because the two must print
 * the same.
 */
#include "pellan/games/metricsrecorder/debug_transport.h"

#include <string>

#include "gtest/gtest.h"
#include "logs/proto/wireless/kestrine/pellan/tarnwick/tarnwick_records.pb.h"

namespace pellan {
namespace games {
namespace metricsrecorder {
namespace {

using Batch = ::wireless_kestrine_pellan_tarnwick::TarnwickRecordBatch;

// Takes the options by value so that they can be moved into the call while the caller's table
// entry stays intact for the second run.
std::string Print(absl::string_view payload, SendOptions options, bool now) {
  DebugTransport<Batch> transport;
  ::testing::internal::CaptureStdout();
  if (now) {
    transport.SendNow(payload, std::move(options));
  } else {
    transport.Send(payload, std::move(options));
  }
  return ::testing::internal::GetCapturedStdout();
}

TEST(DebugTransportTest, PrintsMetadataThenTheBatch) {
  Batch batch;
  batch.mutable_session_info()->set_session_id("abc");
  batch.add_records()->set_event_code(1);
  // The expected text comes from DebugString itself, so the test does not depend on the details of
  // protobuf's text format.
  const std::string text = batch.DebugString();
  const std::string payload = batch.SerializeAsString();

  SendOptions both;
  both.experiment_token = "tok";
  both.cookie = "cook";
  both.test_codes = {7, 8};
  SendOptions codes_only;
  codes_only.test_codes = {1};
  SendOptions empty_token;
  // Assigning even an empty string engages the optional, and the transport tests has_value(), so
  // the token line is still printed.
  empty_token.experiment_token = "";

  struct Case {
    const char* name;
    std::string payload;
    SendOptions options;
    std::string expected;
  };
  // Each 0xff byte has its continuation bit set, so the tag never ends and parsing fails. Metadata
  // is written before the parse, so it appears even then.
  const Case cases[] = {
      {"batch", payload, SendOptions(), "Exporting:\n" + text},
      {"token and cookie", payload, both,
       "Experiment token: tok\nQuessel cookie: cook\nExporting:\n" + text},
      {"test codes are not printed", payload, codes_only, "Exporting:\n" + text},
      {"empty token is present", payload, empty_token,
       "Experiment token: \nExporting:\n" + text},
      {"empty payload", "", SendOptions(), "Exporting:\n"},
      {"truncated tag", "\xff\xff\xff", SendOptions(),
       "Export failed (unable to parse from string)"},
      {"failure after metadata", "\xff\xff\xff", both,
       "Experiment token: tok\nQuessel cookie: cook\n"
       "Export failed (unable to parse from string)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Print(c.payload, c.options, /*now=*/false), c.expected) << c.name;
    EXPECT_EQ(Print(c.payload, c.options, /*now=*/true), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
