// The generated descriptor pool holds every schema file of the record schema
// and the annotation schemas, each as the committed golden dump describes it.
// A file whose registration was dropped, or generated code that no longer
// matches the schema sources, fails here.
//
// After an intended schema change, rewrite the golden dump by running this
// test once with TALLYHOST_UPDATE_GOLDEN=1 in the environment.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "schemas/testing/descriptor_pool_golden.h"

namespace {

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

TEST(DescriptorPoolTest, EveryFileAndMessageIsRegistered) {
  schemas::testing::ExpectFilesRegistered(SchemaFiles());
}

TEST(DescriptorPoolTest, MatchesTheGoldenDump) {
  schemas::testing::ExpectMatchesGoldenFile(schemas::testing::DumpGeneratedFiles(SchemaFiles()),
                                            SCHEMA_DESCRIPTORS_GOLDEN);
}

}  // namespace
