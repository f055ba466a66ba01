// What looking for damage costs on a library of 100,000 articles (titles of
// 8 to 30 Chinese characters, plain bodies of about 2 KB, every 20th article
// an RTF body of about 30 KB), generated once per run in a temporary folder:
//
// - FirstLook: what every start pays (whole pages, the first page, the key,
//   the schema and the page count the header declares);
// - FullCheck: every page's authentication and the engine's quick check of
//   every table, run only when a start fails to read the library;
// - PageAuthentication and QuickCheck: its two halves;
// - RestoreOverDamaged: copying the newest copy beside a damaged library,
//   its full check and the two renames.

#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <random>

#include "bench/support/Library.h"
#include "store/DamagedLibrary.h"
#include "store/Engine.h"
#include "store/EngineDetail.h"
#include "store/Keys.h"

namespace {

constexpr int kArticles = 100000;

const QString kKey = QString::fromLatin1(store::kDatabasePassword);

class BenchLibrary {
  public:
    static BenchLibrary& get() {
        static BenchLibrary lib;
        return lib;
    }
    QString dbPath() const { return dir_.filePath(QStringLiteral("data/YunjanDB.mdb")); }
    QString copyPath() const { return dir_.filePath(QStringLiteral("copy.mdb")); }

  private:
    BenchLibrary() {
        QDir(dir_.path()).mkpath(QStringLiteral("data"));
        store::Connection::createDatabaseFile(dbPath(), kKey);
        store::Connection c;
        c.setConnectionString(store::makeConnectionString(dbPath(), kKey));
        c.open();
        for (const char* t : {"datum", "datum1", "datum2", "datum3"})
            c.createArticleTable(QString::fromLatin1(t));
        std::mt19937 rng(20261213);
        const QStringList cats = benchlib::categories(rng, 40);
        benchlib::fillWorkbook(c, QStringLiteral("datum"), kArticles, cats, rng);
        c.close();
        QFile::copy(dbPath(), copyPath());
    }
    QTemporaryDir dir_;
};

void sizeCounter(benchmark::State& state, const QString& path) {
    state.counters["size_mb"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

void BM_FirstLook(benchmark::State& state) {
    const BenchLibrary& lib = BenchLibrary::get();
    for (auto _ : state)
        if (store::probeLibrary(lib.dbPath(), kKey) != store::LibraryAccess::Opens)
            state.SkipWithError("the library does not open");
    sizeCounter(state, lib.dbPath());
}
BENCHMARK(BM_FirstLook)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullCheck(benchmark::State& state) {
    const BenchLibrary& lib = BenchLibrary::get();
    for (auto _ : state)
        if (store::libraryDamaged(lib.dbPath(), kKey)) state.SkipWithError("found damaged");
    sizeCounter(state, lib.dbPath());
}
BENCHMARK(BM_FullCheck)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One of the two halves of the full check, on its own handle.
void runCheck(benchmark::State& state, bool pages) {
    const BenchLibrary& lib = BenchLibrary::get();
    for (auto _ : state) {
        store::detail::KeyedDb db(lib.dbPath(), kKey, SQLITE_OPEN_READONLY);
        store::detail::registerCollation(db.get());
        if (pages) {
            store::detail::Stmt st(db.get(), QStringLiteral("PRAGMA cipher_integrity_check"));
            if (st.step()) state.SkipWithError("a page fails");
        } else {
            for (const char* t : {"datum", "datum$body"}) {
                store::detail::Stmt st(db.get(),
                                       QStringLiteral("PRAGMA quick_check(\"%1\")").arg(t));
                if (!st.step() || st.value(0).toString() != QLatin1String("ok"))
                    state.SkipWithError("the check fails");
            }
        }
    }
}
void BM_PageAuthentication(benchmark::State& state) {
    runCheck(state, true);
}
BENCHMARK(BM_PageAuthentication)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
void BM_QuickCheck(benchmark::State& state) {
    runCheck(state, false);
}
BENCHMARK(BM_QuickCheck)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RestoreOverDamaged(benchmark::State& state) {
    const BenchLibrary& lib = BenchLibrary::get();
    for (auto _ : state) {
        const QString aside = store::restoreOverDamaged(lib.dbPath(), lib.copyPath(), kKey);
        state.PauseTiming();
        QFile::remove(aside);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RestoreOverDamaged)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
