// The cost of keeping earlier versions of articles.
//
// One encrypted library with 100,000 articles in `datum` (as store_bench
// generates it) is written once per run. BM_ModifyToday saves articles as the
// program did before it kept versions (no history tables, no triggers);
// BM_ModifyWithVersions then saves the same articles through store::
// modifyArticle, which keeps each replaced text as a compressed version and
// notes the change time. Both edit 50 articles spread over the list in turn,
// each save changing one character of the body, and run 300 saves.
//
// Target: a save with its version under 20 ms more than without. growth_KB:
// the growth of the library's used pages over the 300 saves; for
// BM_ModifyWithVersions against versions_KB, the compressed bodies of the
// versions kept (raw_KB: the same bodies uncompressed; versions: their number).
//
// BM_TransferMoving/0 and /1: a transfer that moves 100,000 small articles to
// another workbook, without (0) and with (1) the triggers that note creation
// and change times and the carrying of those times to the new keys.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <random>

#include "bench/support/Library.h"
#include "store/ArticleStore.h"
#include "store/Articles.h"
#include "store/EngineDetail.h"
#include "store/Fields.h"
#include "store/Transfer.h"
#include "store/Versions.h"

namespace {

constexpr int kArticles = 100000;
constexpr int kEdited = 50;
constexpr int kSaves = 300;

class BenchDb {
  public:
    static BenchDb& get() {
        static BenchDb db;
        return db;
    }

  private:
    BenchDb() {
        QDir::setCurrent(dir_.path());
        benchlib::createLibrary(kArticles, 20240601, 40);
    }
    QTemporaryDir dir_;
};

qint64 scalar(store::Connection& c, const char* sql) {
    store::detail::Stmt st(c.handle(), QString::fromLatin1(sql));
    return st.step() ? st.int64(0) : 0;
}

qint64 usedBytes(store::Connection& c) {
    return (scalar(c, "PRAGMA page_count") - scalar(c, "PRAGMA freelist_count")) *
           scalar(c, "PRAGMA page_size");
}

struct Save {
    int row = 0;
    QString group;
    QString title;
    bool isFormat = false;
    QByteArray body;
};

// The next save: article `i` of the edited ones with one character changed.
Save nextSave(store::ArticleStore& s, int i) {
    Save v;
    // Offsets that differ by article, so some of the edited ones are RTF.
    v.row = (i % kEdited) * (kArticles / kEdited + 1);
    s.moveMainTo(v.row);
    store::RecordSet& q = s.ADOQuery1();
    v.group = q.asString(store::kFieldGroup);
    v.title = q.asString(store::kFieldTheme);
    v.isFormat = q.asBoolean(store::kFieldIsFormat);
    if (v.isFormat) {
        v.body = q.readBlob(store::kFieldContent);
        const qsizetype at = v.body.lastIndexOf("\\'");
        if (at > 0) v.body[at + 2] = v.body[at + 2] == 'b' ? 'c' : 'b';
    } else {
        QString text = q.asString(store::kFieldContent);
        const QChar c = benchlib::pool().at(i % benchlib::pool().size());
        text[text.size() / 2] = text[text.size() / 2] == c ? benchlib::pool().at(0) : c;
        v.body = text.toUtf8();
    }
    return v;
}

// A save as it was before versions were kept.
void modifyWithoutVersion(store::ArticleStore& s, const Save& v) {
    store::Transaction t(s.connection());
    s.moveMainTo(v.row);
    store::RecordSet& q = s.ADOQuery1();
    q.edit();
    q.setValue(store::kFieldGroup, v.group);
    q.setValue(store::kFieldTheme, v.title);
    q.setValue(store::kFieldIsFormat, v.isFormat);
    if (v.isFormat)
        q.writeBlob(store::kFieldContent, v.body);
    else
        q.setValue(store::kFieldContent, QString::fromUtf8(v.body));
    q.post();
    t.commit();
}

void BM_ModifyToday(benchmark::State& state) {
    BenchDb::get();
    store::ArticleStore s;
    s.OpenDb(store::workbookOpenSql(QStringLiteral("datum")));
    const qint64 before = usedBytes(s.connection());
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Save v = nextSave(s, i++);
        state.ResumeTiming();
        modifyWithoutVersion(s, v);
    }
    state.counters["growth_KB"] = double(usedBytes(s.connection()) - before) / 1024;
}
BENCHMARK(BM_ModifyToday)->Iterations(kSaves)->Unit(benchmark::kMillisecond);

void BM_ModifyWithVersions(benchmark::State& state) {
    BenchDb::get();
    store::ArticleStore s;
    s.connection().open();
    store::installArticleHistory(s.connection());
    s.OpenDb(store::workbookOpenSql(QStringLiteral("datum")));
    const qint64 before = usedBytes(s.connection());
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Save v = nextSave(s, i++);
        state.ResumeTiming();
        store::modifyArticle(s, store::mainArticleAt(s, v.row), v.group, v.title, v.isFormat,
                             v.body);
    }
    const qint64 growth = usedBytes(s.connection()) - before;
    state.counters["growth_KB"] = double(growth) / 1024;
    state.counters["versions_KB"] =
        double(scalar(s.connection(), "SELECT sum(length(body)) FROM \"yunjan$versions\"")) / 1024;
    state.counters["raw_KB"] =
        double(scalar(s.connection(), "SELECT sum(size) FROM \"yunjan$versions\"")) / 1024;
    state.counters["versions"] =
        double(scalar(s.connection(), "SELECT count(*) FROM \"yunjan$versions\""));
}
BENCHMARK(BM_ModifyWithVersions)->Iterations(kSaves)->Unit(benchmark::kMillisecond);

// 100,000 articles with bodies of a few dozen bytes in `datum`, built once.
QString smallLibrary(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("small.mdb"));
    if (QFile::exists(path)) return path;
    const QString key = QString::fromLatin1(store::kDatabasePassword);
    store::Connection::createDatabaseFile(path, key);
    store::Connection c;
    c.setConnectionString(store::makeConnectionString(path, key));
    c.open();
    for (int p = 0; p < 4; ++p) c.createArticleTable(store::workbookTable(p));
    store::Transaction tx(c);
    store::detail::exec(c.handle(),
                        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM "
                                       "n WHERE i<%1) INSERT INTO datum([group],theme,isformat,"
                                       "SeqNo) SELECT '分类'||(i%40),'文章'||i,0,i FROM n;"
                                       "INSERT INTO \"datum$body\"(rid,content) SELECT id,"
                                       "'一段不长的正文，第'||id||'篇。' FROM datum;")
                            .arg(kArticles));
    tx.commit();
    c.close();
    return path;
}

void BM_TransferMoving(benchmark::State& state) {
    static QTemporaryDir dir;
    const QString base = smallLibrary(dir);
    const QString path = dir.filePath(QStringLiteral("copy.mdb"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        QFile::copy(base, path);
        auto s = std::make_unique<store::ArticleStore>();
        s->connection().setConnectionString(
            store::makeConnectionString(path, QString::fromLatin1(store::kDatabasePassword)));
        s->connection().open();
        if (state.range(0)) store::installArticleHistory(s->connection());
        state.ResumeTiming();
        store::transferArticles(*s, QStringLiteral("datum"), QStringLiteral("datum1"), std::nullopt,
                                store::TransferMode::AllDelete);
        state.PauseTiming();
        if (s->countRows(QStringLiteral("datum1")) != kArticles) state.SkipWithError("wrong count");
        s.reset();
        state.ResumeTiming();
    }
    QFile::remove(path);
}
BENCHMARK(BM_TransferMoving)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
