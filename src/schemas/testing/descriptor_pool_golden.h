// schemas/testing/descriptor_pool_golden.h
//
// Test support for checking that schema files reach the generated descriptor
// pool as a committed golden dump describes them. A test names the files in
// registration order (dependencies before their importers) and the golden
// file, and links the schema libraries whole:
//
//   TEST(DescriptorPoolTest, MatchesTheGoldenDump) {
//     schemas::testing::ExpectMatchesGoldenFile(
//         schemas::testing::DumpGeneratedFiles(SchemaFiles()), GOLDEN_PATH);
//   }
//
// After an intended schema change, running such a test once with
// TALLYHOST_UPDATE_GOLDEN=1 in the environment rewrites the golden file.

#ifndef SCHEMAS_TESTING_DESCRIPTOR_POOL_GOLDEN_H_
#define SCHEMAS_TESTING_DESCRIPTOR_POOL_GOLDEN_H_

#include <string>
#include <vector>

namespace schemas {
namespace testing {

// Adds a failure for each named file missing from the generated pool and for
// each message of it, nested ones included, that has no generated class.
// Stops at the first missing file.
void ExpectFilesRegistered(const std::vector<std::string>& files);

// Returns the descriptors of the named files as text, each headed by a line
// "==== <name>"; files missing from the pool are left out.
std::string DumpGeneratedFiles(const std::vector<std::string>& files);

// Adds a failure, naming the first line that differs, unless `actual` equals
// the content of the file at `golden_path`. With TALLYHOST_UPDATE_GOLDEN set
// in the environment it writes `actual` to that file instead and skips the
// running test.
void ExpectMatchesGoldenFile(const std::string& actual, const std::string& golden_path);

}  // namespace testing
}  // namespace schemas

#endif  // SCHEMAS_TESTING_DESCRIPTOR_POOL_GOLDEN_H_
