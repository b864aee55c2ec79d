// Checks the peer harness itself with plain libcurl: that each daemon comes
// up with the configuration the retrieval tests rely on, and that nothing
// outlives the objects that own it.

#include <curl/curl.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "web/peers/peer_harness.h"
#include "web/peers/peer_process.h"
#include "web/peers/peer_test_support.h"

namespace quarry::peers {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string error;
};

size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

Fetched Fetch(const std::string& url, const std::function<void(CURL*)>& setup = {}) {
  Fetched result;
  CURL* curl = curl_easy_init();
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");  // ignore any proxy variables
  if (setup) setup(curl);
  result.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  result.error = error;
  curl_easy_cleanup(curl);
  return result;
}

bool PortAnswers(int port) {
  return WaitForPort(port, milliseconds(0), nullptr);
}

// Dead or a zombie: the process cannot run any more, whoever reaps it.
bool ProcessIsDead(pid_t pid) {
  const std::string stat = ReadTextFile("/proc/" + std::to_string(pid) + "/stat");
  const auto paren = stat.rfind(')');
  return stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z");
}

TEST(NginxPeerTest, ServesPagesAndGuardsThePrivateAreaWithBasicAuth) {
  NginxPeer nginx;
  QUARRY_START_PEER(nginx);
  ASSERT_TRUE(WriteTextFile(nginx.document_root() / "page.html", "<table></table>", nullptr));
  ASSERT_TRUE(WriteTextFile(nginx.document_root() / "private/p.html", "secret", nullptr));

  Fetched page = Fetch(nginx.HttpUrl("page.html"));
  EXPECT_EQ(page.code, CURLE_OK) << page.error;
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<table></table>");

  EXPECT_EQ(Fetch(nginx.HttpUrl("private/p.html")).status, 401);
  EXPECT_EQ(Fetch(nginx.HttpUrl("private/p.html"), [&](CURL* c) {
              curl_easy_setopt(c, CURLOPT_USERNAME, "quarry");
              curl_easy_setopt(c, CURLOPT_PASSWORD, "wrong");
            }).status,
            401);
  Fetched secret = Fetch(nginx.HttpUrl("private/p.html"), [&](CURL* c) {
    curl_easy_setopt(c, CURLOPT_USERNAME, nginx.options().user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, nginx.options().password.c_str());
  });
  EXPECT_EQ(secret.status, 200);
  EXPECT_EQ(secret.body, "secret");

  const std::vector<AccessLogEntry> log = nginx.WaitForAccessLog(4);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].uri, "/page.html");
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].scheme, "http");
  EXPECT_EQ(log[0].authorization, "-");
  EXPECT_EQ(log[1].status, 401);
  EXPECT_EQ(log[3].status, 200);
  EXPECT_EQ(log[3].remote_user, "quarry");
  // base64("quarry:open sesame")
  EXPECT_EQ(log[3].authorization, "Basic cXVhcnJ5Om9wZW4gc2VzYW1l");
}

TEST(NginxPeerTest, HttpsIsTrustedOnlyThroughTheTestAuthority) {
  NginxPeer nginx(NginxOptions{.tls = true});
  QUARRY_START_PEER(nginx);
  ASSERT_TRUE(WriteTextFile(nginx.document_root() / "page.html", "over tls", nullptr));
  const std::string ca = nginx.ca_file().string();

  Fetched trusted = Fetch(nginx.HttpsUrl("page.html"),
                          [&](CURL* c) { curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str()); });
  EXPECT_EQ(trusted.code, CURLE_OK) << trusted.error;
  EXPECT_EQ(trusted.body, "over tls");

  // The certificate names localhost too.
  const std::string by_name =
      "https://localhost:" + std::to_string(nginx.https_port()) + "/page.html";
  Fetched named = Fetch(by_name, [&](CURL* c) {
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
  });
  EXPECT_EQ(named.code, CURLE_OK) << named.error;

  Fetched untrusted = Fetch(nginx.HttpsUrl("page.html"));
  EXPECT_EQ(untrusted.code, CURLE_PEER_FAILED_VERIFICATION) << untrusted.error;

  const std::vector<AccessLogEntry> log = nginx.WaitForAccessLog(2);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].scheme, "https");
}

TEST(TinyproxyPeerTest, ForwardsToNginxAndMarksTheRequest) {
  NginxPeer nginx;
  TinyproxyPeer proxy;
  QUARRY_START_PEER(nginx);
  QUARRY_START_PEER(proxy);
  ASSERT_TRUE(WriteTextFile(nginx.document_root() / "page.html", "proxied", nullptr));

  Fetched direct = Fetch(nginx.HttpUrl("page.html"));
  Fetched via = Fetch(nginx.HttpUrl("page.html"), [&](CURL* c) {
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.Address().c_str());
  });
  EXPECT_EQ(via.code, CURLE_OK) << via.error;
  EXPECT_EQ(via.body, "proxied");

  const std::vector<AccessLogEntry> log = nginx.WaitForAccessLog(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].via, "-");
  EXPECT_NE(log[1].via.find(TinyproxyPeer::kViaName), std::string::npos) << log[1].via;
  ASSERT_EQ(proxy.ProxiedRequests().size(), 1u);
  EXPECT_EQ(proxy.ProxiedRequests()[0], "GET " + nginx.HttpUrl("page.html") + " HTTP/1.1");
}

TEST(VsftpdPeerTest, AnonymousDownloadInPassiveAndActiveMode) {
  VsftpdPeer ftp;
  QUARRY_START_PEER(ftp);
  ASSERT_TRUE(fs::create_directory(ftp.root() / "sub"));
  ASSERT_TRUE(WriteTextFile(ftp.root() / "sub/data.txt", "ftp bytes\r\n", nullptr));

  Fetched passive = Fetch(ftp.Url("sub/data.txt"));
  EXPECT_EQ(passive.code, CURLE_OK) << passive.error << "\n" << ReadTextFile(ftp.log_file());
  EXPECT_EQ(passive.body, "ftp bytes\r\n");

  Fetched active = Fetch(ftp.Url("sub/data.txt"),
                         [](CURL* c) { curl_easy_setopt(c, CURLOPT_FTPPORT, "127.0.0.1"); });
  EXPECT_EQ(active.code, CURLE_OK) << active.error;
  EXPECT_EQ(active.body, "ftp bytes\r\n");

  EXPECT_NE(Fetch(ftp.Url("missing.txt")).code, CURLE_OK);
  EXPECT_TRUE(WaitForFileText(ftp.log_file(), "OK DOWNLOAD", milliseconds(3000)));
}

TEST(PeerLifetimeTest, DestructionStopsTheDaemonAndRemovesItsFolder) {
  int port = 0;
  fs::path dir;
  {
    NginxPeer nginx;
    QUARRY_START_PEER(nginx);
    port = nginx.http_port();
    dir = nginx.dir();
    EXPECT_TRUE(PortAnswers(port));
    // A second start is a no-op on a running peer.
    EXPECT_EQ(nginx.Start(), PeerState::kRunning);
    EXPECT_EQ(nginx.http_port(), port);
  }
  EXPECT_FALSE(PortAnswers(port));
  EXPECT_FALSE(fs::exists(dir));
}

// A daemon that exists (the shell) but dies before listening, or one that
// is not installed at all.
class ScriptedPeer : public Peer {
 public:
  ScriptedPeer(std::string program, std::string script)
      : Peer(std::move(program)), script_(std::move(script)) {}
  int configured = 0;

 protected:
  bool Prepare(std::string*) override { return true; }
  int PortCount() const override { return 1; }
  bool Configure(const std::string& program, const std::vector<int>&,
                 std::vector<std::string>* argv, std::string*) override {
    ++configured;
    *argv = {program, "-c", script_};
    return true;
  }

 private:
  std::string script_;
};

TEST(PeerStartTest, MissingAndFailingDaemonsAreToldApart) {
  ScriptedPeer missing("quarry-no-such-daemon", "");
  EXPECT_EQ(missing.Start(), PeerState::kMissing);
  EXPECT_NE(missing.reason().find("quarry-no-such-daemon is not installed"), std::string::npos);
  EXPECT_EQ(missing.configured, 0);

  // Dying at start-up looks like a lost race for the port: three attempts,
  // then a failure that quotes the daemon's own words.
  ScriptedPeer failing("sh", "echo cannot bind the port >&2; exit 1");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(failing.Start(), PeerState::kFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(failing.configured, 3);
  EXPECT_NE(failing.reason().find("exited during start-up"), std::string::npos)
      << failing.reason();
  EXPECT_NE(failing.reason().find("cannot bind the port"), std::string::npos) << failing.reason();
}

TEST(PeerProcessTest, StopReachesStubbornProcessesAndTheirChildren) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const fs::path pid_file = dir.path() / "child.pid";
  PeerProcess process;
  std::string error;
  // The shell ignores SIGTERM and leaves a child in its group.
  ASSERT_TRUE(process.Start({FindProgram("sh"), "-c",
                             "trap '' TERM; sleep 60 & echo $! > " + pid_file.string() + "; wait"},
                            dir.path() / "out.log", &error))
      << error;
  ASSERT_TRUE(WaitForFileText(pid_file, "\n", milliseconds(5000)));
  const pid_t child = std::atoi(ReadTextFile(pid_file).c_str());
  ASSERT_GT(child, 0);
  EXPECT_TRUE(process.Running());

  const auto start = std::chrono::steady_clock::now();
  process.Stop(milliseconds(300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(process.Running());
  // The grandchild went down with the group.
  bool dead = false;
  for (int i = 0; i < 100 && !dead; ++i) {
    dead = ProcessIsDead(child);
    if (!dead) std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_TRUE(dead);
}

TEST(PeerProcessTest, RunProgramReportsFailureAndTimeOut) {
  TempDir dir;
  std::string error;
  const std::string sh = FindProgram("sh");
  EXPECT_TRUE(RunProgram({sh, "-c", "echo out"}, dir.path() / "o", dir.path() / "e", &error));
  EXPECT_EQ(ReadTextFile(dir.path() / "o"), "out\n");

  EXPECT_FALSE(
      RunProgram({sh, "-c", "echo broken >&2; exit 3"}, {}, dir.path() / "e2", &error));
  EXPECT_NE(error.find("status 3"), std::string::npos) << error;
  EXPECT_NE(error.find("broken"), std::string::npos) << error;

  EXPECT_FALSE(RunProgram({sh, "-c", "sleep 30"}, {}, {}, &error, milliseconds(200)));
  EXPECT_NE(error.find("did not finish"), std::string::npos) << error;

  EXPECT_FALSE(RunProgram({"/nonexistent/program"}, {}, {}, &error));
  EXPECT_TRUE(FindProgram("no-such-program-quarry").empty());
}

}  // namespace
}  // namespace quarry::peers
