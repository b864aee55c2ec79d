// The one road from an address to a page's bytes: which addresses it takes,
// when it stays off the network, how it is stopped and how long it may
// take, and the reasons it gives.

#include "web/page_fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "web/offline_state.h"
#include "web/retrieval_ui.h"
#include "web/testing/recorders.h"
#include "web/testing/test_http_server.h"
#include "web/testing/web_test_environment.h"
#include "web/web_address.h"
#include "web/web_retrieval.h"
#include "web/web_settings.h"

namespace quarry {
namespace {

using testing::ReceivedRequest;
using testing::ScriptedResponse;
using testing::TestHttpServer;
using Clock = std::chrono::steady_clock;

TEST(WebAddressTest, LocalAddressesAndMaskedPasswords) {
  struct Case {
    const char* address;
    bool local;
    const char* shown;
  };
  for (const Case& c : {
           Case{"file:///tmp/a.html", true, "file:///tmp/a.html"},
           Case{"FILE://localhost/a", true, "FILE://localhost/a"},
           Case{"http://127.0.0.1:8080/x", true, "http://127.0.0.1:8080/x"},
           Case{"ftp://ann:s3cret@localhost/p", true, "ftp://ann:***@localhost/p"},
           Case{"https://[::1]:443/", true, "https://[::1]:443/"},
           Case{"http://127.example.org/", false, "http://127.example.org/"},
           Case{"http://ann:pa:ss@host/a@b", false, "http://ann:***@host/a@b"},
           Case{"http://host/x?mail=a:b@c", false, "http://host/x?mail=a:b@c"},
           Case{"ftp://ann@host/f", false, "ftp://ann@host/f"},
           Case{"file://ann:s3cret@localhost/x\x1b", true, "file://ann:***@localhost/x\\x1b"},
       }) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(IsLocalAddress(c.address), c.local);
    EXPECT_EQ(DisplayAddress(c.address), c.shown);
  }
}

TEST(OneLineReasonTest, JoinsLinesKeepingEveryWord) {
  EXPECT_EQ(OneLineReason("Working Offline\nSwitch Offline Mode Off and Try Again\n"),
            "Working Offline; Switch Offline Mode Off and Try Again");
  // A sentence broken for a message box is joined back with a blank.
  EXPECT_EQ(OneLineReason("Caused By:\r\nThe request could not be completed due\nto a "
                          "conflict\n\n  Error Code: 409  "),
            "Caused By: The request could not be completed due to a conflict; Error Code: 409");
  EXPECT_EQ(OneLineReason("\n \n"), "");
  // A server's text cannot drive the terminal.
  EXPECT_EQ(OneLineReason("550 \x1b]0;owned\x07 no\tfile"), "550 \\x1b]0;owned\\x07 no file");
}

class FetchPageTest : public testing::WebTest {};

TEST_F(FetchPageTest, OnlyTheFourSchemesAreRead) {
  TestHttpServer server([](const ReceivedRequest&) { return ScriptedResponse::Make(200, "<t>"); });
  PageFetch page = FetchPage("  " + server.Url("/p") + " ", PageFetchOptions());
  ASSERT_TRUE(page.ok) << page.reason;
  EXPECT_EQ(page.bytes, "<t>");
  EXPECT_EQ(page.limit, MaxPageSize());
  for (const char* address : {"gopher://host/x", "/tmp/page.html", ""}) {
    page = FetchPage(address, PageFetchOptions());
    EXPECT_FALSE(page.ok);
    EXPECT_EQ(page.reason, kUnsupportedAddressReason) << address;
  }
}

TEST_F(FetchPageTest, OfflineOrWithoutANetworkOnlyThisMachineIsRead) {
  TestHttpServer server([](const ReceivedRequest&) { return ScriptedResponse::Make(200, "x"); });
  std::ofstream(TempPath("p.html")) << "<table>";
  const std::string file = "file://" + TempPath("p.html");

  SetNetworkProbe([] { return NetworkState(); });  // nothing is up
  EXPECT_TRUE(FetchPage(server.Url("/"), PageFetchOptions()).ok);
  EXPECT_EQ(FetchPage("http://192.0.2.1/", PageFetchOptions()).reason, kNoNetworkReason);
  SetNetworkProbe({});

  store().SetDword(kGlobalsKey, kOfflineModeValue, 1);
  EXPECT_EQ(FetchPage(server.Url("/"), PageFetchOptions()).reason, kOfflineReason);
  EXPECT_TRUE(FetchPage(file, PageFetchOptions()).ok);
  EXPECT_EQ(server.Connections(), 1);
}

TEST_F(FetchPageTest, AProxySwitchedOnWithoutAServerFailsNamingTheSetting) {
  TestHttpServer server([](const ReceivedRequest&) { return ScriptedResponse::Make(200, "x"); });
  store().SetDword("Software\\Zandor Tech\\Quarry\\Online", "UseProxy", 1);
  const PageFetch page = FetchPage(server.Url("/"), PageFetchOptions());
  EXPECT_FALSE(page.ok);
  EXPECT_NE(page.reason.find("UseProxy = 1"), std::string::npos) << page.reason;
  EXPECT_NE(page.reason.find("ProxyServer"), std::string::npos) << page.reason;
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(FetchPageTest, TheCancelFlagStopsAStalledDownloadAtOnce) {
  TestHttpServer server([](const ReceivedRequest&) {
    ScriptedResponse response =
        ScriptedResponse::Raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab");
    response.Then("too late", 20000);
    return response;
  });
  std::atomic<bool> cancel{false};
  PageFetchOptions options;
  options.cancel = &cancel;
  std::thread stopper([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  const auto start = Clock::now();
  const PageFetch page = FetchPage(server.Url("/"), options);
  stopper.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(page.ok);
  EXPECT_TRUE(page.cancelled);
  EXPECT_EQ(page.reason, "Stopped");
}

TEST_F(FetchPageTest, ATrickleEndsAtTheWholeTransferLimit) {
  // A byte every 200 ms: never silent long enough to count as stalled.
  TestHttpServer server([](const ReceivedRequest&) {
    ScriptedResponse response =
        ScriptedResponse::Raw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
    for (int i = 0; i < 100; ++i) response.Then("x", 200);
    return response;
  });
  store().SetDword(kQuarrySettingsKey, kTransferTimeLimitValue, 1);
  const auto start = Clock::now();
  const PageFetch page = FetchPage(server.Url("/"), PageFetchOptions());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
  EXPECT_FALSE(page.ok);
  EXPECT_NE(page.reason.find("timed out"), std::string::npos) << page.reason;
}

TEST_F(FetchPageTest, ATrickleBelowTheLowSpeedLimitIsGivenUp) {
  TestHttpServer server([](const ReceivedRequest&) {
    ScriptedResponse response =
        ScriptedResponse::Raw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
    for (int i = 0; i < 100; ++i) response.Then("x", 200);
    return response;
  });
  WebRetrievalRequest request;
  request.url = server.Url("/");
  request.stall_timeout = 1;  // 5 bytes a second is below the default 64
  const auto start = Clock::now();
  ASSERT_TRUE(AllocateBuffer(&request, 2000));
  EXPECT_FALSE(RetrieveData(&request));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
  EXPECT_EQ(request.status_code, kErrorInternetTimeout);
}

TEST_F(FetchPageTest, ThePasswordPromptHearsTheRealmAndNeverSeesAPassword) {
  TestHttpServer server([](const ReceivedRequest& r) {
    if (r.Header("Authorization") == "Basic YW5uOnMzY3JldA==") {  // ann:s3cret
      return ScriptedResponse::Make(200, "<table>");
    }
    return ScriptedResponse::Make(401, "no", {"WWW-Authenticate: Basic realm=\"Staff area\""});
  });
  testing::RecordingUi ui;
  ui.answer_user = "ann";
  ui.answer_password = "s3cret";
  SetRetrievalUi(&ui);
  std::string address = server.Url("/p");
  address.insert(address.find("://") + 3, "ann:wrong@");
  const PageFetch page = FetchPage(address, PageFetchOptions());
  SetRetrievalUi(nullptr);
  ASSERT_TRUE(page.ok) << page.reason;
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.realms[0], "Staff area");
  EXPECT_EQ(ui.asked[0].first.find("wrong"), std::string::npos) << ui.asked[0].first;
}

}  // namespace
}  // namespace quarry
