// Web retrieval against real servers from the distribution, started on
// 127.0.0.1 by each test: nginx (pages, Basic auth, HTTPS), tinyproxy in
// front of it, and vsftpd for FTP downloads. What the servers logged is
// checked as well as what the client got back.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/settings_store.h"
#include "web/offline_state.h"
#include "web/peers/peer_harness.h"
#include "web/peers/peer_test_support.h"
#include "web/retrieval_error.h"
#include "web/retrieval_request.h"
#include "web/web_retrieval.h"
#include "web/web_settings.h"

namespace quarry {
namespace {

namespace fs = std::filesystem;
using peers::AccessLogEntry;
using peers::NginxOptions;
using peers::NginxPeer;
using peers::TinyproxyPeer;
using peers::VsftpdPeer;

constexpr char kPage[] =
    "<html><body><table id=\"t\"><tr><td>Alpha</td><td>1</td></tr></table></body></html>\n";

std::string FailureText(const std::string& reason, uint32_t code) {
  return "Failed to Retrieve Online Data Caused By:\n" + reason +
         "\nCheck Internet Connections and Try Again\nError Code: " + std::to_string(code);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Received(const WebRetrievalRequest& request) {
  return std::string(request.buffer, static_cast<size_t>(std::max(0, request.bytes_received)));
}

// A page of `rows` table rows, each different, so a dropped or repeated
// block of bytes cannot go unnoticed.
std::string BigPage(int rows) {
  std::string page = "<html><body><table id=\"big\">\n";
  for (int i = 0; i < rows; ++i) {
    page += "<tr><td>row " + std::to_string(i) + "</td><td>" + std::to_string(i * 7919 % 10007) +
            "</td><td>lorem ipsum dolor sit amet consectetur</td></tr>\n";
  }
  return page + "</table></body></html>\n";
}

// Every test gets a settings store of its own (offline switch off) and an
// environment that names no proxy and no extra certificate authority.
class RetrievalPeersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    const std::string store_file = (home_.path() / "settings.db").string();
    setenv("ZT_REGISTRY_FILE", store_file.c_str(), 1);
    for (const char* name : {"QUARRY_CA_FILE", "CURL_CA_BUNDLE", "http_proxy", "https_proxy",
                             "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "ftp_proxy",
                             "FTP_PROXY"}) {
      unsetenv(name);
    }
    store_ = std::make_unique<platform::SettingsStore>(store_file);
    SetWebSettingsStore(store_.get());
    ASSERT_EQ(ReloadOfflineFlag(), 0u);
  }

  void TearDown() override { SetWebSettingsStore(nullptr); }

  // A request for `url` with an owned buffer of `capacity` bytes.
  static void Prepare(WebRetrievalRequest* request, const std::string& url,
                      int32_t capacity = 1 << 20) {
    request->url = url;
    ASSERT_TRUE(AllocateBuffer(request, capacity));
  }

  peers::TempDir home_{"quarry-retrieval-peers"};
  std::unique_ptr<platform::SettingsStore> store_;
};

TEST_F(RetrievalPeersTest, GetsAPageAndItsLengthOverHttp) {
  NginxPeer nginx;
  QUARRY_START_PEER(nginx);
  ASSERT_TRUE(peers::WriteTextFile(nginx.document_root() / "page.html", kPage, nullptr));

  WebRetrievalRequest length_request;
  length_request.url = nginx.HttpUrl("page.html");
  EXPECT_EQ(QueryContentLength(&length_request), static_cast<int64_t>(sizeof kPage - 1));

  WebRetrievalRequest request;
  Prepare(&request, nginx.HttpUrl("page.html"));
  CWebDataRetrievalImp fresh_offline_flag;
  ASSERT_TRUE(RetrieveData(&request)) << request.error_text;
  EXPECT_EQ(request.success, 1);
  EXPECT_EQ(request.status_code, 200u);
  EXPECT_EQ(Received(request), kPage);
  EXPECT_EQ(request.buffer[request.bytes_received], '\0');

  const std::vector<AccessLogEntry> log = nginx.WaitForAccessLog(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].method, "GET");
  EXPECT_EQ(log[1].uri, "/page.html");
}

TEST_F(RetrievalPeersTest, MissingPageFailsWithTheNotFoundText) {
  NginxPeer nginx;
  QUARRY_START_PEER(nginx);

  WebRetrievalRequest request;
  Prepare(&request, nginx.HttpUrl("no/such/page.html"));
  request.last_modified = kAskLastModified;
  EXPECT_FALSE(RetrieveData(&request));
  EXPECT_EQ(request.success, 0);
  EXPECT_EQ(request.status_code, 404u);
  EXPECT_EQ(request.bytes_received, 0);
  EXPECT_EQ(request.last_modified, 0);
  EXPECT_EQ(request.error_text, FailureText(DescribeRetrievalError(kErrorKindHttp, 404), 404));
  EXPECT_EQ(DescribeRetrievalError(kErrorKindHttp, 404),
            "The server has not found anything matching\nthe requested URI (Uniform Resource "
            "Identifier)");
}

TEST_F(RetrievalPeersTest, BasicAuthRetriesExactlyOnceWithTheCredentials) {
  NginxPeer nginx;
  QUARRY_START_PEER(nginx);
  ASSERT_TRUE(peers::WriteTextFile(nginx.document_root() / "private/data.html", kPage, nullptr));

  WebRetrievalRequest request;
  Prepare(&request, nginx.HttpUrl("private/data.html"));
  request.user_name = nginx.options().user;
  request.password = nginx.options().password;
  ASSERT_TRUE(RetrieveData(&request)) << request.error_text;
  EXPECT_EQ(request.status_code, 200u);
  EXPECT_EQ(Received(request), kPage);

  // The first request goes out bare and meets 401; the one retry carries
  // the credentials.
  const std::vector<AccessLogEntry> log = nginx.WaitForAccessLog(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].status, 401);
  EXPECT_EQ(log[0].authorization, "-");
  EXPECT_EQ(log[1].status, 200);
  EXPECT_EQ(log[1].remote_user, "quarry");
  EXPECT_EQ(log[1].authorization, "Basic cXVhcnJ5Om9wZW4gc2VzYW1l");  // quarry:open sesame
}

TEST_F(RetrievalPeersTest, BasicAuthFailuresGiveTheAuthenticationText) {
  NginxPeer nginx;
  QUARRY_START_PEER(nginx);
  ASSERT_TRUE(peers::WriteTextFile(nginx.document_root() / "private/data.html", kPage, nullptr));
  const std::string expected =
      FailureText("The requested resource requires user authentication", 401);

  // No credentials and no one to ask: one bare retry, then the 401 text.
  WebRetrievalRequest bare;
  Prepare(&bare, nginx.HttpUrl("private/data.html"));
  EXPECT_FALSE(RetrieveData(&bare));
  EXPECT_EQ(bare.status_code, 401u);
  EXPECT_EQ(bare.error_text, expected);
  EXPECT_EQ(bare.bytes_received, 0);

  // A wrong password is tried once, not again and again.
  WebRetrievalRequest wrong;
  Prepare(&wrong, nginx.HttpUrl("private/data.html"));
  wrong.user_name = nginx.options().user;
  wrong.password = "not it";
  EXPECT_FALSE(RetrieveData(&wrong));
  EXPECT_EQ(wrong.status_code, 401u);
  EXPECT_EQ(wrong.error_text, expected);

  const std::vector<AccessLogEntry> log = nginx.WaitForAccessLog(4);
  ASSERT_EQ(log.size(), 4u);
  for (const AccessLogEntry& entry : log) EXPECT_EQ(entry.status, 401);
  EXPECT_EQ(log[1].authorization, "-");
  EXPECT_EQ(log[2].authorization, "-");
  EXPECT_EQ(log[3].authorization, "Basic cXVhcnJ5Om5vdCBpdA==");  // quarry:not it
}

TEST_F(RetrievalPeersTest, HttpsNeedsTheTestAuthorityTrusted) {
  NginxPeer nginx(NginxOptions{.tls = true});
  QUARRY_START_PEER(nginx);
  ASSERT_TRUE(peers::WriteTextFile(nginx.document_root() / "page.html", kPage, nullptr));

  WebRetrievalRequest untrusted;
  Prepare(&untrusted, nginx.HttpsUrl("page.html"));
  EXPECT_FALSE(RetrieveData(&untrusted));
  EXPECT_EQ(untrusted.bytes_received, 0);
  EXPECT_NE(untrusted.status_code, 0u);
  EXPECT_NE(Lower(untrusted.error_text).find("certificate"), std::string::npos)
      << untrusted.error_text;
  EXPECT_EQ(untrusted.error_text.rfind("Failed to Retrieve Online Data Caused By:\n", 0), 0u)
      << untrusted.error_text;

  WebRetrievalRequest by_field;
  Prepare(&by_field, nginx.HttpsUrl("page.html"));
  by_field.ca_file = nginx.ca_file().string();
  ASSERT_TRUE(RetrieveData(&by_field)) << by_field.error_text;
  EXPECT_EQ(Received(by_field), kPage);

  // What qry and the other headless callers use.
  setenv("QUARRY_CA_FILE", nginx.ca_file().c_str(), 1);
  WebRetrievalRequest by_env;
  Prepare(&by_env, nginx.HttpsUrl("page.html"));
  EXPECT_TRUE(RetrieveData(&by_env)) << by_env.error_text;
  unsetenv("QUARRY_CA_FILE");

  // The refused handshake never reached nginx's request handling.
  const std::vector<AccessLogEntry> log = nginx.WaitForAccessLog(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].scheme, "https");
  EXPECT_EQ(log[1].scheme, "https");
}

TEST_F(RetrievalPeersTest, ProxySettingRoutesRequestsThroughTinyproxy) {
  NginxPeer nginx(NginxOptions{.tls = true});
  TinyproxyPeer proxy;
  QUARRY_START_PEER(nginx);
  QUARRY_START_PEER(proxy);
  ASSERT_TRUE(peers::WriteTextFile(nginx.document_root() / "page.html", kPage, nullptr));
  ASSERT_TRUE(peers::WriteTextFile(nginx.document_root() / "private/data.html", kPage, nullptr));

  // A proxy server that is set but switched off is not used.
  WebRetrievalRequest direct;
  Prepare(&direct, nginx.HttpUrl("page.html"));
  direct.proxy_server = proxy.Address();
  ASSERT_TRUE(RetrieveData(&direct)) << direct.error_text;

  WebRetrievalRequest proxied;
  Prepare(&proxied, nginx.HttpUrl("page.html"));
  proxied.use_proxy = 1;
  proxied.proxy_server = proxy.Address();
  ASSERT_TRUE(RetrieveData(&proxied)) << proxied.error_text;
  EXPECT_EQ(Received(proxied), kPage);

  // Credentials and their single retry work through the proxy as well.
  WebRetrievalRequest guarded;
  Prepare(&guarded, nginx.HttpUrl("private/data.html"));
  guarded.use_proxy = 1;
  guarded.proxy_server = proxy.Address();
  guarded.user_name = nginx.options().user;
  guarded.password = nginx.options().password;
  ASSERT_TRUE(RetrieveData(&guarded)) << guarded.error_text;

  // HTTPS goes through as a tunnel; the certificate is still checked
  // against the origin's name.
  WebRetrievalRequest tunnelled;
  Prepare(&tunnelled, nginx.HttpsUrl("page.html"));
  tunnelled.use_proxy = 1;
  tunnelled.proxy_server = proxy.Address();
  tunnelled.ca_file = nginx.ca_file().string();
  ASSERT_TRUE(RetrieveData(&tunnelled)) << tunnelled.error_text;
  EXPECT_EQ(Received(tunnelled), kPage);

  const std::vector<AccessLogEntry> log = nginx.WaitForAccessLog(5);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].via, "-");
  for (size_t i = 1; i <= 3; ++i) {
    EXPECT_NE(log[i].via.find(TinyproxyPeer::kViaName), std::string::npos) << i << log[i].via;
  }
  EXPECT_EQ(log[2].status, 401);
  EXPECT_EQ(log[3].status, 200);
  EXPECT_EQ(log[3].remote_user, "quarry");
  EXPECT_EQ(log[4].scheme, "https");

  const std::vector<std::string> requests = proxy.ProxiedRequests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0], "GET " + nginx.HttpUrl("page.html") + " HTTP/1.1");
  EXPECT_EQ(requests[3].rfind("CONNECT 127.0.0.1:" + std::to_string(nginx.https_port()), 0), 0u)
      << requests[3];
}

TEST_F(RetrievalPeersTest, LastModifiedIsTheFilesTimeInAnyTimeZone) {
  NginxPeer nginx;
  QUARRY_START_PEER(nginx);
  const fs::path file = nginx.document_root() / "dated.html";
  ASSERT_TRUE(peers::WriteTextFile(file, kPage, nullptr));
  constexpr time_t kMtime = 1600000000;  // 2020-09-13 12:26:40 UTC
  const timespec times[2] = {{kMtime, 0}, {kMtime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  // A zone far from UTC, with summer time in force on that date, shows a
  // time read as local time instead of as UTC. No zone files needed.
  const char* saved = getenv("TZ");
  const std::string saved_tz = saved != nullptr ? saved : "";
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  tzset();
  WebRetrievalRequest request;
  Prepare(&request, nginx.HttpUrl("dated.html"));
  request.last_modified = kAskLastModified;
  const bool ok = RetrieveData(&request);
  if (saved != nullptr) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  ASSERT_TRUE(ok) << request.error_text;
  EXPECT_EQ(request.last_modified, static_cast<int64_t>(kMtime));

  // Not asked for, not touched.
  WebRetrievalRequest plain;
  Prepare(&plain, nginx.HttpUrl("dated.html"));
  ASSERT_TRUE(RetrieveData(&plain)) << plain.error_text;
  EXPECT_EQ(plain.last_modified, 0);
}

TEST_F(RetrievalPeersTest, LargePageArrivesWholeWithProgress) {
  NginxPeer nginx;
  QUARRY_START_PEER(nginx);
  const std::string page = BigPage(60000);  // about 5.5 MB
  ASSERT_GT(page.size(), 5u << 20);
  ASSERT_TRUE(peers::WriteTextFile(nginx.document_root() / "big.html", page, nullptr));

  WebRetrievalRequest request;
  Prepare(&request, nginx.HttpUrl("big.html"), 8 << 20);
  std::vector<double> fractions;
  request.progress_callback = [&](uint64_t cookie, double fraction) {
    EXPECT_EQ(cookie, request.progress_cookie);
    fractions.push_back(fraction);
  };
  ASSERT_TRUE(RetrieveData(&request)) << request.error_text;
  ASSERT_EQ(request.bytes_received, static_cast<int32_t>(page.size()));
  EXPECT_TRUE(Received(request) == page);
  ASSERT_GE(fractions.size(), 2u);
  EXPECT_EQ(fractions.front(), 0.0);
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));

  // Into a file: every byte, and the count as the result.
  WebRetrievalRequest to_file;
  to_file.url = nginx.HttpUrl("big.html");
  to_file.output_file = (home_.path() / "big.html").string();
  EXPECT_EQ(RetrieveToFile(&to_file), static_cast<int64_t>(page.size())) << to_file.error_text;
  EXPECT_TRUE(peers::ReadTextFile(to_file.output_file) == page);

  // Too small a buffer fails rather than passing off a part as the page...
  WebRetrievalRequest small;
  Prepare(&small, nginx.HttpUrl("big.html"), 1 << 20);
  EXPECT_FALSE(RetrieveData(&small));
  EXPECT_EQ(small.error_text, "Buffer overflow\n");
  EXPECT_EQ(small.bytes_received, 0);

  // ...unless the caller asked for the page to be cut and told.
  WebRetrievalRequest cut;
  Prepare(&cut, nginx.HttpUrl("big.html"), 1 << 20);
  cut.cut_at_capacity = 1;
  ASSERT_TRUE(RetrieveData(&cut)) << cut.error_text;
  EXPECT_EQ(cut.truncated, 1u);
  ASSERT_EQ(cut.bytes_received, 1 << 20);
  EXPECT_TRUE(Received(cut) == page.substr(0, 1 << 20));
}

TEST_F(RetrievalPeersTest, FtpDownloadIntoTheBufferAndIntoAFile) {
  VsftpdPeer ftp;
  QUARRY_START_PEER(ftp);
  ASSERT_TRUE(fs::create_directory(ftp.root() / "pub"));
  // Binary content: CR LF and NUL bytes must survive untouched.
  std::string data = "line one\r\nline two\n";
  data += std::string("\0\x01\xff", 3);
  for (int i = 0; i < 20000; ++i) data += "payload " + std::to_string(i) + "\r\n";
  ASSERT_TRUE(peers::WriteTextFile(ftp.root() / "pub/data.bin", data, nullptr));

  WebRetrievalRequest request;
  Prepare(&request, ftp.Url("pub/data.bin"));
  request.protocol = kProtocolFtp;
  ASSERT_TRUE(RetrieveData(&request)) << request.error_text;
  ASSERT_EQ(request.bytes_received, static_cast<int32_t>(data.size()));
  EXPECT_TRUE(Received(request) == data);

  WebRetrievalRequest to_file;
  to_file.url = ftp.Url("pub/data.bin");
  to_file.protocol = kProtocolFtp;
  to_file.output_file = (home_.path() / "data.bin").string();
  EXPECT_EQ(RetrieveToFile(&to_file), static_cast<int64_t>(data.size())) << to_file.error_text;
  EXPECT_EQ(to_file.success, 1);
  EXPECT_TRUE(peers::ReadTextFile(to_file.output_file) == data);

  EXPECT_TRUE(peers::WaitForFileText(ftp.log_file(), "OK DOWNLOAD", std::chrono::seconds(3)));
}

TEST_F(RetrievalPeersTest, FtpMissingFileFailsAndLeavesTheOldOutputAlone) {
  VsftpdPeer ftp;
  QUARRY_START_PEER(ftp);
  const fs::path output = home_.path() / "kept.txt";
  ASSERT_TRUE(peers::WriteTextFile(output, "previous download", nullptr));

  WebRetrievalRequest request;
  request.url = ftp.Url("missing.txt");
  request.protocol = kProtocolFtp;
  request.output_file = output.string();
  EXPECT_EQ(RetrieveToFile(&request), 0);
  EXPECT_EQ(request.success, 0);
  EXPECT_NE(request.status_code, 0u);
  EXPECT_EQ(request.error_text.rfind("Failed to Retrieve Online Data Caused By:\n", 0), 0u)
      << request.error_text;
  EXPECT_EQ(peers::ReadTextFile(output), "previous download");
}

TEST_F(RetrievalPeersTest, AnFtpPageIsCutAtThePageLimitAndAFileDownloadKeepsItsLink) {
  VsftpdPeer ftp;
  QUARRY_START_PEER(ftp);
  const std::string page = BigPage(200);
  ASSERT_TRUE(peers::WriteTextFile(ftp.root() / "big.html", page, nullptr));

  // A page fetch reads at most MaxPageSize bytes over FTP too, and says so.
  ASSERT_TRUE(store_->SetDword(kQuarrySettingsKey, kMaxPageSizeValue, 1000));
  WebRetrievalRequest request;
  request.url = ftp.Url("big.html");
  request.protocol = kProtocolFtp;
  ASSERT_TRUE(RetrievePage(&request)) << request.error_text;
  EXPECT_EQ(request.bytes_received, 1000);
  EXPECT_EQ(request.truncated, 1u);
  EXPECT_EQ(Received(request), page.substr(0, 1000));

  // A download to a link replaces the file it points to, keeping its bits.
  const fs::path real = home_.path() / "real.html";
  ASSERT_TRUE(peers::WriteTextFile(real, "old", nullptr));
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  fs::create_symlink(real, home_.path() / "link.html");
  WebRetrievalRequest to_file;
  to_file.url = ftp.Url("big.html");
  to_file.protocol = kProtocolFtp;
  to_file.output_file = (home_.path() / "link.html").string();
  EXPECT_EQ(RetrieveToFile(&to_file), static_cast<int64_t>(page.size())) << to_file.error_text;
  EXPECT_TRUE(fs::is_symlink(home_.path() / "link.html"));
  EXPECT_TRUE(peers::ReadTextFile(real) == page);
  struct stat info {};
  ASSERT_EQ(stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // A pipe is refused, not opened (which would block).
  const fs::path pipe = home_.path() / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  to_file.output_file = pipe.string();
  EXPECT_EQ(RetrieveToFile(&to_file), 0);
  EXPECT_NE(to_file.error_text.find("is not a regular file"), std::string::npos)
      << to_file.error_text;
}

}  // namespace
}  // namespace quarry
