// schemas/testing/descriptor_pool_golden.cc

#include "schemas/testing/descriptor_pool_golden.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "absl/strings/str_split.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "gtest/gtest.h"

namespace schemas {
namespace testing {
namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FileDescriptor;

// Checks the message, then recurses into its nested types, so any depth of nesting is covered.
void ExpectGeneratedClasses(const Descriptor* message) {
  EXPECT_NE(google::protobuf::MessageFactory::generated_factory()->GetPrototype(message), nullptr)
      << message->full_name();
  for (int i = 0; i < message->nested_type_count(); ++i) {
    ExpectGeneratedClasses(message->nested_type(i));
  }
}

}  // namespace

void ExpectFilesRegistered(const std::vector<std::string>& files) {
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const FileDescriptor* file = DescriptorPool::generated_pool()->FindFileByName(name);
    // ASSERT returns from this function only, before the null pointer could be used; the calling
    // test goes on.
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < file->message_type_count(); ++i) {
      ExpectGeneratedClasses(file->message_type(i));
    }
  }
}

// The dump follows the order of `files`, so reordering the list changes the text even when no
// schema changed.
std::string DumpGeneratedFiles(const std::vector<std::string>& files) {
  std::string dump;
  for (const std::string& name : files) {
    const FileDescriptor* file = DescriptorPool::generated_pool()->FindFileByName(name);
    if (file == nullptr) continue;
    dump += "==== " + name + "\n" + file->DebugString();
  }
  return dump;
}

void ExpectMatchesGoldenFile(const std::string& actual, const std::string& golden_path) {
  // Only the presence of the variable counts: setting it to 0 or to nothing also rewrites the
  // file.
  if (std::getenv("TALLYHOST_UPDATE_GOLDEN") != nullptr) {
    // The temporary stream is closed at the end of this statement, so the content is flushed
    // before the skip.
    std::ofstream(golden_path, std::ios::binary) << actual;
    GTEST_SKIP() << "rewrote " << golden_path;
  }
  // Binary mode on both the read and the write prevents newline translation, which would make
  // equal dumps differ on Windows.
  std::ifstream in(golden_path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "cannot read " << golden_path;
  std::stringstream golden;
  golden << in.rdbuf();
  if (golden.str() == actual) return;

  const std::vector<std::string> want = absl::StrSplit(golden.str(), '\n');
  const std::vector<std::string> got = absl::StrSplit(actual, '\n');
  size_t line = 0;
  while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
  ADD_FAILURE() << "descriptors differ from " << golden_path << " at line " << line + 1
                << "\n  golden: " << (line < want.size() ? want[line] : "<end>")
                << "\n  pool:   " << (line < got.size() ? got[line] : "<end>");
}

}  // namespace testing
}  // namespace schemas
