// The WinHTTP transport over HTTPS, against the local log collector of
// pellan/games/tarnwick/logging/delegate/testing/log_collector.py, whose CA
// the test makes trusted in its Wine prefix. Run through the collector.

#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "pellan/games/tarnwick/logging/delegate/testing/local_collector.h"
#include "tumbrex/util/net/http_transport.h"
#include "tumbrex/util/net/http_user_agent.h"

namespace tumbrex {
namespace {

using ::base::testing::ScopedLogCapture;
using ::tarnwick::logging::delegate::testing::CollectedRequest;
using ::tarnwick::logging::delegate::testing::CollectedRequests;
using ::tarnwick::logging::delegate::testing::ScriptCollectorResponses;
using ::tarnwick::logging::delegate::testing::TrustCollectorCa;
using ::testing::ElementsAre;

class StringBody : public HttpBodySource {
 public:
  explicit StringBody(std::string data) : data_(std::move(data)) {}
  FileOperationResult FillBuffer(uint8_t* buffer, size_t max_len) override {
    // Once all of data_ is handed out the size is 0, which is also the end-of-body signal, so no
    // separate end check is needed.
    const size_t size = std::min(max_len, data_.size() - offset_);
    std::copy_n(data_.data() + offset_, size, buffer);
    offset_ += size;
    return static_cast<FileOperationResult>(size);
  }

 private:
  std::string data_;
  size_t offset_ = 0;
};

std::string CollectorUrl(const std::string& path) {
  return absl::StrCat("https://127.0.0.1:", TALLYHOST_LOCAL_COLLECTOR_PORT, path);
}

std::unique_ptr<HTTPTransport> PostTo(const std::string& url, const std::string& body) {
  std::unique_ptr<HTTPTransport> transport = HTTPTransport::Create();
  transport->SetURL(url);
  transport->SetMethod("POST");
  // A decimal Content-Length selects the fixed-length path of the transport; without it the body
  // would go out chunked.
  transport->SetHeader("Content-Length", absl::StrCat(body.size()));
  transport->SetHeader("Content-Type", "application/octet-stream");
  transport->SetBodyStream(std::make_unique<StringBody>(body));
  transport->SetTimeout(20);
  return transport;
}

class HTTPTransportHttpsTest : public ::testing::Test {
 protected:
  // Runs once, ahead of the first test, because each request here goes over HTTPS and fails unless
  // the collector's certificate is trusted.
  static void SetUpTestSuite() { ASSERT_TRUE(TrustCollectorCa()); }
};

TEST_F(HTTPTransportHttpsTest, PostsToTheCollector) {
  // Binary bytes, more than one body buffer of them.
  std::string body(70000, '\0');
  // Since 7 and 256 share no factor, each run of 256 bytes holds every byte value once, NUL, CR
  // and LF included. With 32768-byte reads the 70000 bytes take three: 32768, 32768 and 4464.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  // Requests from other tests may already be recorded, so the test compares counts and looks at
  // the last entry instead of expecting a single one.
  const size_t before = CollectedRequests().size();
  std::string response;
  ASSERT_TRUE(PostTo(CollectorUrl("/log?hasfast=true#ignored"), body)->ExecuteSynchronously(&response));
  // A LogResponse with next_request_wait_millis 0.
  EXPECT_EQ(response, std::string("\x08\x00", 2));

  const std::vector<CollectedRequest> requests = CollectedRequests();
  ASSERT_EQ(requests.size(), before + 1);
  const CollectedRequest& request = requests.back();
  EXPECT_EQ(request.body, body);
  EXPECT_EQ(request.Header("User-Agent"), UserAgent());
  EXPECT_EQ(request.Header("Content-Type"), "application/octet-stream");
}

TEST_F(HTTPTransportHttpsTest, ErrorStatusesFail) {
  // The loop relies on these being served in order, one per request, so the list and the loop must
  // change together.
  ScriptCollectorResponses({"500", "503 1000"});
  for (int status : {500, 503}) {
    ScopedLogCapture capture;
    // The null response pointer is fine here: the status is checked before the body would be read.
    EXPECT_FALSE(PostTo(CollectorUrl("/log"), "x")->ExecuteSynchronously(nullptr));
    EXPECT_THAT(capture.Messages(), ElementsAre(absl::StrCat("HTTP status ", status)));
  }
  ScopedLogCapture capture;
  // Both scripted answers are used up by now, so this status comes from the collector's own
  // handling of the path.
  EXPECT_FALSE(PostTo(CollectorUrl("/elsewhere"), "x")->ExecuteSynchronously(nullptr));
  EXPECT_THAT(capture.Messages(), ElementsAre("HTTP status 404"));
}

}  // namespace
}  // namespace tumbrex
