/*
 * Checks message hashes against Abseil's hash of the same bytes in one range, and message equality
 * against the deterministic serialization. Small builders produce messages of chosen sizes or map
 * contents, so that cases fall on both sides of the 1024-byte hashing piece and of the stack limit
 * for comparisons.
 */
#include "qtl/message_hash.h"

#include <string>

#include "absl/hash/hash.h"
#include "google/protobuf/empty.pb.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "google/protobuf/struct.pb.h"
#include "google/protobuf/unknown_field_set.h"
#include "google/protobuf/wrappers.pb.h"
#include "gtest/gtest.h"

namespace qtl {
namespace {

// Abseil's hash of one contiguous range of bytes, started from its seed.
struct Bytes {
  std::string data;
  template <typename H>
  friend H AbslHashValue(H state, const Bytes& b) {
    // Hashing the string itself would also mix in its length, which `MessageHashValue` does not
    // do.
    return H::combine_contiguous(std::move(state),
                                 reinterpret_cast<const unsigned char*>(b.data.data()),
                                 b.data.size());
  }
};

uint64_t ContiguousHash(const std::string& bytes) {
  return absl::Hash<Bytes>{}(Bytes{bytes});
}

// A message whose serialization is exactly `size` bytes (size >= 3): one
// bytes field of tag 1 holding filler.
google::protobuf::BytesValue MessageOfSize(size_t size, char fill = 'x') {
  google::protobuf::BytesValue m;
  // Tag byte, then the length as a varint of `length_bytes` bytes.
  for (size_t length_bytes = 1;; ++length_bytes) {
    // For size 1024, one length byte leaves 1022, too large for 7 bits; two leave 1021, below
    // 16384, so 1 + 2 + 1021 = 1024.
    const size_t payload = size - 1 - length_bytes;
    if (payload < (size_t{1} << (7 * length_bytes))) {
      m.set_value(std::string(payload, fill));
      return m;
    }
  }
}

TEST(MessageHashValueTest, EqualsContiguousHashOfTheSerialization) {
  // 1024 is the largest size hashed from one buffer; 1025 is the first that is streamed, and 2048
  // makes exactly two pieces.
  for (size_t size : {3u, 16u, 17u, 512u, 1023u, 1024u, 1025u, 2047u, 2048u,
                      2049u, 5000u, 70000u}) {
    const google::protobuf::BytesValue m = MessageOfSize(size);
    const std::string bytes = m.SerializeAsString();
    ASSERT_EQ(bytes.size(), size);
    EXPECT_EQ(MessageHashValue(m), ContiguousHash(bytes)) << size;
    EXPECT_EQ(MessageHashValue(m), MessageHashValue(m)) << size;
  }
}

TEST(MessageHashValueTest, StreamedFieldsEqualContiguousHash) {
  // Many small fields: the streamed path takes its bytes through Next().
  google::protobuf::Struct s;
  for (int i = 0; i < 200; ++i) {
    (*s.mutable_fields())["key" + std::to_string(i)].set_number_value(i);
  }
  std::string bytes;
  // Besides proving that the message is streamed, this call refreshes the cached sizes that
  // `SerializeToStream` relies on below.
  ASSERT_GT(s.ByteSizeLong(), 1024u);
  google::protobuf::io::StringOutputStream out(&bytes);
  // `SerializeAsString` would not promise sorted map entries, so its bytes could differ from those
  // hashed.
  ASSERT_TRUE(SerializeToStream(s, &out));
  EXPECT_EQ(MessageHashValue(s), ContiguousHash(bytes));
}

TEST(MessageHashValueTest, EmptyMessagesHashToTheSeed) {
  // With zero serialized bytes the hash state is returned untouched, so the message type plays no
  // part.
  EXPECT_EQ(MessageHashValue(google::protobuf::Empty()), ContiguousHash(""));
  EXPECT_EQ(MessageHashValue(google::protobuf::Struct()),
            MessageHashValue(google::protobuf::Empty()));
}

TEST(MessageHashValueTest, DifferentContentHashesDifferently) {
  // 2000 bytes take the streamed path and 100 the single buffer. Inequality is overwhelmingly
  // likely rather than guaranteed, as with any hash.
  EXPECT_NE(MessageHashValue(MessageOfSize(2000, 'a')),
            MessageHashValue(MessageOfSize(2000, 'b')));
  EXPECT_NE(MessageHashValue(MessageOfSize(100, 'a')),
            MessageHashValue(MessageOfSize(100, 'b')));
}

google::protobuf::Struct StructWithKeys(std::initializer_list<const char*> keys) {
  google::protobuf::Struct s;
  for (const char* k : keys) (*s.mutable_fields())[k].set_string_value(k);
  return s;
}

TEST(MessageHashTest, MapOrderDoesNotMatter) {
  const google::protobuf::Struct a = StructWithKeys({"alpha", "beta", "gamma"});
  const google::protobuf::Struct b = StructWithKeys({"gamma", "alpha", "beta"});
  EXPECT_EQ(MessageHashValue(a), MessageHashValue(b));
  EXPECT_TRUE(MessageEquals(a, b));
}

TEST(MessageEqualsTest, ComparesDeterministicSerializations) {
  struct Case {
    const char* name;
    google::protobuf::BytesValue a;
    google::protobuf::BytesValue b;
    bool equal;
  };
  // Changing only the last byte keeps the sizes equal, so the comparison must run to the very end
  // to find the difference.
  auto with_last = [](size_t size, char last) {
    google::protobuf::BytesValue m = MessageOfSize(size);
    m.mutable_value()->back() = last;
    return m;
  };
  // With 512 bytes of scratch, size 100 needs 612 bytes and stays on the stack, while 600 needs
  // 1112 and goes to the heap.
  const Case cases[] = {
      {"small equal", MessageOfSize(100), MessageOfSize(100), true},
      {"small last byte", with_last(100, 'a'), with_last(100, 'b'), false},
      {"heap equal", MessageOfSize(600), MessageOfSize(600), true},
      {"heap last byte", with_last(600, 'a'), with_last(600, 'b'), false},
      {"large equal", MessageOfSize(70000), MessageOfSize(70000), true},
      {"large last byte", with_last(70000, 'a'), with_last(70000, 'b'), false},
      {"sizes differ", MessageOfSize(100), MessageOfSize(101), false},
      {"large first byte", MessageOfSize(5000, 'a'), MessageOfSize(5000, 'b'),
       false},
  };
  for (const Case& c : cases) {
    // Both orders are tried because the first argument is written out in full and the second is
    // compared while it is serialized.
    EXPECT_EQ(MessageEquals(c.a, c.b), c.equal) << c.name;
    EXPECT_EQ(MessageEquals(c.b, c.a), c.equal) << c.name;
  }
}

TEST(MessageEqualsTest, ManySmallFieldsCompareChunkByChunk) {
  google::protobuf::Struct a;
  for (int i = 0; i < 300; ++i) {
    (*a.mutable_fields())["key" + std::to_string(i)].set_string_value("v");
  }
  google::protobuf::Struct b = a;
  EXPECT_TRUE(MessageEquals(a, b));
  (*b.mutable_fields())["key299"].set_string_value("w");
  // Swapping "v" for "w" keeps the sizes equal, so only the byte comparison can notice. Keys sort
  // as strings, which puts key299 just before key3, in the middle of the output.
  EXPECT_FALSE(MessageEquals(a, b));
}

TEST(MessageEqualsTest, EmptyMessagesOfDifferentTypesAreEqual) {
  // Both serialize to nothing, and types are not compared.
  EXPECT_TRUE(MessageEquals(google::protobuf::Empty(), google::protobuf::Struct()));
}

TEST(MessageEqualsTest, UnknownFieldsCount) {
  google::protobuf::Empty a;
  google::protobuf::Empty b;
  // `Empty` declares no fields, so field 99 is kept as unknown and still serialized: two tag bytes
  // and one value byte against none in `a`.
  b.GetReflection()->MutableUnknownFields(&b)->AddVarint(99, 1);
  EXPECT_FALSE(MessageEquals(a, b));
  EXPECT_NE(MessageHashValue(a), MessageHashValue(b));
  a.GetReflection()->MutableUnknownFields(&a)->AddVarint(99, 1);
  EXPECT_TRUE(MessageEquals(a, b));
  EXPECT_EQ(MessageHashValue(a), MessageHashValue(b));
}

TEST(MessageEqualsTest, LeavesMessagesUnchanged) {
  const google::protobuf::BytesValue a = MessageOfSize(3000);
  const google::protobuf::BytesValue b = MessageOfSize(3000);
  // Even const messages have their cached sizes written, so the check is on serialized content,
  // taken before either function runs.
  const std::string before = a.SerializeAsString();
  EXPECT_TRUE(MessageEquals(a, b));
  MessageHashValue(a);
  EXPECT_EQ(a.SerializeAsString(), before);
}

}  // namespace
}  // namespace qtl
