// The results view reads pages the way qry does: over every scheme, behind
// a password asked for over the window, stoppable midway, and failing with
// the same words.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/app_settings.h"
#include "app/app_test_support.h"
#include "app/parse_progress.h"
#include "app/retrieval_prompts.h"
#include "app/view_table_results.h"
#include "framework/credentials_dlg.h"
#include "tools/qry/commands.h"
#include "web/peers/peer_test_support.h"
#include "web/testing/test_http_server.h"

namespace quarry {
namespace {

using quarry::testing::ReceivedRequest;
using quarry::testing::ScriptedResponse;
using quarry::testing::TestHttpServer;
using quarry::testing::WaitFor;

constexpr char kPage[] =
    "<table id=\"prices\"><tr><td>Name</td><td>Price</td></tr>"
    "<tr><td>tea</td><td>3</td></tr></table>";

// A results view inside a frame, so that it has a status bar to show its
// progress in, and a window to ask questions over.
class TableResultsFetchTest : public ::testing::Test {
 protected:
  TableResultsFetchTest() : prompts_(&frame_) {
    view_ = new CViewTableResults();
    view_->Init(nullptr, nullptr, &settings_);
    frame_.setCentralWidget(view_);
    frame_.resize(800, 500);
    frame_.show();
    prompts_.Install();
  }

  // Starts parsing `url`; with `wait`, runs the event loop until it ends.
  bool Parse(const std::string& url, bool wait = true) {
    finished_ = false;
    connection_ = QObject::connect(view_, &CViewTableResults::parseFinished,
                                   [this](bool) { finished_ = true; });
    if (!view_->StartParse(QString::fromStdString(url))) return false;
    return !wait || WaitForEnd();
  }
  bool WaitForEnd() {
    const bool done = WaitFor([this] { return finished_; }, 15000);
    QObject::disconnect(connection_);
    return done;
  }
  QStringList Names() const {
    QStringList names;
    for (const ExtractedTable& table : view_->Tables()) names << QString::fromStdString(table.id);
    return names;
  }

  CAppSettings settings_;
  QMainWindow frame_;
  CRetrievalPrompts prompts_;
  CViewTableResults* view_ = nullptr;  // owned by the frame
  bool finished_ = false;
  QMetaObject::Connection connection_;
};

TEST_F(TableResultsFetchTest, ParsesAPageOverFtp) {
  peers::VsftpdPeer ftp;
  QUARRY_START_PEER(ftp);
  std::ofstream(ftp.root() / "page.html") << kPage;
  ASSERT_TRUE(Parse(ftp.Url("page.html")));
  EXPECT_EQ(Names(), QStringList({"prices"})) << view_->StatusText().toStdString();
}

TEST_F(TableResultsFetchTest, APasswordIsAskedForOverTheWindowOnceAndMayBeDeclined) {
  std::atomic<bool> password_changed{false};
  TestHttpServer server([&](const ReceivedRequest& r) {
    if (!password_changed && r.Header("Authorization") == "Basic YW5uOnMzY3JldA==") {
      return ScriptedResponse::Make(200, kPage);  // ann:s3cret
    }
    return ScriptedResponse::Make(401, "no", {"WWW-Authenticate: Basic realm=\"Staff\""});
  });
  std::vector<std::string> realms;
  bool answer = true;
  prompts_.SetAsker([&](const CredentialsQuestion& question,
                        std::function<void(CRetrievalPrompts::Answer)> done) -> QDialog* {
    realms.push_back(question.realm);
    done(answer ? CRetrievalPrompts::Answer(std::make_pair(QStringLiteral("ann"),
                                                            QStringLiteral("s3cret")))
                : std::nullopt);
    return nullptr;
  });
  ASSERT_TRUE(Parse(server.Url("/staff.html")));
  EXPECT_EQ(Names(), QStringList({"prices"}));
  EXPECT_EQ(realms, std::vector<std::string>({"Staff"}));

  // Parsing the page again does not ask again.
  ASSERT_TRUE(Parse(server.Url("/other.html")));
  EXPECT_EQ(realms.size(), 1u);

  // Credentials the server no longer takes are forgotten; declining the
  // next question fails as the server answers, and the tables stay.
  password_changed = true;
  ASSERT_TRUE(Parse(server.Url("/staff.html")));
  EXPECT_EQ(realms.size(), 1u);
  answer = false;
  ASSERT_TRUE(Parse(server.Url("/staff.html")));
  EXPECT_EQ(realms.size(), 2u);
  EXPECT_EQ(Names(), QStringList({"prices"}));
  EXPECT_TRUE(view_->StatusText().contains("requires user authentication"))
      << view_->StatusText().toStdString();
}

TEST_F(TableResultsFetchTest, StoppingAParseKeepsTheListAndClosesItsQuestion) {
  ASSERT_TRUE(Parse("file://" + quarry::testing::TempDir().File("none.html")));
  TestHttpServer stalled([](const ReceivedRequest&) {
    ScriptedResponse response =
        ScriptedResponse::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<table>");
    response.Then("too late", 20000);
    return response;
  });
  TestHttpServer good([](const ReceivedRequest&) { return ScriptedResponse::Make(200, kPage); });
  ASSERT_TRUE(Parse(good.Url("/")));

  ASSERT_TRUE(Parse(stalled.Url("/"), false));
  ASSERT_NE(view_->Progress(), nullptr);
  EXPECT_TRUE(view_->Progress()->isVisible());
  EXPECT_TRUE(view_->StatusText().startsWith("Reading http://127.0.0.1:"));
  const auto start = std::chrono::steady_clock::now();
  view_->Progress()->StopAction()->trigger();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(view_->StatusText(), "Stopped");
  EXPECT_EQ(Names(), QStringList({"prices"}));
  EXPECT_FALSE(view_->Progress()->isVisible());

  // A password dialog still open when the parse is stopped goes away.
  TestHttpServer guarded([](const ReceivedRequest&) {
    return ScriptedResponse::Make(401, "no", {"WWW-Authenticate: Basic realm=\"x\""});
  });
  QPointer<QDialog> asked;
  prompts_.SetAsker([&](const CredentialsQuestion& question,
                        std::function<void(CRetrievalPrompts::Answer)> done) -> QDialog* {
    auto* dialog = new CCredentialsDlg(QString::fromStdString(question.url), false,
                                       QString::fromStdString(question.realm), &frame_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, [done](int) { done(std::nullopt); });
    dialog->open();
    asked = dialog;
    return dialog;
  });
  ASSERT_TRUE(Parse(guarded.Url("/"), false));
  ASSERT_TRUE(WaitFor([&] { return !asked.isNull(); }));
  view_->StopParse();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(WaitFor([&] { return asked.isNull(); }));
  EXPECT_EQ(view_->StatusText(), "Stopped");
}

TEST(TableResultsCloseTest, ClosingDuringAStalledParseEndsAtOnce) {
  TestHttpServer stalled([](const ReceivedRequest&) {
    ScriptedResponse response =
        ScriptedResponse::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<t");
    for (int i = 0; i < 100; ++i) response.Then("x", 500);  // a trickle
    return response;
  });
  CAppSettings settings;
  auto view = std::make_unique<CViewTableResults>();
  view->Init(nullptr, nullptr, &settings);
  ASSERT_TRUE(view->StartParse(QString::fromStdString(stalled.Url("/"))));
  ASSERT_TRUE(WaitFor([&] { return stalled.Connections() > 0; }));
  quarry::testing::Pump(200);
  const auto start = std::chrono::steady_clock::now();
  view.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(TableResultsFetchTest, FailuresReadTheSameAsInQry) {
  TestHttpServer server([](const ReceivedRequest&) { return ScriptedResponse::Make(404, "x"); });
  int closed_port;
  {
    TestHttpServer gone([](const ReceivedRequest&) { return ScriptedResponse::Make(200, ""); });
    closed_port = gone.port();
  }
  const quarry::testing::TempDir dir;
  for (const std::string& address : {
           server.Url("/missing.html"),
           "http://127.0.0.1:" + std::to_string(closed_port) + "/",
           "file://" + dir.File("none.html"),
           std::string("file://ann:s3cret@localhost/x"),
       }) {
    SCOPED_TRACE(address);
    std::ostringstream out, err;
    EXPECT_EQ(qry::RunQry({"tables", address}, out, err), qry::kExitFailure);
    ASSERT_TRUE(Parse(address));
    EXPECT_EQ("qry: " + view_->StatusText().toStdString() + "\n", err.str());
    EXPECT_EQ(view_->StatusText().indexOf("s3cret"), -1);
  }
}

}  // namespace
}  // namespace quarry
