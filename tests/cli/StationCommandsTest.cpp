// test and results on the simulated board with real databases: the outcomes
// of test, what results finds in what test stored, a database that fails
// under the command, a server that is down, and eight stations at once.

#include "BoardFactory.h"
#include "CliTestSupport.h"
#include "PgCluster.h"
#include "ResultsDb.h"
#include "SampleFile.h"
#include "SimBoard.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using clitest::Lines;
using clitest::ReadAll;
using clitest::RunCli;
using clitest::TempDir;
using namespace mirantos;

namespace {

const std::string kPass =
    R"({"ch0": {"rms_uV": {"max": 10}, "noise_free_bits": {"min": 15}}, "ch1": {"rms_uV": {"min": 0.01, "max": 10}}})";
// The simulated board's noise is about 2.6 uV rms at 10 ksps.
const std::string kFail =
    R"({"ch0": {"rms_uV": {"max": 1.0}, "noise_free_bits": {"min": 15}}, "ch1": {"rms_uV": {"max": 10}}})";

// A test name and version stand for one set of limits: other limits get a version of their own.
std::string LimitsJson(const std::string& limits, int samples = 1000)
{
    const std::string version =
        limits == kPass && samples == 1000
            ? "3"
            : "\"3-" +
                  std::to_string(std::hash<std::string>{}(limits + std::to_string(samples)) %
                                 100000) +
                  "\"";
    return R"({"name": "AFE-7 incoming", "version": )" + version +
           R"(, "settings": {"board": "sim", "sim": {"seed": 7},
      "rate": "10ksps", "filter": "sinc5", "channels": "both", "samples": )" +
           std::to_string(samples) + R"(}, "limits": )" + limits + "}";
}

// Every test has its own data folder: the spool and the unsaved data go there.
class Station : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.Path("xdg")));
    }
    void TearDown() override
    {
        if (old_.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", old_);
    }
    clitest::Result RunTest(const std::string& limits, std::vector<std::string> extra,
                            const std::string& serial = "SN-1", int samples = 1000,
                            const cli::MeasureEnv& env = {})
    {
        std::vector<std::string> args = {"test", "--limits",
                                         dir.Write("limits.json", LimitsJson(limits, samples))};
        if (!serial.empty())
            args.insert(args.end(), {"--serial", serial});
        if (std::find(extra.begin(), extra.end(), "--db") == extra.end())
            args.insert(args.end(), {"--db", db});
        for (std::string& a : extra) {
            if (a.rfind("@", 0) == 0)
                a = a == "@LIMITS" ? dir.Path("limits.json") : dir.Path(a.substr(1));
            args.push_back(a);
        }
        return RunCli(args, env);
    }
    std::vector<results::TRunSummary> Runs(const std::string& url)
    {
        std::string error;
        const auto target = results::ParseDbUrl(url, error);
        const auto opened = results::TResultsDb::Open(*target, error);
        std::vector<results::TRunSummary> runs;
        EXPECT_TRUE(opened && opened->Runs({}, runs, error)) << error;
        return runs;
    }

    TempDir dir;
    std::string db = dir.Path("results.sqlite");

private:
    QByteArray old_;
};

struct Outcome {
    const char* name;
    std::string limits;
    std::vector<std::string> extra; // "@LIMITS" the limits file, "@x" a file x in the folder
    int code;
    std::string text; // on the output stream for a verdict, else on the error stream
    bool serial = true;
    std::function<void(const std::string& folder, const results::TRunSummary&)> check = {};
    int samples = 1000;
};

void PrintTo(const Outcome& c, std::ostream* os)
{
    *os << c.name;
}

class TestOutcome : public Station, public ::testing::WithParamInterface<Outcome> {};

TEST_P(TestOutcome, ExitTableAndStoredRun)
{
    const Outcome& c = GetParam();
    const auto r = RunTest(c.limits, c.extra, c.serial ? "SN-1" : "", c.samples);
    ASSERT_EQ(r.code, c.code) << r.out << r.err;
    const bool verdict = c.code == 0 || c.code == 4;
    EXPECT_NE((verdict ? r.out : r.err).find(c.text), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find(c.code == 0 ? "verdict: PASS" : "verdict: FAIL") != std::string::npos,
              verdict)
        << r.out;
    // A run with a verdict is stored once; anything refused stores nothing.
    const auto runs = Runs(db);
    ASSERT_EQ(runs.size(), verdict ? 1u : 0u);
    if (verdict) {
        EXPECT_EQ(runs[0].serial, "SN-1");
        EXPECT_EQ(runs[0].pass, c.code == 0);
        if (c.check)
            c.check(dir.Path("") + "/", runs[0]);
    }
}

void CheckJUnit(const std::string& folder, const results::TRunSummary&)
{
    const QString xml = QString::fromStdString(ReadAll(folder + "r.xml"));
    EXPECT_TRUE(xml.count("<testcase ") == 3 && xml.count("<failure ") == 1) << xml.toStdString();
}

void CheckKeptData(const std::string& folder, const results::TRunSummary& run)
{
    const QStringList kept = QDir(QString::fromStdString(folder + "kept")).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^SN-1_\d{8}T\d{6}Z\.DTA$)")).match(kept[0]).hasMatch())
        << kept[0].toStdString();
    EXPECT_EQ(run.dataPath, folder + "kept/" + kept[0].toStdString());
    const QByteArray bytes = QByteArray::fromStdString(ReadAll(run.dataPath));
    EXPECT_EQ(run.dataSha256,
              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString());
}

// Beyond the list's counts: captured to a file and read back whole.
void CheckCaptured(const std::string&, const results::TRunSummary& run)
{
    EXPECT_TRUE(run.dataPath.ends_with(".csv")) << run.dataPath;
    TSampleSet samples;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_EQ(ReadSampleFile(run.dataPath, 1, samples, warnings, error), TSampleLoad::Ok) << error;
    EXPECT_TRUE(samples.ch0.size() == 20000u && samples.ch1.size() == 20000u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestOutcome,
    ::testing::Values(
        Outcome{"Pass", kPass, {}, 0, "PASS"}, Outcome{"FailWithMargin", kFail, {}, 4, "-165.1 %"},
        Outcome{"JUnit", kFail, {"--junit", "@r.xml"}, 4, "FAIL", true, CheckJUnit},
        Outcome{"KeepData", kPass, {"--keep-data", "@kept"}, 0, "PASS", true, CheckKeptData},
        Outcome{"Capture", kPass, {"--keep-data", "@kept"}, 0, "PASS", true, CheckCaptured, 20000},
        Outcome{"LimitsRefused", R"({"ch0": {"rms_uV": {"maxx": 1}}})", {}, 1, "limits.ch0.rms_uV"},
        Outcome{"RateGiven", kPass, {"--rate", "1ksps"}, 2, "--rate is set by the limits file"},
        Outcome{"NoSerial", kPass, {}, 2, "--serial", false},
        Outcome{"JUnitOverLimits", kPass, {"--junit", "@LIMITS"}, 2, "never overwritten"},
        Outcome{"SeedOnUsb", kPass, {"--board", "usb", "--seed", "3"}, 2, "--seed applies"},
        Outcome{"PasswordInUrl", kPass, {"--db", "postgresql://qa:secret@db1/noise"}, 2, "--db"}),
    [](const auto& info) { return std::string(info.param.name); });

// What results lists from three runs: SN-A passing twice, SN-B failing once.
struct Query {
    std::vector<std::string> args;
    int code;
    size_t rows; // CSV lines below the header, or JSON array entries
};

class ResultsQuery : public Station, public ::testing::WithParamInterface<Query> {};

TEST_P(ResultsQuery, FindsWhatTestStored)
{
    ASSERT_EQ(RunTest(kPass, {}, "SN-A").code, 0);
    ASSERT_EQ(RunTest(kFail, {}, "SN-B").code, 4);
    ASSERT_EQ(RunTest(kPass, {}, "SN-A").code, 0);
    std::vector<std::string> args = {"results", "--db", db};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const auto r = RunCli(args);
    ASSERT_EQ(r.code, GetParam().code) << r.err;
    if (r.code != 0)
        return;
    const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
    EXPECT_EQ(json ? nlohmann::json::parse(r.out).size() : Lines(r.out).size() - 1, GetParam().rows)
        << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Filters, ResultsQuery,
    ::testing::Values(Query{{}, 0, 3}, Query{{"--json"}, 0, 3},
                      Query{{"--serial", "SN-A", "--csv"}, 0, 2},
                      Query{{"--failed", "--csv"}, 0, 1}, Query{{"--test", "other", "--csv"}, 0, 0},
                      Query{{"--test", "AFE-7 incoming", "--csv"}, 0, 3},
                      Query{{"--since", "2999-01-01", "--csv"}, 0, 0},
                      Query{{"--since", "2000-01-01T00:00:00Z", "--csv"}, 0, 3},
                      // Two channels with an rms limit in every run, one with a bits limit.
                      Query{{"--figure", "rms_uV", "--csv"}, 0, 6},
                      Query{{"--figure", "noise_free_bits", "--csv"}, 0, 3},
                      Query{{"--figure", "rms_uV", "--failed", "--csv"}, 0, 2},
                      Query{{"--csv", "--json"}, 2, 0}, Query{{"--figure", "rms"}, 2, 0},
                      Query{{"--since", "yesterday"}, 2, 0},
                      Query{{"--db", "/nonexistent/r.sqlite"}, 1, 0}));

// Plain SQL on the database at `url`: the first value of the result, 0 without one, -1 on failure.
int Sql(const std::string& url, const QString& sql)
{
    std::string error;
    const auto t = results::ParseDbUrl(url, error);
    const bool pg = t->engine == results::TDbTarget::Engine::Postgres;
    int value = -1;
    {
        auto c = QSqlDatabase::addDatabase(pg ? "QPSQL" : "QSQLITE", "raw");
        c.setDatabaseName(QString::fromStdString(pg ? t->database : t->sqlitePath));
        c.setHostName(QString::fromStdString(t->host));
        c.setPort(t->port);
        c.setUserName(QString::fromStdString(t->user));
        if (c.open()) {
            QSqlQuery q(c);
            if (q.exec(sql))
                value = q.next() ? q.value(0).toInt() : 0;
            if (!pg)
                q.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
    }
    QSqlDatabase::removeDatabase("raw");
    return value;
}

// Root writes through file modes; without CAP_DAC_OVERRIDE it meets them as anyone does.
class AsFileOwner {
public:
    AsFileOwner() { Set(false); }
    ~AsFileOwner() { Set(true); }

private:
    static void Set(bool on)
    {
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        ::syscall(SYS_capget, &head, data);
        const unsigned bit = 1u << CAP_DAC_OVERRIDE;
        data[0].effective =
            on ? (data[0].effective | (data[0].permitted & bit)) : (data[0].effective & ~bit);
        ::syscall(SYS_capset, &head, data);
    }
};

struct Fault {
    const char* name;
    const char* why; // the error's reason beside the file's name
    void (*prepare)(const std::string& db);
    bool readOnly = false;
};

void PrintTo(const Fault& f, std::ostream* os)
{
    *os << f.name;
}

class DatabaseFault : public Station, public ::testing::WithParamInterface<Fault> {};

// The verdict is printed, the exit says the result is lost, the raw data is kept, the file is
// untouched.
TEST_P(DatabaseFault, KeepsVerdictAndRawData)
{
    GetParam().prepare(db);
    const std::string before = ReadAll(db);
    std::optional<AsFileOwner> owner;
    if (GetParam().readOnly) {
        ASSERT_EQ(::chmod(db.c_str(), 0444), 0);
        owner.emplace();
    }
    const auto r = RunTest(kPass, {});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.out.find("verdict: PASS"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(db), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(GetParam().why), std::string::npos) << r.err;
    const std::string marker = "the raw data is kept in ";
    const size_t at = r.err.find(marker);
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string kept = Lines(r.err.substr(at + marker.size())).front();
    EXPECT_EQ(kept.rfind(dir.Path("xdg/mirantos/unsaved/SN-1_"), 0), 0u) << kept;
    EXPECT_GT(ReadAll(kept).size(), 1000u);
    EXPECT_EQ(ReadAll(db), before);
}

void StoreOneRun(const std::string& db)
{
    const TempDir folder;
    const std::string limits = folder.Write("l.json", LimitsJson(kPass));
    const auto r = RunCli({"test", "--limits", limits, "--serial", "SN-0", "--db", db});
    ASSERT_EQ(r.code, 0) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DatabaseFault,
    ::testing::Values(Fault{"Corrupt", "not a results database, or damaged",
                            [](const std::string& db) {
                                std::ofstream(db) << std::string(8192, 'x');
                            }},
                      Fault{"ReadOnly", "read-only", StoreOneRun, true},
                      Fault{"NewerSchema", "newer",
                            [](const std::string& db) {
                                StoreOneRun(db);
                                ASSERT_EQ(Sql(db, "UPDATE schema_version SET version = 99"), 0);
                            }},
                      Fault{"Foreign", "not a MIRANTOS results database",
                            [](const std::string& db) {
                                ASSERT_EQ(Sql(db, "CREATE TABLE people (name TEXT)"), 0);
                            }}),
    [](const auto& info) { return std::string(info.param.name); });

std::unique_ptr<mirantos::testing::TPgCluster> StartServer(const std::string& name,
                                                           std::string& url)
{
    std::string error;
    auto pg = mirantos::testing::TPgCluster::Start(error);
    EXPECT_TRUE(pg) << error;
    if (pg && pg->CreateDatabase(name, error))
        url = pg->Url(name);
    EXPECT_FALSE(url.empty()) << error;
    return pg;
}

TEST_F(Station, ServerStoppedDuringTheRunSpoolsAndSyncSendsOnce)
{
    std::string url;
    const auto pg = StartServer("spool", url);
    ASSERT_FALSE(url.empty());
    // The server goes away while the board is measuring.
    cli::MeasureEnv env;
    bool stopped = false;
    env.onSamples = [&](int received, int) {
        if (!stopped && received >= 500)
            stopped = pg->Stop();
    };
    const auto r = RunTest(kFail, {"--db", url}, "SN-1", 1000, env);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
    ASSERT_TRUE(pg->Restart());
    EXPECT_EQ(Runs(url).size(), 0u);
    // Forwarding once and with the next run is the results library's own test.
    const auto sync = RunCli({"results", "--sync", "--db", url});
    EXPECT_EQ(sync.code, 0) << sync.err;
    const auto runs = Runs(url);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(r.err.find(runs[0].uuid), std::string::npos) << r.err;
    EXPECT_FALSE(runs[0].pass);
}

// Eight stations at once on one database: every run and measurement exactly once.
class ConcurrentStations : public Station, public ::testing::WithParamInterface<bool> {};

TEST_P(ConcurrentStations, StoreEveryRunOnce)
{
    std::string url = db;
    std::unique_ptr<mirantos::testing::TPgCluster> pg;
    if (GetParam())
        pg = StartServer("line", url);
    ASSERT_FALSE(url.empty());
    const std::string limits = dir.Write("limits.json", LimitsJson(kFail));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QString::fromStdString(dir.Path("xdg")));
    std::vector<std::unique_ptr<QProcess>> stations;
    for (int i = 0; i < 8; ++i) {
        auto& p = stations.emplace_back(std::make_unique<QProcess>());
        p->setProcessEnvironment(env);
        p->start(MIRANTOS_CLI_EXE, {"test", "--limits", QString::fromStdString(limits), "--serial",
                                    QString("SN-%1").arg(i), "--db", QString::fromStdString(url)});
    }
    for (auto& p : stations) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 4) << p->readAllStandardError().toStdString();
    }
    std::set<std::string> serials;
    for (const auto& run : Runs(url))
        serials.insert(run.serial);
    EXPECT_EQ(serials.size(), 8u);
    // One station and one test definition, however many add them at the same time.
    for (const auto& [table, rows] : {std::pair{"runs", 8},
                                      {"measurements", 8 * 3},
                                      {"stations", 1},
                                      {"test_definitions", 1},
                                      {"schema_version", 1}})
        EXPECT_EQ(Sql(url, QString("SELECT count(*) FROM %1").arg(table)), rows) << table;
}

INSTANTIATE_TEST_SUITE_P(Engines, ConcurrentStations, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

} // namespace

// ---- A run that ended in a read error, and kept names within one second ----------------

class ReadErrorVerdict : public Station, public ::testing::WithParamInterface<int> {};

// A data set (1000) or a capture (20000) whose board disappears half way:
// judged on what it kept, but stored, printed and reported as failed.
TEST_P(ReadErrorVerdict, StoredAndReportedAsFailed)
{
    cli::MeasureEnv env;
    env.makeDriver = [](cli::BoardKind, uint64_t) -> std::unique_ptr<IFtdiDriver> {
        SimConfig config;
        config.faults.unplugAtSample = 500;
        return MakeSimDriver(config);
    };
    const auto r =
        RunTest(kPass, {"--junit", "@r.xml", "--keep-data", "@kept"}, "SN-1", GetParam(), env);
    EXPECT_EQ(r.code, cli::kExitBoard) << r.err;
    EXPECT_NE(r.out.find("verdict: FAIL (read error: "), std::string::npos) << r.out;
    const auto runs = Runs(db);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].pass);
    // The record says so itself now: outcome FAIL with the read error as its reason.
    const std::string xml = ReadAll(dir.Path("r.xml"));
    EXPECT_NE(xml.find("<error message=\"read error: "), std::string::npos) << xml;
    EXPECT_NE(xml.find(R"(name="outcome_reason" value="read error: )"), std::string::npos) << xml;
}

INSTANTIATE_TEST_SUITE_P(Runs, ReadErrorVerdict, ::testing::Values(1000, 20000));

// Two runs of a serial within one second both stay; nothing is replaced.
TEST_F(Station, KeptNamesNeverCollideWithinASecond)
{
    const QDir kept(QString::fromStdString(dir.Path("kept")));
    ASSERT_TRUE(kept.mkpath("."));
    // Every second the run may start in is taken already, twice.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int s = -2; s <= 120; ++s)
        for (const char* suffix : {"", "-2"})
            dir.Write("kept/SN-1_" + now.addSecs(s).toString("yyyyMMddTHHmmss").toStdString() +
                          "Z" + suffix + ".DTA",
                      "old");
    ASSERT_EQ(RunTest(kPass, {"--keep-data", "@kept"}).code, 0);
    const auto runs = Runs(db);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(QRegularExpression(R"(/SN-1_\d{8}T\d{6}Z-3\.DTA$)")
                    .match(QString::fromStdString(runs[0].dataPath))
                    .hasMatch())
        << runs[0].dataPath;
    int old = 0;
    for (const QString& f : kept.entryList(QDir::Files | QDir::Hidden))
        old += ReadAll(kept.filePath(f).toStdString()) == "old" ? 1 : 0;
    EXPECT_EQ(old, 2 * 123);
    EXPECT_EQ(kept.entryList(QDir::Files | QDir::Hidden).size(), old + 1);
}

// Whatever --limits names, reading it is bounded work that never waits: each
// is refused with its reason (exit 1) before the board is touched, and
// nothing is stored or kept.
struct HostileLimits {
    const char* name;
    std::function<std::string(const TempDir&)> make; // the path given to --limits
    std::string reason;                              // in "mirantos-cli: <path>: ..."
};

void PrintTo(const HostileLimits& c, std::ostream* os)
{
    *os << c.name;
}

class HostileLimitsFile : public Station, public ::testing::WithParamInterface<HostileLimits> {};

TEST_P(HostileLimitsFile, RefusedWithItsReasonBeforeTheBoard)
{
    const std::string path = GetParam().make(dir);
    const auto r = RunCli({"test", "--limits", path, "--serial", "SN-1", "--db", db, "--keep-data",
                           dir.Path("kept")});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err.rfind("mirantos-cli: " + path + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(GetParam().reason), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(clitest::FileExists(db));
    EXPECT_FALSE(clitest::FileExists(dir.Path("kept")));
}

// A limits file wrapped around `inner` in the place of ch0's limits.
std::string Around(const std::string& inner)
{
    return LimitsJson(R"({"ch0": )" + inner + "}");
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileLimitsFile,
    ::testing::Values(
        HostileLimits{"Oversize",
                      [](const TempDir& d) {
                          return d.Write("big.json", Around(kPass) + std::string(1 << 20, ' '));
                      },
                      "bytes, more than the 1048576 a limits file may have"},
        HostileLimits{
            "DeepNesting",
            [](const TempDir& d) { return d.Write("deep.json", std::string(1000000, '[')); },
            "the limits file: nested more than 16 deep"},
        HostileLimits{"ManyKeys",
                      [](const TempDir& d) {
                          std::string keys;
                          for (int i = 0; i < 60000; ++i)
                              keys += (i ? ", \"k" : "{\"k") + std::to_string(i) + "\": 0";
                          return d.Write("wide.json", Around(keys + "}"));
                      },
                      "limits.ch0: more than 64 keys"},
        HostileLimits{"FifoWithoutWriter",
                      [](const TempDir& d) {
                          const std::string p = d.Path("fifo.json");
                          EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
                          return p;
                      },
                      "not a regular file (a FIFO)"},
        HostileLimits{"Folder", [](const TempDir& d) { return d.Path(""); },
                      "not a regular file (a folder)"},
        HostileLimits{"DevZero", [](const TempDir&) { return std::string("/dev/zero"); },
                      "not a regular file (a device)"},
        HostileLimits{"BandBetweenBins",
                      [](const TempDir& d) {
                          return d.Write(
                              "band.json",
                              LimitsJson(R"({"ch0": {"band_rms_uV": {"band_Hz": [100, 150],
                                               "max": 1}}})"));
                      },
                      "limits.ch0.band_rms_uV.band_Hz: 100 .. 150 Hz holds no frequency bin: at "
                      "10000 sps the spectrum of 1000 samples (segment 128) has one every "
                      "78.125 Hz"}),
    [](const auto& info) { return std::string(info.param.name); });

// The raw data path a failed store names on the error stream, or "" when it names none.
std::string KeptRawData(const std::string& err)
{
    const std::string marker = "the raw data is kept in ";
    const size_t at = err.find(marker);
    return at == std::string::npos ? std::string() : Lines(err.substr(at + marker.size())).front();
}

// A server that refuses the run for good: exit 1 at once with the reason, the
// raw data kept, nothing spooled. A server that is down: the run waits, and
// `results --pending` says for which server, since when and why.
TEST_F(Station, RefusedRunFailsAtOncePendingListsWhatWaits)
{
    std::string url;
    const auto pg = StartServer("refuse", url);
    ASSERT_FALSE(url.empty());
    StoreOneRun(url);
    ASSERT_EQ(Sql(url, "UPDATE schema_version SET version = 99"), 0);
    auto r = RunTest(kPass, {"--db", url});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("newer MIRANTOS"), std::string::npos) << r.err;
    EXPECT_GT(ReadAll(KeptRawData(r.err)).size(), 1000u) << r.err;
    auto pending = RunCli({"results", "--pending", "--json"});
    ASSERT_EQ(pending.code, 0) << pending.err;
    EXPECT_EQ(nlohmann::json::parse(pending.out).size(), 0u);

    ASSERT_EQ(Sql(url, "UPDATE schema_version SET version = 2"), 0);
    ASSERT_TRUE(pg->Stop());
    r = RunTest(kPass, {"--db", url});
    EXPECT_EQ(r.code, 0) << r.err;
    pending = RunCli({"results", "--pending", "--json"});
    ASSERT_EQ(pending.code, 0) << pending.err;
    const auto list = nlohmann::json::parse(pending.out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["server"], url);
    EXPECT_EQ(list[0]["serial"], "SN-1");
    EXPECT_FALSE(list[0]["since_utc"].get<std::string>().empty());
    EXPECT_NE(list[0]["last_error"].get<std::string>().find("cannot connect"), std::string::npos)
        << list[0];
}

struct DiskFault {
    const char* name;
    const char* why;
    // Readies the folder `mount` (a small file system of its own) and gives the database's path.
    std::string (*prepare)(const std::string& mount);
};

void PrintTo(const DiskFault& f, std::ostream* os)
{
    *os << f.name;
}

class SqliteDiskFault : public Station, public ::testing::WithParamInterface<DiskFault> {};

// The cause is named, not "damaged"; the raw data is kept elsewhere.
TEST_P(SqliteDiskFault, NamesTheCause)
{
    const std::string mount = dir.Path("fs");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(mount)));
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    const std::string file = GetParam().prepare(mount);
    std::optional<AsFileOwner> owner(std::in_place);
    const auto r = RunTest(kPass, {"--db", file});
    owner.reset();
    ::umount2(mount.c_str(), MNT_DETACH);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(GetParam().why), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
    EXPECT_GT(ReadAll(KeptRawData(r.err)).size(), 1000u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SqliteDiskFault,
    ::testing::Values(DiskFault{"DiskFull", "disk full",
                                [](const std::string& mount) {
                                    StoreOneRun(mount + "/results.sqlite");
                                    std::ofstream fill(mount + "/fill");
                                    const std::string block(4096, 'x');
                                    while (fill.write(block.data(), 4096) && fill.flush()) {
                                    }
                                    return mount + "/results.sqlite";
                                }},
                      DiskFault{"ReadOnlyFileSystem", "read-only file system",
                                [](const std::string& mount) {
                                    StoreOneRun(mount + "/results.sqlite");
                                    EXPECT_EQ(::mount("tmpfs", mount.c_str(), "tmpfs",
                                                      MS_REMOUNT | MS_RDONLY, "size=256k"),
                                              0);
                                    return mount + "/results.sqlite";
                                }},
                      DiskFault{"ReadOnlyFolder", "permission denied",
                                [](const std::string& mount) {
                                    StoreOneRun(mount + "/results.sqlite");
                                    EXPECT_EQ(::chmod(mount.c_str(), 0555), 0);
                                    return mount + "/results.sqlite";
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A test name and version stand for one set of limits: a changed file under the
// same version is refused with both hashes named, and the database keeps one test.
TEST_F(Station, SameTestVersionWithOtherLimitsIsRefused)
{
    ASSERT_EQ(RunTest(kPass, {}, "SN-A").code, 0);
    const std::string first = LimitsJson(kPass), changed = first + "\n";
    const auto hash = [](const std::string& text) {
        return QCryptographicHash::hash(text.c_str(), QCryptographicHash::Sha256)
            .toHex()
            .left(12)
            .toStdString();
    };
    const auto r = RunCli(
        {"test", "--limits", dir.Write("changed.json", changed), "--serial", "SN-B", "--db", db});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("version \"3\" is stored already with other limits (sha256 " +
                         hash(first) + "...; this run's " + hash(changed) + "...)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Runs(db).size(), 1u);
}

} // namespace
