// pellan/games/tarnwick/logging/delegate/testing/local_collector.cc

#include "pellan/games/tarnwick/logging/delegate/testing/local_collector.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "google/protobuf/text_format.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace testing {
namespace {

using ::wireless_kestrine_pellan_pellanlog::LogEvent;
using ::wireless_kestrine_pellan_pellanlog::LogRequest;
using ::wireless_kestrine_pellan_tarnwick::TarnwickRecordBatch;

// A file of the collector directory (a Unix path, seen through drive Z:).
std::string CollectorPath(const std::string& name) {
  const char* directory = std::getenv("LOG_COLLECTOR_DIR");
  // With the directory /tmp/c and the name ca.der this gives Z:/tmp/c/ca.der, and the loop below
  // turns it into Z:\tmp\c\ca.der. Slashes inside `name` are converted as well, so callers can
  // write requests/1.body.
  std::string path = absl::StrCat("Z:", directory == nullptr ? "" : directory, "/", name);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

bool ReadFile(const std::string& path, std::string* contents) {
  // Binary mode keeps line ends and control bytes as they are, which protobuf bodies and the DER
  // certificate need. When the file cannot be opened, `contents` is left unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  contents->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

TarnwickRecordBatch ParseBatch(const LogEvent& event) {
  TarnwickRecordBatch batch;
  // A failed parse can leave some fields filled in, so they are cleared to give a truly empty
  // batch.
  if (!batch.ParseFromString(event.source_extension())) batch.Clear();
  return batch;
}

void Decode(CollectedRequest* collected) {
  collected->parsed = collected->request.ParseFromString(collected->body);
  if (!collected->parsed) return;
  for (const LogEvent& event : collected->request.log_event()) {
    collected->batches.push_back(ParseBatch(event));
  }
  for (const std::string& bytes : collected->request.serialized_log_events()) {
    LogEvent event;
    // An event that does not parse still adds a batch, which keeps positions in `batches` in step
    // with the events.
    collected->batches.push_back(event.ParseFromString(bytes) ? ParseBatch(event)
                                                               : TarnwickRecordBatch());
  }
}

bool IsSecretHeader(absl::string_view name) {
  return absl::EqualsIgnoreCase(name, "Authorization") || absl::EqualsIgnoreCase(name, "Cookie");
}

}  // namespace

std::string CollectedRequest::Header(const std::string& name) const {
  // The first matching line wins, and lines without a colon are skipped. Only the first colon
  // splits a line, so "Host: a:80" gives "a:80"; trimming also removes a trailing carriage return.
  for (absl::string_view line : absl::StrSplit(headers, '\n')) {
    const size_t colon = line.find(':');
    if (colon == absl::string_view::npos) continue;
    if (absl::EqualsIgnoreCase(absl::StripAsciiWhitespace(line.substr(0, colon)), name)) {
      return std::string(absl::StripAsciiWhitespace(line.substr(colon + 1)));
    }
  }
  return "";
}

bool CollectorRunning() { return std::getenv("LOG_COLLECTOR_DIR") != nullptr; }

bool TrustCollectorCa() {
  std::string ca;
  if (!ReadFile(CollectorPath("ca.der"), &ca)) return false;
  // Changing the LocalMachine store normally needs administrator rights; without them this
  // function returns false.
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                   CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (store == nullptr) return false;
  // Replacing an existing entry lets repeated runs succeed. The result is held until the store is
  // closed, so a failed add still releases the handle.
  const bool added = CertAddEncodedCertificateToStore(
                         store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(ca.data()),
                         static_cast<DWORD>(ca.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                         nullptr) != FALSE;
  // A registry store writes its changes when it is closed.
  return CertCloseStore(store, 0) != FALSE && added;
}

void ScriptCollectorResponses(const std::vector<std::string>& lines) {
  // Truncation drops the lines of an earlier script, so an empty list leaves an empty file. Binary
  // mode writes a bare "\n" rather than the Windows line end.
  std::ofstream out(CollectorPath("responses"), std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << "\n";
}

std::vector<CollectedRequest> CollectedRequests() {
  std::vector<CollectedRequest> requests;
  // Files are numbered from 1 and reading stops at the first number that lacks a body or headers:
  // with 1, 2 and 4 present, two requests are returned.
  for (int n = 1;; ++n) {
    CollectedRequest collected;
    const std::string stem = absl::StrCat("requests/", n);
    if (!ReadFile(CollectorPath(stem + ".body"), &collected.body) ||
        !ReadFile(CollectorPath(stem + ".headers"), &collected.headers)) {
      break;
    }
    // The result is ignored on purpose: a request without a reply file is still listed, with an
    // empty `reply`.
    ReadFile(CollectorPath(stem + ".reply"), &collected.reply);
    Decode(&collected);
    requests.push_back(std::move(collected));
  }
  return requests;
}

std::vector<std::string> TrapRequests() {
  std::vector<std::string> requests;
  std::string headers;
  // Counts up from 1 to the first missing file, like CollectedRequests, but needs only the
  // headers.
  for (int n = 1; ReadFile(CollectorPath(absl::StrCat("trap/", n, ".headers")), &headers); ++n) {
    requests.push_back(headers);
  }
  return requests;
}

std::string DescribeCollectedRequest(const CollectedRequest& collected) {
  std::string text = "Headers:\n";
  for (absl::string_view line : absl::StrSplit(collected.headers, '\n', absl::SkipEmpty())) {
    const size_t colon = line.find(':');
    if (colon != absl::string_view::npos && IsSecretHeader(line.substr(0, colon))) {
      // The name stays visible, so the output shows that the header was sent without printing its
      // credential.
      absl::StrAppend(&text, "  ", line.substr(0, colon), ": <redacted>\n");
    } else {
      absl::StrAppend(&text, "  ", line, "\n");
    }
  }
  if (!collected.parsed) {
    absl::StrAppend(&text, "Body of ", collected.body.size(), " bytes is not a LogRequest\n");
    return text;
  }
  // A copy, so that the caller's request keeps its payloads. In the printed text a payload of 120
  // bytes in `log_event` becomes "<120 bytes>"; its decoded form follows in the batch section.
  LogRequest envelope = collected.request;
  for (LogEvent& event : *envelope.mutable_log_event()) {
    if (event.has_source_extension()) {
      event.set_source_extension(absl::StrCat("<", event.source_extension().size(), " bytes>"));
    }
  }
  std::string envelope_text;
  google::protobuf::TextFormat::PrintToString(envelope, &envelope_text);
  absl::StrAppend(&text, "LogRequest:\n", envelope_text);
  for (size_t i = 0; i < collected.batches.size(); ++i) {
    std::string batch_text;
    google::protobuf::TextFormat::PrintToString(collected.batches[i], &batch_text);
    // Numbers run from 1 across both event lists: with two plain events and one serialized event,
    // the serialized one is event 3.
    absl::StrAppend(&text, "Batch of event ", i + 1, ":\n", batch_text);
  }
  return text;
}

}  // namespace testing
}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
