/*
 * Pins the wire form and the registration of generated protobuf classes. Three tests fill a
 * message and compare its serialized bytes with bytes written by hand; the last asks the generated
 * descriptor pool for MessageSet extensions by number and checks which message type each carries.
 */
#include <string>

#include "dist_proc/aggregation/proto/message_set.pb.h"
#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "util/task/codes.pb.h"
#include "util/task/error_space_payload.pb.h"
#include "util/task/non_message_set_payload.pb.h"
#include "util/task/stack_trace.pb.h"
#include "util/task/status.pb.h"

namespace util {
namespace {

TEST(StatusSchemasTest, ErrorSpacePayloadMatchesHandWrittenBytes) {
  ErrorSpacePayload payload;
  payload.set_code(5);
  payload.set_space("x");
  EXPECT_EQ(payload.SerializeAsString(), std::string("\x08\x05\x12\x01x", 5));
}

TEST(StatusSchemasTest, StatusProtoSerializesInFieldNumberOrder) {
  StatusProto status;
  status.set_canonical_code(6);
  // Touching the mutable accessor marks the field as set, so the empty message is still written,
  // as 2a 00.
  status.mutable_message_set();
  status.set_message("m");
  status.set_space("s");
  status.set_code(1);
  // The explicit length 12 keeps the zero byte inside the text; a plain literal would stop there.
  EXPECT_EQ(status.SerializeAsString(),
            std::string("\x08\x01\x12\x01s\x1a\x01m\x2a\x00\x30\x06", 12));
  // field(3) takes an index in declaration order, not a field number.
  EXPECT_EQ(StatusProto::descriptor()->field(3)->number(), 6);
}

TEST(StatusSchemasTest, StackTraceAddressesArePacked) {
  StackTrace trace;
  trace.add_addresses(1);
  trace.add_addresses(2);
  // One tag and length cover both values; unpacked they would be 08 01 08 02.
  EXPECT_EQ(trace.SerializeAsString(), std::string("\x0a\x02\x01\x02", 4));
}

TEST(StatusSchemasTest, MessageSetExtensionsAreRegistered) {
  const google::protobuf::DescriptorPool* pool = google::protobuf::DescriptorPool::generated_pool();
  const google::protobuf::Descriptor* message_set = proto2::bridge::MessageSet::descriptor();
  struct Case {
    int number;
    const google::protobuf::Descriptor* type;
  };
  const Case cases[] = {{258191113, NonMessageSetPayload::descriptor()},
                        {181005703, StackTraces::descriptor()},
                        {10071, StatusProto::descriptor()}};
  for (const Case& c : cases) {
    const google::protobuf::FieldDescriptor* extension =
        pool->FindExtensionByNumber(message_set, c.number);
    ASSERT_NE(extension, nullptr) << c.number;
    EXPECT_EQ(extension->message_type(), c.type);
  }
  EXPECT_EQ(error::Code_descriptor()->FindValueByNumber(16)->name(), "UNAUTHENTICATED");
}

}  // namespace
}  // namespace util
