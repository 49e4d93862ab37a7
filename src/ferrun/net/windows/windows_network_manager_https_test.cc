// HTTPS through WindowsNetworkManager against the local collectors that
// testdata/https_collector.py runs; skipped when they are not there.

#include <windows.h>
#include <wincrypt.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>

#include "ferrun/net/windows/windows_network_manager.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace ferrun {
namespace net {
namespace {

using testing::Contains;

// Reads a file of the collector directory (a Unix path, seen through Z:).
std::string ReadCollectorFile(const std::string& directory, const std::string& name) {
  // With directory "/tmp/c" and name "ca.der" the path starts as "Z:/tmp/c/ca.der" and the loop
  // turns it into "Z:\tmp\c\ca.der".
  std::string path = "Z:" + directory + "/" + name;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  // Binary mode keeps the DER bytes as they are, where text mode would translate line ends. A file
  // that cannot be opened reads as an empty string, which is what SetUp tests the port for.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Installs the CA before the manager exists and removes it only after the manager is gone, so the
// store does not change back while requests run.
class HttpsCollectorTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* directory = std::getenv("FERRUN_TEST_HTTPS_DIR");
    // The skip returns from SetUp at once and leaves `manager_` null and `ca_` empty, so TearDown,
    // which still runs, finds nothing to undo.
    if (directory == nullptr) GTEST_SKIP() << "run through testdata/https_collector.py";
    trusted_port_ = ReadCollectorFile(directory, "trusted_port");
    untrusted_port_ = ReadCollectorFile(directory, "untrusted_port");
    ASSERT_FALSE(trusted_port_.empty());

    // The throw-away CA goes into the LocalMachine root store for this test;
    // registry stores write changes when they are closed.
    ca_ = ReadCollectorFile(directory, "ca.der");
    // Replacing an existing entry lets the test start even when an earlier run left the same CA
    // behind. If the store cannot be changed, SetUp ends here without a manager.
    ASSERT_TRUE(ChangeStore(L"Root", [this](HCERTSTORE store) {
      return CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, Bytes(ca_),
                                              static_cast<DWORD>(ca_.size()),
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
    }));
    manager_ = WindowsNetworkManager::Create();
  }

  void TearDown() override {
    if (manager_) {
      manager_->CancelAllRequests();
      manager_.reset();
    }
    if (!ca_.empty()) {
      ChangeStore(L"Root", [this](HCERTSTORE store) {
        // The search key is a context built from the same bytes, so the lookup finds this very
        // certificate and not another with a similar name.
        PCCERT_CONTEXT ca = CertCreateCertificateContext(X509_ASN_ENCODING, Bytes(ca_),
                                                         static_cast<DWORD>(ca_.size()));
        PCCERT_CONTEXT stored = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                           CERT_FIND_EXISTING, ca, nullptr);
        if (ca != nullptr) CertFreeCertificateContext(ca);
        // CertDeleteCertificateFromStore frees `stored` whether or not it succeeds, so only `ca`
        // is freed by hand.
        return stored != nullptr && CertDeleteCertificateFromStore(stored);
      });
    }
  }

  // The bytes may contain zeros, so callers pass the size along with the pointer.
  static const BYTE* Bytes(const std::string& data) {
    return reinterpret_cast<const BYTE*>(data.data());
  }

  // Opens the LocalMachine system store `name`, applies `change` and closes
  // the store, which writes the change.
  template <typename Change>
  static bool ChangeStore(const wchar_t* name, Change change) {
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, name);
    if (store == nullptr) return false;
    const bool changed = change(store);
    CertCloseStore(store, 0);
    return changed;
  }

  // Posts `body` to `port` and waits for the delivery.
  std::pair<std::string, ResponseInfo> Post(const std::string& port, const std::string& body) {
    std::mutex mutex;
    std::condition_variable done;
    bool delivered = false;
    std::pair<std::string, ResponseInfo> result;
    HttpRequest request;
    request.method = HttpRequest::kPost;
    request.body = body;
    manager_->Send(Url("https://127.0.0.1:" + port + "/log"), request,
                   [&](std::string response_body, const ResponseInfo& info) {
                     std::lock_guard<std::mutex> lock(mutex);
                     // The result is written before the flag and under the same lock, so the
                     // waiting thread never sees the flag without the result.
                     result = {std::move(response_body), info};
                     delivered = true;
                     done.notify_all();
                   });
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate also covers a delivery that came before the wait began.
    done.wait_for(lock, std::chrono::seconds(30), [&] { return delivered; });
    // An ASSERT would not compile here, because it needs a function that returns void.
    EXPECT_TRUE(delivered);
    return result;
  }

  std::string ca_;
  std::string trusted_port_;
  std::string untrusted_port_;
  base::ReferentPtr<WindowsNetworkManager> manager_;
};

TEST_F(HttpsCollectorTest, TrustedCertificateCarriesThePost) {
  // The explicit length of 6 is needed because the first byte is NUL: built from the bare literal,
  // the string would be empty.
  const std::string body("\x00\x01tls\xff", 6);
  auto [response_body, info] = Post(trusted_port_, body);
  EXPECT_EQ(info.type, RequestStatus::kHttpStatus) << info.description;
  EXPECT_EQ(info.code, 200);
  EXPECT_EQ(response_body, "echo:" + body);
  ASSERT_TRUE(info.headers);
  EXPECT_THAT(info.headers->lines, Contains("X-Reply: tls"));
}

TEST_F(HttpsCollectorTest, UntrustedCertificateFails) {
  auto [response_body, info] = Post(untrusted_port_, "x");
  EXPECT_EQ(info.type, RequestStatus::kNoHttpStatus);
  EXPECT_EQ(info.code, RequestStatus::kFailed);
  // 12045 is WinINet's ERROR_INTERNET_INVALID_CA; the failure comes before any HTTP status exists.
  EXPECT_EQ(info.system_error, 12045);
  EXPECT_EQ(info.description, "Status_ConnectFailed or Status_Inval: 12045");
  EXPECT_EQ(response_body, "");
}

}  // namespace
}  // namespace net
}  // namespace ferrun
