// pellan/games/tarnwick/logging/delegate/caller_input.cc

#include "pellan/games/tarnwick/logging/delegate/caller_input.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace {

namespace schema = ::wireless_kestrine_pellan_tarnwick;

}  // namespace

// Turns raw arguments of the exported functions into values for the recorder. ParseSerialized does
// the checking for ParseDetails, and PackageDetails extends what PackageNameDetails builds, with
// null texts becoming empty ones on the way. The enum lookups use the parsers that protobuf
// generates and fall back to 0.
std::string TextOrEmpty(const char* text) { return text == nullptr ? std::string() : text; }

bool ParseSerialized(const void* bytes, int32_t length, google::protobuf::MessageLite* message) {
  // Cleared before the checks, so input refused by them leaves an empty message and no old
  // contents.
  message->Clear();
  if (length < 0 || (bytes == nullptr && length > 0)) return false;
  // The partial form plus the check keeps protobuf from logging.
  static const char kEmpty = 0;
  // A null pointer gets here only with length 0, which is parsed as an empty message; a real
  // address stands in for it.
  const void* data = bytes == nullptr ? &kEmpty : bytes;
  return message->ParsePartialFromArray(data, length) && message->IsInitialized();
}

std::optional<RecordDetails> ParseDetails(const void* bytes, int32_t length) {
  RecordDetails details;
  if (!ParseSerialized(bytes, length, &details)) return std::nullopt;
  return details;
}

RecordDetails PackageNameDetails(const char* package_name) {
  RecordDetails details;
  details.mutable_package_details()->set_package_name(TextOrEmpty(package_name));
  return details;
}

RecordDetails PackageDetails(const char* package_name, const char* version_string,
                             int32_t version_code) {
  RecordDetails details = PackageNameDetails(package_name);
  details.mutable_package_details()->set_version_string(TextOrEmpty(version_string));
  details.mutable_package_details()->set_version_code(version_code);
  return details;
}

int DiskInterfaceTypeFromName(const std::string& name) {
  // An enum identifier cannot begin with a digit, so the generated parser would not find this
  // name.
  if (name == "1394") return schema::TYPE_1394;
  schema::DiskInterfaceType value;
  // `value` has no initial value and is read only when the parse succeeds.
  return schema::DiskInterfaceType_Parse(name, &value) ? value : 0;
}

int HypervisorTypeFromName(const std::string& name) {
  schema::HypervisorInvariants::HypervisorType value;
  return schema::HypervisorInvariants::HypervisorType_Parse(name, &value) ? value : 0;
}

int GraphicsApiTypeFromName(const std::string& name) {
  schema::GraphicsApiType value;
  return schema::GraphicsApiType_Parse(name, &value) ? value : 0;
}

}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
