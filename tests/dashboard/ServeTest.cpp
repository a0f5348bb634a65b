// mirantos-cli serve as a process, over HTTP, on SQLite and on a throwaway
// PostgreSQL cluster: each endpoint's JSON against the rows the test stored.

#include "PgCluster.h"
#include "ResultsDb.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace mirantos::results;
using mirantos::testing::TPgCluster;

namespace {

TPgCluster* Cluster(std::string& error)
{
    static const std::unique_ptr<TPgCluster> c = TPgCluster::Start(error);
    return c.get();
}

struct Reply {
    int status = 0; // 0: the server closed without an answer
    std::map<std::string, std::string> headers;
    QByteArray body;
    std::string Header(const std::string& name) const
    {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    QJsonObject Json() const { return QJsonDocument::fromJson(body).object(); }
};

// One request as raw bytes, so targets go exactly as written; waits for the whole answer.
Reply Raw(quint16 port, const QByteArray& request)
{
    QTcpSocket s;
    s.connectToHost("127.0.0.1", port);
    Reply r;
    if (!s.waitForConnected(30000))
        return r;
    s.write(request);
    QByteArray data;
    QElapsedTimer t;
    t.start();
    qsizetype headerEnd = -1;
    long long length = -1;
    while (t.elapsed() < 30000) {
        if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
            const QList<QByteArray> lines = data.left(headerEnd).split('\n');
            r.status = lines[0].split(' ').value(1).toInt();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                r.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
                    lines[i].mid(colon + 1).trimmed().toStdString();
            }
            length =
                r.headers.count("content-length") ? std::stoll(r.headers["content-length"]) : 0;
        }
        if (headerEnd >= 0 && data.size() - headerEnd - 4 >= length)
            break;
        if (!s.waitForReadyRead(1000) && s.state() != QAbstractSocket::ConnectedState)
            break;
        data += s.readAll();
    }
    if (headerEnd >= 0)
        r.body = data.mid(headerEnd + 4);
    return r;
}

Reply Get(quint16 port, const QByteArray& target, const QByteArray& extra = {})
{
    return Raw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n");
}

// The server as the operator starts it; the port it got is read from what it prints.
struct Server {
    QProcess p;
    quint16 port = 0;
    std::string err;
    bool Start(const QStringList& args)
    {
        p.setProgram(MIRANTOS_CLI_EXE);
        p.setArguments(QStringList{"serve", "--listen", "127.0.0.1:0"} + args);
        p.start();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(1000);
            p.setReadChannel(QProcess::StandardError);
            err += p.readAllStandardError().toStdString();
            const size_t at = err.find("http://127.0.0.1:");
            if (at != std::string::npos && err.find('\n', at) != std::string::npos) {
                port = static_cast<quint16>(std::stoi(err.substr(at + 17)));
                return true;
            }
        }
        return false;
    }
    ~Server()
    {
        p.terminate();
        p.waitForFinished(30000);
    }
};

std::string Iso(const QDateTime& t)
{
    return t.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz").toStdString() + "Z";
}

TRunRecord MakeRun(const std::string& serial, const std::string& station, double value, bool sim,
                   const QDateTime& started)
{
    TRunRecord r;
    r.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    r.serial = serial;
    r.operatorName = "sato";
    r.station = station;
    r.testName = "AFE-7";
    r.testVersion = "3";
    r.testContent = "{}";
    r.testSha256 = "sha-afe-7-3";
    r.startedUtc = r.endedUtc = Iso(started);
    r.settingsJson = sim ? R"({"board":"sim","rate":"1000"})" : R"({"board":"usb","rate":"1000"})";
    const bool pass = value >= 9.0 && value <= 11.0;
    r.outcome = pass ? mirantos::results::ERunOutcome::Pass : mirantos::results::ERunOutcome::Fail;
    r.boardKind = sim ? "sim" : "usb";
    r.programVersion = "1.10";
    r.measurements = {{0, "rms_uV", value, 9.0, 11.0, pass},
                      {1, "pp_uV", 3.0, std::nullopt, 20.0, true}};
    return r;
}

// The rows of the test: two stations, a rework, a repeat failure, a simulated run
// (left out) and a serial full of markup.
std::vector<TRunRecord> Rows(const QDateTime& start)
{
    const double x[] = {10.0, 10.2, 9.9, 10.1, 10.3, 9.8, 10.0, 10.4, 9.7, 10.1, 10.2, 9.9};
    std::vector<TRunRecord> rows;
    int minute = 0;
    auto at = [&] { return start.addSecs(60 * minute++); };
    for (int i = 0; i < 12; ++i)
        rows.push_back(
            MakeRun("S-" + std::to_string(i), i % 2 ? "bench-2" : "bench-1", x[i], false, at()));
    rows.push_back(MakeRun("S-0", "bench-1", 11.5, false, at()));
    rows.push_back(MakeRun("S-F", "bench-2", 11.3, false, at()));
    rows.push_back(MakeRun("S-F", "bench-2", 10.0, false, at()));
    rows.push_back(MakeRun("SIM-1", "bench-1", 50.0, true, at()));
    rows.push_back(MakeRun("<script>alert(\"x\")</script>'&", "bench-1", 10.1, false, at()));
    return rows;
}

bool Store(const std::string& url, const std::vector<TRunRecord>& rows, std::string& error)
{
    const auto target = ParseDbUrl(url, error);
    auto db = target ? TResultsDb::Open(*target, error) : nullptr;
    bool inserted = false;
    for (const TRunRecord& r : rows)
        if (!db || !db->Insert(r, inserted, error))
            return false;
    return true;
}

// First-pass and final yield worked out from the rows themselves.
std::pair<double, double> Yield(const std::vector<TRunRecord>& rows, const std::string& station)
{
    std::map<std::string, std::pair<bool, bool>> bySerial; // first, last (rows are in time order)
    for (const TRunRecord& r : rows) {
        if (r.settingsJson.find("\"sim\"") != std::string::npos ||
            (!station.empty() && r.station != station))
            continue;
        const bool pass = r.outcome == mirantos::results::ERunOutcome::Pass;
        auto [it, fresh] = bySerial.try_emplace(r.serial, pass, pass);
        it->second.second = pass;
    }
    double first = 0, last = 0;
    for (const auto& [serial, fl] : bySerial) {
        first += fl.first;
        last += fl.second;
    }
    return {first / bySerial.size(), last / bySerial.size()};
}

class ServeTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        std::string error;
        if (std::string(GetParam()) == "postgres") {
            TPgCluster* c = Cluster(error);
            if (!c)
                GTEST_SKIP() << "no PostgreSQL: " << error;
            const std::string name = "dash_" + std::to_string(++databases_);
            ASSERT_TRUE(c->CreateDatabase(name, error)) << error;
            url_ = c->Url(name);
        } else {
            url_ = dir_.filePath("results.sqlite").toStdString();
        }
        // Three hours ago, so every run lies within the from..to of the requests.
        start_ = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600);
        rows_ = Rows(start_);
        ASSERT_TRUE(Store(url_, rows_, error)) << error;
        const QDate today = QDate::currentDate();
        period_ = "from=" + today.addDays(-1).toString(Qt::ISODate).toUtf8() +
                  "&to=" + today.addDays(1).toString(Qt::ISODate).toUtf8();
    }
    QTemporaryDir dir_;
    std::string url_;
    QDateTime start_;
    std::vector<TRunRecord> rows_;
    QByteArray period_;
    static inline int databases_ = 0;
};

TEST_P(ServeTest, EveryEndpointAnswersWithWhatTheRowsHold)
{
    Server s;
    ASSERT_TRUE(s.Start({"--db", QString::fromStdString(url_)})) << s.err;

    const QJsonObject o = Get(s.port, "/api/overview?" + period_).Json();
    const auto [first, last] = Yield(rows_, "");
    EXPECT_EQ(o["runs"].toInt(), 16); // the simulated run left out
    EXPECT_EQ(o["serials"].toInt(), 14);
    EXPECT_DOUBLE_EQ(o["first_pass_yield"].toDouble(), first);
    EXPECT_DOUBLE_EQ(o["final_yield"].toDouble(), last);
    EXPECT_NEAR(first, 13.0 / 14, 1e-12); // S-F failed first
    EXPECT_NEAR(last, 13.0 / 14, 1e-12);  // S-0 failed last
    for (const QJsonValue& st : o["by_station"].toArray()) {
        const auto [f, l] = Yield(rows_, st["station"].toString().toStdString());
        EXPECT_DOUBLE_EQ(st["first_pass_yield"].toDouble(), f)
            << st["station"].toString().toStdString();
        EXPECT_DOUBLE_EQ(st["final_yield"].toDouble(), l);
    }
    EXPECT_EQ(o["by_station"].toArray().size(), 2);
    ASSERT_EQ(o["pareto"].toArray().size(), 1);
    EXPECT_EQ(o["pareto"][0]["figure"].toString(), "rms_uV");
    EXPECT_EQ(o["pareto"][0]["failures"].toInt(), 2);
    int perHour = 0;
    for (const QJsonValue& h : o["per_hour"].toArray())
        perHour += h["runs"].toInt();
    EXPECT_EQ(perHour, 16);

    // The figure: values in time order without the simulated run.
    const QJsonObject f =
        Get(s.port, "/api/figure?test=AFE-7&channel=0&figure=rms_uV&" + period_).Json();
    std::vector<double> x;
    for (const TRunRecord& r : rows_)
        if (r.settingsJson.find("\"sim\"") == std::string::npos)
            x.push_back(*r.measurements[0].value);
    double mean = 0, mr = 0, ss = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        mean += x[i] / x.size();
        mr += i ? std::abs(x[i] - x[i - 1]) / (x.size() - 1) : 0;
    }
    for (double v : x)
        ss += (v - mean) * (v - mean);
    const QJsonObject spc = f["spc"].toObject();
    ASSERT_EQ(f["points"].toArray().size(), static_cast<qsizetype>(x.size()));
    EXPECT_EQ(f["version"].toString(), "3");
    EXPECT_EQ(f["unit"].toString(), "µV");
    EXPECT_NEAR(spc["mean"].toDouble(), mean, 1e-9);
    EXPECT_NEAR(spc["mr_bar"].toDouble(), mr, 1e-9);
    EXPECT_NEAR(spc["sigma_overall"].toDouble(), std::sqrt(ss / (x.size() - 1)), 1e-9);
    EXPECT_NEAR(spc["cpk"]["value"].toDouble(), std::min(11 - mean, mean - 9) / (3 * mr / 1.128),
                1e-9);
    EXPECT_EQ(spc["n"].toInt(), static_cast<int>(x.size()));
    EXPECT_EQ(f["points"][12]["rules"].toArray().size(), 1); // 11.5 lies beyond 3σ

    // A serial full of markup and quotes comes back exactly, as data.
    const QByteArray markup = "<script>alert(\"x\")</script>'&";
    const QJsonObject serial =
        Get(s.port, "/api/serial?serial=" + QUrl::toPercentEncoding(markup)).Json();
    ASSERT_EQ(serial["runs"].toArray().size(), 1);
    EXPECT_EQ(serial["runs"][0]["serial"].toString().toUtf8(), markup);
    EXPECT_NEAR(serial["runs"][0]["figures"][0]["margin"].toDouble(), 11.0 - 10.1,
                1e-9); // the nearer limit
    const QJsonObject sim = Get(s.port, "/api/serial?serial=SIM-1").Json();
    EXPECT_TRUE(sim["runs"][0]["simulated"].toBool());

    const QJsonObject station = Get(s.port, "/api/station?station=bench-2&" + period_).Json();
    EXPECT_EQ(station["list"].toArray().size(), 8);
    EXPECT_DOUBLE_EQ(station["first_pass_yield"].toDouble(), Yield(rows_, "bench-2").first);
    // Every run above was stored hours after it ended (as a spool sends it); one stored
    // as it ends is not late.
    EXPECT_EQ(station["spool"]["late_runs"].toInt(), 8);
    std::string stored;
    ASSERT_TRUE(Store(
        url_, {MakeRun("S-NOW", "bench-2", 10.0, false, QDateTime::currentDateTimeUtc())}, stored))
        << stored;
    // Answers are kept until the server sees a new run: ask until it has.
    QJsonObject again;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000 &&
           (again = Get(s.port, "/api/station?station=bench-2&" + period_).Json())["list"]
                   .toArray()
                   .size() < 9)
        QThread::msleep(100);
    const QJsonObject& seen = again;
    EXPECT_EQ(seen["spool"]["late_runs"].toInt(), 8);
    EXPECT_EQ(seen["list"].toArray().size(), 9);
    for (const QJsonValue& r : seen["list"].toArray())
        EXPECT_EQ(r["late"].toBool(), r["serial"].toString() != "S-NOW");

    // A new run shows in the cheap endpoint the pages poll.
    const double before = Get(s.port, "/api/latest").Json()["id"].toDouble();
    std::string error;
    ASSERT_TRUE(
        Store(url_, {MakeRun("S-NEW", "bench-1", 10.0, false, start_.addSecs(3600))}, error))
        << error;
    QElapsedTimer t;
    t.start();
    QJsonObject latest;
    while (t.elapsed() < 30000 &&
           (latest = Get(s.port, "/api/latest").Json())["id"].toDouble() == before)
        QThread::msleep(100);
    EXPECT_GT(latest["id"].toDouble(), before);
    EXPECT_EQ(latest["uuid"].toString().size(), 36);

    // `results --spc --json` gives the API's object.
    QProcess cli;
    cli.start(MIRANTOS_CLI_EXE, {"results", "--spc", "--json", "--db", QString::fromStdString(url_),
                                 "--test", "AFE-7", "--figure", "rms_uV", "--since",
                                 QString::fromStdString(Iso(start_.addSecs(-60)))});
    ASSERT_TRUE(cli.waitForFinished(60000));
    const QJsonObject fromCli = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    // The page asked before the new run was stored: it is read again, the answer says how new.
    QJsonObject now;
    t.restart();
    while (t.elapsed() < 30000 &&
           (now = Get(s.port, "/api/figure?test=AFE-7&channel=0&figure=rms_uV&" + period_)
                      .Json())["as_of_id"]
                   .toDouble() < latest["id"].toDouble())
        QThread::msleep(100);
    EXPECT_EQ(fromCli["spc"], now["spc"]);
    EXPECT_EQ(fromCli["points"], now["points"]);
}

TEST_P(ServeTest, BadRequestsAreRefusedWithAReasonAndNeverReachTheDatabase)
{
    Server s;
    ASSERT_TRUE(s.Start({"--db", QString::fromStdString(url_)})) << s.err;
    const QByteArray many = "a=1&b=2&c=3&d=4&e=5&f=6&g=7&h=8&i=9&j=10&k=11&l=12&m=13";
    const struct {
        QByteArray target;
        int status;
    } cases[] = {
        {"/", 200},
        {"/figure?test=x", 200},
        {"/static/chart.js", 200},
        {"/api/overview?period=year", 400},
        {"/api/overview?from=2026-13-01&to=2026-12-02", 400},
        {"/api/overview?from=2026-12-05&to=2026-12-01", 400},
        {"/api/overview?from=2020-01-01&to=2026-01-01", 400},
        {"/api/overview?period=7d&from=2026-12-01&to=2026-12-02", 400},
        {"/api/figure?test=AFE-7&figure=rms_uV&channel=99", 400},
        {"/api/figure?test=AFE-7&figure=x'%20OR%201=1--", 400},
        {"/api/figure?figure=rms_uV", 400},
        {"/api/figure?test=x'%3B%20DROP%20TABLE%20runs%3B--&figure=rms_uV", 200},
        {"/api/serial?serial=" + QByteArray(300, 'A'), 400},
        {"/api/serial?serial=%00", 400},
        {"/api/overview?" + many, 400},
        {"/api/overview?period=7d&x=" + QByteArray(3000, 'x'), 400},
        {"/nope", 404},
        {"/api/nothing", 404},
        {"/static/", 404},
        {"/static/../../etc/passwd", 404},
        {"/static/%2e%2e/%2e%2e/etc/passwd", 404},
        {"/..%2f..%2fetc%2fpasswd", 404},
        {"/dashboard/overview.html", 404},
    };
    for (const auto& c : cases) {
        const Reply r = Get(s.port, c.target);
        EXPECT_EQ(r.status, c.status) << c.target.left(80).toStdString();
        EXPECT_NE(r.Header("content-security-policy").find("script-src 'self'"), std::string::npos)
            << c.target.left(80).toStdString();
        if (c.status == 400) {
            EXPECT_FALSE(r.Json()["error"].toString().isEmpty()) << c.target.left(80).toStdString();
        }
    }
    EXPECT_EQ(
        Raw(s.port, "POST /api/overview HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n")
            .status,
        405);
    // A page elsewhere that points its own name at this host is refused (DNS rebinding).
    EXPECT_EQ(Raw(s.port, "GET /api/latest HTTP/1.1\r\nHost: evil.example:8177\r\n\r\n").status,
              400);
    EXPECT_EQ(Raw(s.port, "GET /api/latest HTTP/1.1\r\nHost: [::1]:8177\r\n\r\n").status, 200);
    // Malformed and oversized requests get no page, and the server goes on.
    Raw(s.port, "GARBAGE\r\n\r\n");
    Raw(s.port,
        "GET / HTTP/1.1\r\nHost: localhost\r\nX-Big: " + QByteArray(200000, 'b') + "\r\n\r\n");
    const Reply body =
        Raw(s.port, "POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 10000\r\n\r\n" +
                        QByteArray(10000, 't'));
    EXPECT_NE(body.status, 200);
    EXPECT_EQ(Get(s.port, "/api/overview?" + period_).Json()["runs"].toInt(), 16);
}

INSTANTIATE_TEST_SUITE_P(Engines, ServeTest, ::testing::Values("sqlite", "postgres"));

TEST(Serve, ATokenGuardsEveryPageAndOnlyLoopbackGoesWithout)
{
    QTemporaryDir dir;
    const QString token = dir.filePath("token");
    QFile f(token);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("s3cret-token-0123456789\n");
    f.close();
    Server s;
    ASSERT_TRUE(s.Start({"--db", dir.filePath("none.sqlite"), "--token-file", token})) << s.err;
    const struct {
        QByteArray target, headers;
        int status;
    } cases[] = {
        {"/api/latest", "", 401},
        {"/", "", 401},
        {"/api/latest", "Authorization: Bearer s3cret-token-012345678\r\n", 401},
        {"/api/latest", "Authorization: Bearer s3cret-token-0123456789\r\n", 503}, // no database
        {"/api/latest", "Cookie: mirantos_token=s3cret-token-0123456789\r\n", 503},
        {"/static/login.js", "", 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Get(s.port, c.target, c.headers).status, c.status) << c.target.toStdString();
    const QByteArray form = "token=s3cret-token-0123456789";
    const Reply login = Raw(s.port, "POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                    "application/x-www-form-urlencoded\r\nContent-Length: " +
                                        QByteArray::number(form.size()) + "\r\n\r\n" + form);
    EXPECT_EQ(login.status, 303);
    EXPECT_NE(login.headers.at("set-cookie").find("HttpOnly"), std::string::npos);

    QProcess open;
    open.start(MIRANTOS_CLI_EXE, {"serve", "--listen", "0.0.0.0:0"});
    ASSERT_TRUE(open.waitForFinished(30000));
    EXPECT_EQ(open.exitCode(), 2);
    EXPECT_NE(open.readAllStandardError().indexOf("give --token-file"), -1);
}

// The database missing, of a newer schema, or down: the API says so, the server
// goes on, and answers again once the database is back.
TEST(Serve, ADatabaseThatIsMissingNewerOrDownIsToldAndRecovered)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("later.sqlite").toStdString();
    Server s;
    ASSERT_TRUE(s.Start({"--db", QString::fromStdString(path)})) << s.err;
    EXPECT_NE(s.err.find("no results database"), std::string::npos) << s.err;
    Reply r = Get(s.port, "/api/latest");
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.Json()["state"].toString(), "missing");
    std::string error;
    ASSERT_TRUE(
        Store(path, {MakeRun("A", "b", 10, false, QDateTime::currentDateTimeUtc())}, error));
    const QByteArray before = QCryptographicHash::hash(
        [&] {
            QFile db(QString::fromStdString(path));
            db.open(QIODevice::ReadOnly);
            return db.readAll();
        }(),
        QCryptographicHash::Sha256);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && (r = Get(s.port, "/api/latest")).status != 200)
        QThread::msleep(100);
    EXPECT_EQ(r.status, 200);
    Get(s.port, "/api/overview?period=30d");
    QFile db(QString::fromStdString(path));
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(db.readAll(), QCryptographicHash::Sha256), before);

    // A newer program's database is refused as such.
    const std::string newer = dir.filePath("newer.sqlite").toStdString();
    ASSERT_TRUE(
        Store(newer, {MakeRun("A", "b", 10, false, QDateTime::currentDateTimeUtc())}, error));
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
        raw.setDatabaseName(QString::fromStdString(newer));
        ASSERT_TRUE(raw.open());
        QSqlQuery(raw).exec("UPDATE schema_version SET version = 99");
        raw.close();
    }
    QSqlDatabase::removeDatabase("raw");
    Server n;
    ASSERT_TRUE(n.Start({"--db", QString::fromStdString(newer)})) << n.err;
    r = Get(n.port, "/api/overview");
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.Json()["state"].toString(), "newer_schema");

    // A server that stops and comes back.
    TPgCluster* c = Cluster(error);
    if (!c)
        GTEST_SKIP() << "no PostgreSQL: " << error;
    ASSERT_TRUE(c->CreateDatabase("dash_down", error)) << error;
    ASSERT_TRUE(Store(c->Url("dash_down"),
                      {MakeRun("A", "b", 10, false, QDateTime::currentDateTimeUtc())}, error));
    Server p;
    ASSERT_TRUE(p.Start({"--db", QString::fromStdString(c->Url("dash_down"))})) << p.err;
    EXPECT_EQ(Get(p.port, "/api/latest").status, 200);
    ASSERT_TRUE(c->Stop());
    r = Get(p.port, "/api/latest");
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.Json()["state"].toString(), "down");
    ASSERT_TRUE(c->Restart());
    t.restart();
    while (t.elapsed() < 30000 && (r = Get(p.port, "/api/latest")).status != 200)
        QThread::msleep(100);
    EXPECT_EQ(r.status, 200);
}

} // namespace
