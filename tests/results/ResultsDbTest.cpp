// The results database on SQLite and on a throwaway PostgreSQL cluster: the
// same cases for both engines, then store-and-forward. The faults of a file and
// stations writing at once are met through mirantos-cli (tests/cli).

#include "ResultsDb.h"
#include "PgCluster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

using namespace mirantos::results;
using mirantos::testing::TPgCluster;
using Engine = TDbTarget::Engine;

namespace {

// One cluster per test program, started when a test first needs it.
TPgCluster* Cluster(std::string& error)
{
    static const std::unique_ptr<TPgCluster> c = TPgCluster::Start(error);
    return c.get();
}

// A fresh empty database of the engine.
std::optional<TDbTarget> FreshTarget(Engine engine, const QTemporaryDir& dir, std::string& error)
{
    static int count = 0;
    const std::string name = "db" + std::to_string(++count);
    if (engine == Engine::Sqlite)
        return ParseDbUrl(dir.filePath(QString::fromStdString(name + ".sqlite")).toStdString(),
                          error);
    TPgCluster* c = Cluster(error);
    if (!c || !c->CreateDatabase(name, error))
        return std::nullopt;
    return ParseDbUrl(c->Url(name), error);
}

// Plain SQL on the same database, beside the library: the first value the last
// statement gives (0 when none), invalid when one fails.
QVariant Sql(const TDbTarget& t, const QStringList& statements)
{
    QVariant value;
    {
        const bool pg = t.engine == Engine::Postgres;
        auto db = QSqlDatabase::addDatabase(pg ? "QPSQL" : "QSQLITE", "raw");
        db.setDatabaseName(QString::fromStdString(pg ? t.database : t.sqlitePath));
        db.setHostName(QString::fromStdString(t.host));
        db.setPort(t.port);
        db.setUserName(QString::fromStdString(t.user));
        bool ok = db.open();
        QSqlQuery q(db);
        for (const QString& sql : statements)
            ok = ok && q.exec(sql);
        if (ok)
            value = q.next() ? q.value(0) : QVariant(0);
    }
    QSqlDatabase::removeDatabase("raw");
    return value;
}

TRunRecord MakeRun(const std::string& uuid, const std::string& serial, const std::string& started,
                   bool pass, const std::string& test = "AFE-7")
{
    TRunRecord r;
    r.uuid = uuid;
    r.serial = serial;
    r.operatorName = "sato";
    r.station = "bench-1";
    r.testName = test;
    r.testVersion = "3";
    r.testContent = "{\"name\": \"" + test + "\"}";
    r.testSha256 = "sha-of-" + test;
    r.startedUtc = started;
    r.endedUtc = started;
    r.settingsJson = "{\"rate\": \"1000\"}";
    r.outcome = pass ? ERunOutcome::Pass : ERunOutcome::Fail;
    r.programVersion = "1.10";
    r.measurements = {{1, "rms_uV", pass ? 0.6 : 0.93, 0.01, 0.8, pass},
                      {0, "rms_uV", 0.123456789012345, std::nullopt, 0.8, true},
                      {0, "noise_free_bits", std::nullopt, 20.5, std::nullopt, false}};
    return r;
}

using TText = std::optional<std::string>;
TRunQuery Query(TText serial, TText test = {}, TText since = {}, bool failed = false)
{
    return {std::move(serial), std::move(test), std::move(since), failed, {}, 0, 0};
}

std::vector<std::string> Uuids(const std::vector<TRunSummary>& runs)
{
    std::vector<std::string> u;
    for (const auto& r : runs)
        u.push_back(r.uuid);
    return u;
}

class ResultsDbTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        std::string error;
        auto t = FreshTarget(GetParam(), dir_, error);
        ASSERT_TRUE(t) << error;
        target_ = *t;
    }
    std::unique_ptr<TResultsDb> Open()
    {
        std::string error;
        auto db = TResultsDb::Open(target_, error);
        EXPECT_TRUE(db) << error;
        return db;
    }

    QTemporaryDir dir_;
    TDbTarget target_;
};

TEST_P(ResultsDbTest, StoresEveryFieldOnceAndReadsItBack)
{
    auto db = Open();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->SchemaVersion(), kSchemaVersion);
    TRunRecord run =
        MakeRun("0b7e4c52-1f0a-4d7e-9a51-7c1e7b2f0001", "SN-1", "2026-12-08T07:30:00.123Z", false);
    run.operatorName.clear(); // absent: stored as NULL
    run.dataPath = "/data/SN-1.DTA";
    run.dataSha256 = "ab12";
    std::string error;
    // Through the spool's outbox, whose reader gives back the whole record.
    ASSERT_TRUE(db->AddUnsent(run, "server-a", error)) << error;
    bool inserted = true;
    ASSERT_TRUE(db->Insert(run, inserted, error)) << error;
    EXPECT_FALSE(inserted);

    std::vector<TRunRecord> back;
    ASSERT_TRUE(db->Unsent("server-a", back, error)) << error;
    ASSERT_EQ(back.size(), 1u);
    const TRunRecord& b = back[0];
    auto strings = [](const TRunRecord& r) {
        return std::vector{r.uuid,        r.serial,       r.operatorName,
                           r.station,     r.testName,     r.testVersion,
                           r.testContent, r.testSha256,   r.startedUtc,
                           r.endedUtc,    r.settingsJson, r.programVersion,
                           r.dataPath,    r.dataSha256,   std::string(OutcomeText(r.outcome))};
    };
    EXPECT_EQ(strings(b), strings(run));
    using TRow = std::tuple<int, std::string, std::optional<double>, std::optional<double>,
                            std::optional<double>, bool>;
    auto rows = [](const TRunRecord& r) {
        std::vector<TRow> f;
        for (const auto& m : r.measurements)
            f.emplace_back(m.channel, m.figure, m.value, m.low, m.high, m.pass);
        return f;
    };
    std::vector<TRow> want = rows(run);
    std::sort(want.begin(), want.end()); // read back by channel and figure
    EXPECT_EQ(rows(b), want);
    EXPECT_TRUE(db->Unsent("server-b", back, error) && back.empty());
    ASSERT_TRUE(db->MarkSent(run.uuid, error)) << error;
    EXPECT_TRUE(db->Unsent("server-a", back, error) && back.empty());

    std::vector<TRunSummary> runs;
    ASSERT_TRUE(db->Runs({}, runs, error)) << error;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].failedLimits == 2 && runs[0].station == "bench-1" &&
                runs[0].dataPath == run.dataPath);
    std::vector<TTrendPoint> trend;
    ASSERT_TRUE(db->Trend({}, "rms_uV", trend, error)) << error;
    EXPECT_EQ(trend.size(), 2u); // measurements stored once, not again by the second Insert
}

TEST_P(ResultsDbTest, FiltersAndTrendInTimeOrder)
{
    auto db = Open();
    ASSERT_TRUE(db);
    std::string error;
    bool inserted = false;
    // Inserted out of time order; "c" is given with an offset (09:00+09:00 is 00:00Z).
    for (const TRunRecord& r :
         {MakeRun("b", "SN-2", "2026-12-02T10:00:00.000Z", false),
          MakeRun("a", "SN-1", "2026-12-01T23:59:59.999Z", true),
          MakeRun("c", "SN-1", "2026-12-02T09:00:00.000+09:00", true, "AFE-9"),
          MakeRun("d", "SN-1", "2026-12-03T00:00:00.000Z", false)}) {
        ASSERT_TRUE(db->Insert(r, inserted, error)) << error;
        ASSERT_TRUE(inserted);
    }
    const struct {
        TRunQuery query;
        std::vector<std::string> want;
    } cases[] = {
        {{}, {"a", "c", "b", "d"}},
        {Query("SN-1"), {"a", "c", "d"}},
        {Query({}, "AFE-7"), {"a", "b", "d"}},
        {Query({}, {}, "2026-12-02"), {"c", "b", "d"}},
        {Query({}, {}, "2026-12-02T10:00:00Z"), {"b", "d"}},
        {Query({}, {}, "2026-12-02T19:00:00.001+09:00"), {"d"}},
        {Query({}, {}, {}, true), {"b", "d"}},
        {Query("SN-1", "AFE-7", "2026-12-01T12:00", true), {"d"}},
        {Query("SN-3"), {}},
    };
    for (const auto& c : cases) {
        std::vector<TRunSummary> runs;
        ASSERT_TRUE(db->Runs(c.query, runs, error)) << error;
        EXPECT_EQ(Uuids(runs), c.want)
            << c.query.serial.value_or("") << " " << c.query.sinceUtc.value_or("");
    }
    std::vector<TRunSummary> runs;
    EXPECT_FALSE(db->Runs(Query({}, {}, "yesterday"), runs, error));
    EXPECT_NE(error.find("yesterday"), std::string::npos);

    // A figure's trend by time, then channel: "uuid channel" for each point.
    auto trend = [&](const TRunQuery& q, const char* figure, std::vector<TTrendPoint>& t) {
        EXPECT_TRUE(db->Trend(q, figure, t, error)) << error;
        std::string order;
        for (const auto& p : t)
            order += p.uuid + std::to_string(p.channel) + " ";
        return order;
    };
    std::vector<TTrendPoint> t;
    EXPECT_EQ(trend(Query({}, "AFE-7"), "rms_uV", t), "a0 a1 b0 b1 d0 d1 ");
    ASSERT_EQ(t.size(), 6u);
    EXPECT_TRUE(t[3].startedUtc == "2026-12-02T10:00:00.000Z" && t[3].value == 0.93 &&
                t[3].low == 0.01 && t[3].high == 0.8 && !t[3].pass && !t[2].low);
    EXPECT_EQ(trend(Query("SN-1"), "noise_free_bits", t), "a0 c0 d0 ");
    EXPECT_TRUE(t.size() == 3 && t[1].startedUtc == "2026-12-02T00:00:00.000Z" && !t[1].value);
    EXPECT_EQ(trend(Query({}, "AFE-7", "2026-12-02T10:00Z", true), "rms_uV", t), "b0 b1 d0 d1 ");
    EXPECT_TRUE(t.size() == 4 && t[2].serial == "SN-1");
}

// A database of an older program is brought up to date with its rows; one of a
// newer program is refused and left as it was.
TEST_P(ResultsDbTest, UpgradesOlderSchemaRefusesNewer)
{
    const bool pg = GetParam() == Engine::Postgres;
    const QString id =
        pg ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY";
    const QString real = pg ? "DOUBLE PRECISION" : "REAL";
    for (int version : {1, kSchemaVersion + 1}) {
        SCOPED_TRACE(version);
        std::string error;
        if (version != 1)
            target_ = *FreshTarget(GetParam(), dir_, error);
        const QStringList ddl{
            "CREATE TABLE schema_version (version INTEGER NOT NULL)",
            "CREATE TABLE stations (id " + id + ", name TEXT NOT NULL UNIQUE)",
            "CREATE TABLE test_definitions (id " + id +
                ", name TEXT NOT NULL, version TEXT NOT NULL, sha256 TEXT NOT NULL "
                "UNIQUE, content TEXT NOT NULL)",
            "CREATE TABLE runs (id " + id +
                ", uuid TEXT NOT NULL UNIQUE, serial TEXT NOT NULL, operator TEXT,"
                " station_id BIGINT NOT NULL, test_id BIGINT NOT NULL, started_utc TEXT"
                " NOT NULL, ended_utc TEXT NOT NULL, settings TEXT NOT NULL, pass "
                "INTEGER NOT NULL, program_version TEXT NOT NULL, data_path TEXT,"
                " data_sha256 TEXT)",
            "CREATE TABLE measurements (run_id BIGINT NOT NULL, channel INTEGER NOT "
            "NULL, figure TEXT NOT NULL, value " +
                real + ", low_limit " + real + ", high_limit " + real + ", pass INTEGER NOT NULL)",
            "CREATE INDEX runs_serial ON runs (serial)",
            "CREATE INDEX runs_test_started ON runs (test_id, started_utc)",
            "CREATE INDEX measurements_run ON measurements (run_id)",
            QString("INSERT INTO schema_version VALUES (%1)").arg(version),
            "INSERT INTO stations (name) VALUES ('old')",
            "INSERT INTO test_definitions (name, version, sha256, content)"
            " VALUES ('AFE-7', '2', 'h', '{}')",
            "INSERT INTO runs (uuid, serial, station_id, test_id, started_utc,"
            " ended_utc, settings, pass, program_version) VALUES ('old-run', 'SN-0',"
            " 1, 1, '2026-11-01T00:00:00.000Z', '2026-11-01T00:01:00.000Z', '{}', 1,"
            " '1.9')",
            "INSERT INTO measurements VALUES (1, 0, 'rms_uV', 0.5, NULL, 0.8, 1)"};
        ASSERT_TRUE(Sql(target_, ddl).isValid());
        auto db = TResultsDb::Open(target_, error);
        EXPECT_EQ(Sql(target_, {"SELECT version FROM schema_version"}).toInt(),
                  version == 1 ? kSchemaVersion : version);
        if (version == 1) {
            ASSERT_TRUE(db) << error;
            EXPECT_EQ(db->SchemaVersion(), kSchemaVersion);
            ASSERT_TRUE(db->AddUnsent(MakeRun("new-run", "SN-1", "2026-12-01", true), "s", error))
                << error;
            std::vector<TTrendPoint> trend;
            ASSERT_TRUE(db->Trend(Query({}, "AFE-7"), "rms_uV", trend, error)) << error;
            ASSERT_EQ(trend.size(), 3u);
            EXPECT_TRUE(trend[0].uuid == "old-run" && trend[0].value == 0.5);
            bool inserted = true;
            ASSERT_TRUE(db->Insert(MakeRun("old-run", "x", "2026-12-01", true), inserted, error));
            EXPECT_FALSE(inserted);
        } else {
            EXPECT_FALSE(db);
            EXPECT_NE(error.find("newer"), std::string::npos) << error;
            EXPECT_NE(error.find(target_.Display()), std::string::npos) << error;
            EXPECT_FALSE(Sql(target_, {"SELECT COUNT(*) FROM outbox"}).isValid());
            EXPECT_EQ(Sql(target_, {"SELECT COUNT(*) FROM runs"}).toInt(), 1);
        }
    }
}

// A database written by version 2 comes up to version 3 with every row: its
// stand-in rows of a read error and of a test definition's error become the
// run's outcome and reason, the board comes from the settings, two hashes of
// one test name and version stay, and from then on such a pair is refused.
TEST_P(ResultsDbTest, UpgradesVersion2InPlace)
{
    const bool pg = GetParam() == Engine::Postgres;
    const QString id =
        pg ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY";
    const QString time = pg ? "TEXT COLLATE \"C\" NOT NULL" : "TEXT NOT NULL";
    QStringList v2{
        "CREATE TABLE schema_version (version INTEGER NOT NULL)",
        "INSERT INTO schema_version VALUES (2)",
        "CREATE TABLE stations (id " + id + ", name TEXT NOT NULL UNIQUE)",
        "CREATE TABLE test_definitions (id " + id +
            ", name TEXT, version TEXT, sha256 TEXT UNIQUE, content TEXT)",
        "CREATE TABLE runs (id " + id +
            ", uuid TEXT NOT NULL UNIQUE, serial TEXT NOT NULL, operator TEXT, station_id BIGINT"
            " NOT NULL REFERENCES stations (id), test_id BIGINT NOT NULL REFERENCES"
            " test_definitions (id), started_utc " +
            time + ", ended_utc " + time +
            ", settings TEXT NOT NULL, pass INTEGER NOT NULL, program_version TEXT NOT NULL,"
            " data_path TEXT, data_sha256 TEXT)",
        "CREATE TABLE measurements (run_id BIGINT NOT NULL REFERENCES runs (id), channel INTEGER"
        " NOT NULL, figure TEXT NOT NULL, value REAL, low_limit REAL, high_limit REAL,"
        " pass INTEGER NOT NULL, test_id BIGINT)",
        "CREATE TABLE outbox (uuid TEXT PRIMARY KEY, server TEXT NOT NULL)",
        "CREATE INDEX measurements_trend ON measurements (test_id, figure, run_id)",
        "INSERT INTO stations (name) VALUES ('bench-1')",
        "INSERT INTO test_definitions (name, version, sha256, content) VALUES"
        " ('AFE-7', '3', 'aaaa1111', '{a}'), ('AFE-7', '3', 'bbbb2222', '{b}')",
        "INSERT INTO outbox VALUES ('r-read', 'postgresql://qa@db1/noise')", // the URL alone
    };
    // Version 2's runs and rows (channel, figure, value, pass), then what version 3 shows.
    const struct {
        const char* uuid;
        int test, pass;
        const char* settings;
        QStringList rows;
        const char *outcome, *reason, *board;
        int kept;
    } runs[] = {
        {"r-pass",
         1,
         1,
         R"({"board":"usb","rate":"1k"})",
         {"0, 'rms_uV', 0.5, 1"},
         "PASS",
         "",
         "usb",
         1},
        {"r-fail",
         2,
         0,
         R"({"board": "sim"})",
         {"0, 'rms_uV', 1.5, 0", "1, 'rms_uV', 0.4, 1"},
         "FAIL",
         "",
         "sim",
         2},
        {"r-read",
         1,
         0,
         R"({"board":"usb"})",
         {"0, 'rms_uV', 0.5, 1", "0, 'read_error', NULL, 0"},
         "FAIL",
         "read error",
         "usb",
         1},
        {"r-def",
         1,
         0,
         R"({"board":"sim"})",
         {"0, 'rms_uV', 0.5, 1", "1, 'lf_0p1_10Hz.pp_uV_median', NULL, 0",
          "1, 'definition_error', NULL, 0"},
         "ERROR",
         "test definition: ch1 lf_0p1_10Hz.pp_uV_median could not be computed",
         "sim",
         2},
        {"r-old", 1, 1, "{}", {}, "PASS", "", "", 0},
    };
    for (size_t i = 0; i < std::size(runs); ++i) {
        v2 << QString("INSERT INTO runs (uuid, serial, station_id, test_id, started_utc, ended_utc,"
                      " settings, pass, program_version) VALUES ('%1', 'SN', 1, %2,"
                      " '2026-11-0%3T08:00:00.123Z', '2026-11-0%3T08:00:00.123Z', '%4', %5, '1')")
                  .arg(runs[i].uuid)
                  .arg(runs[i].test)
                  .arg(i + 1)
                  .arg(runs[i].settings)
                  .arg(runs[i].pass);
        for (const QString& row : runs[i].rows)
            v2 << "INSERT INTO measurements (run_id, test_id, channel, figure, value, pass) SELECT"
                  " id, test_id, " +
                      row + " FROM runs WHERE uuid = '" + runs[i].uuid + "'";
    }
    ASSERT_TRUE(Sql(target_, v2).isValid());
    auto db = Open();
    ASSERT_TRUE(db);
    EXPECT_EQ(Sql(target_, {"SELECT version FROM schema_version"}).toInt(), 3);
    std::string error;
    std::vector<TRunSummary> listed;
    ASSERT_TRUE(db->Runs({}, listed, error)) << error;
    ASSERT_EQ(listed.size(), std::size(runs));
    for (size_t i = 0; i < listed.size(); ++i) {
        const TRunSummary& got = listed[i];
        SCOPED_TRACE(runs[i].uuid);
        EXPECT_EQ(got.uuid, runs[i].uuid);
        EXPECT_EQ(got.startedUtc, "2026-11-0" + std::to_string(i + 1) + "T08:00:00.123Z");
        EXPECT_EQ(OutcomeText(got.outcome), std::string(runs[i].outcome));
        EXPECT_EQ(got.pass, std::string(runs[i].outcome) == "PASS");
        EXPECT_EQ(got.outcomeReason + "|" + got.boardKind + "|" + got.receivedUtc,
                  std::string(runs[i].reason) + "|" + runs[i].board + "|");
        EXPECT_EQ(Sql(target_, {"SELECT COUNT(*) FROM measurements m JOIN runs r ON r.id ="
                                " m.run_id WHERE r.uuid = '" +
                                QString(runs[i].uuid) + "'"})
                      .toInt(),
                  runs[i].kept);
    }
    if (pg) {
        EXPECT_EQ(Sql(target_, {"SELECT data_type FROM information_schema.columns WHERE"
                                " table_name = 'runs' AND column_name = 'ended_utc'"})
                      .toString(),
                  "timestamp with time zone");
    }
    // A measurement of no run is refused (in SQLite on a connection that asks, as ours do).
    const QString orphan = "INSERT INTO measurements (run_id, test_id, channel, figure, pass)"
                           " VALUES (999, 1, 0, 'rms_uV', 1)";
    EXPECT_FALSE(Sql(target_, {pg ? "SELECT 1" : "PRAGMA foreign_keys = ON", orphan}).isValid());

    // The run version 2 spooled still sends, as the upgrade told it.
    TRunRecord spooled;
    ASSERT_TRUE(db->SpooledRun("r-read", spooled, error)) << error;
    auto server = TResultsDb::Open(*FreshTarget(GetParam(), dir_, error), error);
    bool inserted = false;
    ASSERT_TRUE(server && server->Insert(spooled, inserted, error) && inserted) << error;
    ASSERT_TRUE(server->Runs({}, listed, error) && listed.size() == 1) << error;
    EXPECT_TRUE(listed[0].outcomeReason == "read error" && listed[0].failedLimits == 0);

    // New runs: one of the two stored hashes is taken, a third is refused naming both.
    TRunRecord run = MakeRun("r-new", "SN", "2026-12-01T00:00:00.000Z", true);
    run.testSha256 = "bbbb2222";
    ASSERT_TRUE(db->Insert(run, inserted, error) && inserted) << error;
    run.uuid = "r-third";
    run.testSha256 = "cccc3333";
    EXPECT_FALSE(db->Insert(run, inserted, error));
    EXPECT_NE(error.find("(sha256 aaaa1111; this run's cccc3333)"), std::string::npos) << error;
    EXPECT_EQ(db->LastFailure(), EFailure::Permanent);
    ASSERT_TRUE(db->Runs(Query("SN", {}, "2026-12-01"), listed, error) && listed.size() == 1);
    EXPECT_FALSE(listed[0].receivedUtc.empty());
}

// Every new field of a run, for every outcome, and of its measurements,
// through Insert and the listing, through the spool, and into the trend.
TEST_P(ResultsDbTest, EveryNewFieldRoundTrips)
{
    auto db = Open();
    ASSERT_TRUE(db);
    const std::pair<ERunOutcome, const char*> outcomes[] = {
        {ERunOutcome::Pass, ""},
        {ERunOutcome::Fail, "read error: the board stopped answering"},
        {ERunOutcome::Error, "test definition: ch0 rms_uV could not be computed"},
        {ERunOutcome::Aborted, "stopped by the operator"}};
    // The record's verdict is its outcome; a listed run also carries the pass column.
    const auto passed = [](const auto& r) {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, TRunSummary>)
            return r.pass;
        else
            return r.outcome == ERunOutcome::Pass;
    };
    const auto fields = [&passed](const auto& r) {
        return std::vector<std::string>{
            OutcomeText(r.outcome), r.outcomeReason, r.partNumber,    r.lot,
            r.dutHardwareId,        r.boardKind,     r.boardIdentity, passed(r) ? "pass" : "not"};
    };
    std::string error;
    for (size_t i = 0; i < std::size(outcomes); ++i) {
        TRunRecord run = MakeRun("rt-" + std::to_string(i), "SN-RT",
                                 "2026-12-0" + std::to_string(i + 1) + "T01:02:03.456Z", i == 0);
        std::tie(run.outcome, run.outcomeReason) = outcomes[i];
        run.partNumber = "PN-1" + std::to_string(i);
        run.lot = "LOT-" + std::to_string(i);
        run.dutHardwareId = "DUT-ÄÖ-" + std::to_string(i);
        run.boardKind = i % 2 ? "sim" : "usb";
        run.boardIdentity = i % 2 ? "" : "FT232H A1B2";
        run.measurements[0].unit = "uV";
        run.measurements[0].bandLowHz = 0.1;
        run.measurements[0].bandHighHz = 10.0 + static_cast<double>(i);
        run.measurements[2].reason = "too few samples for 0.1 Hz";
        TRunRecord back;
        std::vector<TRunSummary> listed;
        ASSERT_TRUE(db->AddUnsent(run, "s", error) && db->SpooledRun(run.uuid, back, error) &&
                    db->Runs(Query("SN-RT", {}, run.startedUtc), listed, error))
            << error;
        EXPECT_EQ(fields(back), fields(run));
        EXPECT_EQ(fields(listed.at(0)), fields(run));
        EXPECT_FALSE(back.receivedUtc.empty() || listed[0].receivedUtc.empty());
        ASSERT_EQ(back.measurements.size(), 3u); // by channel, figure: ch0 bits, ch0 rms, ch1 rms
        EXPECT_EQ(back.measurements[0].reason, "too few samples for 0.1 Hz");
        EXPECT_TRUE(back.measurements[2].unit == "uV" && back.measurements[2].bandLowHz == 0.1 &&
                    back.measurements[2].bandHighHz == 10.0 + static_cast<double>(i));
        EXPECT_TRUE(back.measurements[1].unit.empty() && !back.measurements[1].bandLowHz);
    }
    // The trend carries them too, by either path (one test's ranges, or a serial's runs).
    for (const TRunQuery& q : {Query({}, "AFE-7"), Query("SN-RT")}) {
        std::vector<TTrendPoint> t, bits;
        ASSERT_TRUE(db->Trend(q, "rms_uV", t, error) &&
                    db->Trend(q, "noise_free_bits", bits, error) && t.size() == 8 &&
                    bits.size() == 4)
            << error;
        EXPECT_TRUE(t[7].unit == "uV" && t[7].bandLowHz == 0.1 && t[7].bandHighHz == 13.0 &&
                    t[6].unit.empty() && bits[3].reason == "too few samples for 0.1 Hz");
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ResultsDbTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), [](const auto& info) {
                             return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

// A dashboard listening on mirantos_runs hears of each new run, once committed,
// and of no run stored before.
TEST(ResultsNotify, EachNewRunIsAnnounced)
{
    QTemporaryDir dir;
    std::string error;
    const auto target = FreshTarget(Engine::Postgres, dir, error);
    auto db = target ? TResultsDb::Open(*target, error) : nullptr;
    ASSERT_TRUE(db) << error;
    QStringList heard;
    {
        auto listener = QSqlDatabase::addDatabase("QPSQL", "listener");
        listener.setDatabaseName(QString::fromStdString(target->database));
        listener.setHostName(QString::fromStdString(target->host));
        listener.setPort(target->port);
        listener.setUserName(QString::fromStdString(target->user));
        QObject::connect(listener.driver(), &QSqlDriver::notification,
                         [&](const QString&, QSqlDriver::NotificationSource, const QVariant& v) {
                             heard << v.toString();
                         });
        ASSERT_TRUE(listener.open() && listener.driver()->subscribeToNotification("mirantos_runs"));
        bool inserted = false;
        for (const char* uuid : {"n-1", "n-1", "n-2"})
            ASSERT_TRUE(db->Insert(MakeRun(uuid, "SN", "2026-12-01", true), inserted, error));
        for (QDeadlineTimer deadline(20000); !heard.contains("n-2") && !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    QSqlDatabase::removeDatabase("listener");
    EXPECT_EQ(heard, (QStringList{"n-1", "n-2"}));
}

// The server stops: runs wait in the spool, then reach it once, oldest first.
TEST(ResultsStoreAndForward, SpoolsWhileTheServerIsDownAndForwardsOnce)
{
    QTemporaryDir dir;
    std::string error;
    TPgCluster* cluster = Cluster(error);
    ASSERT_TRUE(cluster) << error;
    ASSERT_TRUE(cluster->CreateDatabase("forward", error)) << error;
    const TDbTarget server = *ParseDbUrl(cluster->Url("forward"), error);
    const std::string spool = dir.filePath("spool/results.sqlite").toStdString();

    using K = TStoreOutcome::Kind;
    // How run `uuid` of `hour` o'clock is stored, and how many spooled runs go with it.
    auto store = [&](const std::string& uuid, int hour) {
        const std::string started = "2026-12-01T0" + std::to_string(hour) + ":00:00Z";
        const TStoreOutcome o = StoreRun(MakeRun(uuid, "SN-1", started, true), server, spool);
        EXPECT_TRUE(o.kind == K::Stored || o.message.find(spool) != std::string::npos) << o.message;
        return std::pair{o.kind, o.forwarded};
    };
    EXPECT_EQ(store("a", 1), std::pair(K::Stored, 0));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(spool)));
    ASSERT_TRUE(cluster->Stop());
    EXPECT_EQ(store("b", 2), std::pair(K::Spooled, 0));
    EXPECT_EQ(store("c", 3), std::pair(K::Spooled, 0));
    int sent = -1;
    EXPECT_FALSE(SyncSpool(server, spool, sent, error));
    EXPECT_EQ(sent, 0);
    ASSERT_TRUE(cluster->Restart());
    EXPECT_EQ(store("d", 4), std::pair(K::Stored, 2)); // with the next run
    ASSERT_TRUE(cluster->Stop());
    EXPECT_EQ(store("e", 5), std::pair(K::Spooled, 0));
    ASSERT_TRUE(cluster->Restart());
    for (int want : {1, 0}) {
        ASSERT_TRUE(SyncSpool(server, spool, sent, error)) << error;
        EXPECT_EQ(sent, want);
    }
    EXPECT_EQ(store("b", 2), std::pair(K::Stored, 0)); // sent again: already there

    auto db = TResultsDb::Open(server, error);
    ASSERT_TRUE(db) << error;
    std::vector<TRunSummary> runs;
    ASSERT_TRUE(db->Runs({}, runs, error)) << error;
    EXPECT_EQ(Uuids(runs), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    std::vector<TTrendPoint> trend;
    ASSERT_TRUE(db->Trend({}, "rms_uV", trend, error)) << error;
    EXPECT_EQ(trend.size(), 10u);
}

TEST(ResultsDbUrl, ParsesTargetsAndRefusesPasswords)
{
    qputenv("XDG_DATA_HOME", "/xdg");
    // Engine, file|host|port|user|database, and how the target is shown.
    const std::pair<const char*, const char*> cases[] = {
        {"", "S /xdg/mirantos/results.sqlite||0|| = /xdg/mirantos/results.sqlite"},
        {"sqlite:/a/b.db", "S /a/b.db||0|| = /a/b.db"},
        {"sqlite:///a/b.db", "S /a/b.db||0|| = /a/b.db"},
        {"rel/x.sqlite", "S rel/x.sqlite||0|| = rel/x.sqlite"},
        {"postgresql://qa@db1/noise", "P |db1|0|qa|noise = postgresql://qa@db1/noise"},
        {"postgres://db1:5433/noise", "P |db1|5433||noise = postgresql://db1:5433/noise"},
        {"postgresql://qa@/noise?host=/run/pg&port=5444",
         "P |/run/pg|5444|qa|noise = postgresql://qa@/noise?host=/run/pg&port=5444"},
        {"postgresql://qa@%2Frun%2Fpg/noise",
         "P |/run/pg|0|qa|noise = postgresql://qa@/noise?host=/run/pg"},
        {"postgresql://[::1]:5432/n", "P |::1|5432||n = postgresql://[::1]:5432/n"},
    };
    for (const auto& [url, want] : cases) {
        std::string error;
        const auto t = ParseDbUrl(url, error);
        ASSERT_TRUE(t) << url << ": " << error;
        EXPECT_EQ((t->engine == Engine::Sqlite ? "S " : "P ") + t->sqlitePath + "|" + t->host +
                      "|" + std::to_string(t->port) + "|" + t->user + "|" + t->database + " = " +
                      t->Display(),
                  want)
            << url;
    }
    for (const char* url :
         {"postgresql://qa:secret@db1/noise", "postgresql://db1/noise?password=secret",
          "postgresql://db1:99999/noise", "postgresql://db1/noise?sslmode=require",
          "mysql://db1/noise", "sqlite:"}) {
        std::string error;
        EXPECT_FALSE(ParseDbUrl(url, error)) << url;
        EXPECT_FALSE(error.empty()) << url;
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

} // namespace
