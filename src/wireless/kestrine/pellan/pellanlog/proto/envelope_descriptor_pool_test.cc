// The generated descriptor pool holds every envelope schema file and every
// annotation and foreign schema file beside the data-policy and SQL ones,
// each as the committed golden dump describes it. A file whose registration
// was dropped, or generated code that no longer matches its source, fails.
//
// After an intended schema change, rewrite the golden dump by running this
// test once with TALLYHOST_UPDATE_GOLDEN=1 in the environment.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "schemas/testing/descriptor_pool_golden.h"

namespace {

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

TEST(EnvelopeDescriptorPoolTest, EveryFileAndMessageIsRegistered) {
  schemas::testing::ExpectFilesRegistered(SchemaFiles());
}

TEST(EnvelopeDescriptorPoolTest, MatchesTheGoldenDump) {
  schemas::testing::ExpectMatchesGoldenFile(schemas::testing::DumpGeneratedFiles(SchemaFiles()),
                                            ENVELOPE_DESCRIPTORS_GOLDEN);
}

}  // namespace
