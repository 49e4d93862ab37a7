// The generated descriptor pool holds every schema file of the record schema
// and the annotation schemas, each as the committed golden dump describes it.
// A file whose registration was dropped, or generated code that no longer
// matches the schema sources, fails here.
//
// After an intended schema change, rewrite the golden dump by running this
// test once with TALLYHOST_UPDATE_GOLDEN=1 in the environment.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "gtest/gtest.h"

namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FileDescriptor;

// Dependencies before their importers, as they register.
const std::vector<std::string>& SchemaFiles() {
  static const auto* files = new std::vector<std::string>{
      "storage/drevant/annotations/proto/retention_annotations.proto",
      "storage/drevant/annotations/proto/drevant_classification.proto",
      "storage/drevant/annotations/proto/semantic_annotations.proto",
      "storage/quenbysql/public/proto/type_annotation.proto",
      "storage/quenbysql/public/proto/wire_format_annotation.proto",
      "pellan/games/tarnwick/logging/event_codes.proto",
      "logs/proto/wireless/kestrine/pellan/tarnwick/tarnwick_records.proto",
  };
  return *files;
}

void ExpectGeneratedClasses(const Descriptor* message) {
  EXPECT_NE(google::protobuf::MessageFactory::generated_factory()->GetPrototype(message), nullptr)
      << message->full_name();
  for (int i = 0; i < message->nested_type_count(); ++i) {
    ExpectGeneratedClasses(message->nested_type(i));
  }
}

TEST(DescriptorPoolTest, EveryFileAndMessageIsRegistered) {
  for (const std::string& name : SchemaFiles()) {
    SCOPED_TRACE(name);
    const FileDescriptor* file = DescriptorPool::generated_pool()->FindFileByName(name);
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < file->message_type_count(); ++i) {
      ExpectGeneratedClasses(file->message_type(i));
    }
  }
}

std::string Dump() {
  std::string dump;
  for (const std::string& name : SchemaFiles()) {
    const FileDescriptor* file = DescriptorPool::generated_pool()->FindFileByName(name);
    if (file == nullptr) continue;
    dump += "==== " + name + "\n" + file->DebugString();
  }
  return dump;
}

TEST(DescriptorPoolTest, MatchesTheGoldenDump) {
  const std::string actual = Dump();
  if (std::getenv("TALLYHOST_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(SCHEMA_DESCRIPTORS_GOLDEN, std::ios::binary) << actual;
    GTEST_SKIP() << "rewrote " << SCHEMA_DESCRIPTORS_GOLDEN;
  }
  std::ifstream in(SCHEMA_DESCRIPTORS_GOLDEN, std::ios::binary);
  ASSERT_TRUE(in.good()) << "cannot read " << SCHEMA_DESCRIPTORS_GOLDEN;
  std::stringstream golden;
  golden << in.rdbuf();
  if (golden.str() == actual) return;

  const std::vector<std::string> want = absl::StrSplit(golden.str(), '\n');
  const std::vector<std::string> got = absl::StrSplit(actual, '\n');
  size_t line = 0;
  while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
  ADD_FAILURE() << "descriptors differ from " << SCHEMA_DESCRIPTORS_GOLDEN << " at line "
                << line + 1 << "\n  golden: " << (line < want.size() ? want[line] : "<end>")
                << "\n  pool:   " << (line < got.size() ? got[line] : "<end>");
}

}  // namespace
