// The generated descriptor pool holds every envelope schema file and every
// annotation and foreign schema file beside the data-policy and SQL ones,
// each as the committed golden dump describes it. A file whose registration
// was dropped, or generated code that no longer matches its source, fails.
//
// After an intended schema change, rewrite the golden dump by running this
// test once with TALLYHOST_UPDATE_GOLDEN=1 in the environment.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "gtest/gtest.h"

namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FileDescriptor;

// Dependencies before their importers.
const std::vector<std::string>& SchemaFiles() {
  static const auto* files = new std::vector<std::string>{
      "logs/proto/logs_annotations/logs_annotations.proto",
      "wireless/kestrine/privacy/annotations/proto/collection_basis_annotations_enums.proto",
      "wireless/kestrine/privacy/annotations/proto/collection_basis_annotations.proto",
      "devtools/staticanalysis/pipeline/analyzers/proto_best_practices/proto/optouts.proto",
      "quenby/internal/identity/signedoutstate/v1/mobile_signed_out_consent.proto",
      "quenby/internal/identity/signedoutstate/v1/signed_out_state_container.proto",
      "privacy/context/external/proto/external_prequest_context.proto",
      "privacy/context/external/proto/external_privacy_context.proto",
      "quenby/rpc/status.proto",
      "other/traitdef/common/resource_type.proto",
      "other/traitdef/common/units.proto",
      "other/traitdef/data_access.proto",
      "other/traitdef/vendors.proto",
      "other/traitdef/traitdef_options.proto",
      "other/quenby/trait/trustlist/trusted_devices_trait.proto",
      "ostrak/ostrak.proto",
      "ostrak/proto_compare/annotation.proto",
      "quenby/api/visibility.proto",
      "quenby/api/inclusion.proto",
      "frameworks/protobuf/driscan/driscan.proto",
      "marlix/marlix.proto",
      "marlix/marlix_generate_object_format.proto",
      "protobuf/contrib/tovrel/options/js_enum.proto",
      "experiments/framework/extensions/ostrelle/proto/experiment_ids.proto",
      "logs/proto/wireless/kestrine/pellan/pellanlog/accessibility_state.proto",
      "logs/proto/wireless/kestrine/pellan/pellanlog/webview_version_info.proto",
      "logs/proto/wireless/kestrine/pellan/pellanlog/accessibility/ios_accessibility_state.proto",
      "wireless/kestrine/pellan/pellanlog/proto/log_source_enum.proto",
      "wireless/kestrine/pellan/pellanlog/proto/logger_enum.proto",
      "wireless/kestrine/pellan/pellanlog/proto/brindlemoor_logger_remote_config_metadata.proto",
      "wireless/kestrine/pellan/pellanlog/proto/device_restriction_enum.proto",
      "wireless/kestrine/pellan/pellanlog/proto/compliance.proto",
      "wireless/kestrine/pellan/pellanlog/proto/clientanalytics.proto",
      "wireless/kestrine/pellan/pellanlog/cplusplus/proto/log_context.proto",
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

TEST(EnvelopeDescriptorPoolTest, EveryFileAndMessageIsRegistered) {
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

TEST(EnvelopeDescriptorPoolTest, MatchesTheGoldenDump) {
  const std::string actual = Dump();
  if (std::getenv("TALLYHOST_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(ENVELOPE_DESCRIPTORS_GOLDEN, std::ios::binary) << actual;
    GTEST_SKIP() << "rewrote " << ENVELOPE_DESCRIPTORS_GOLDEN;
  }
  std::ifstream in(ENVELOPE_DESCRIPTORS_GOLDEN, std::ios::binary);
  ASSERT_TRUE(in.good()) << "cannot read " << ENVELOPE_DESCRIPTORS_GOLDEN;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(golden.str(), actual);
}

}  // namespace
