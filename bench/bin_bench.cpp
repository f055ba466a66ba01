// Speed of the recycle bin on a large workbook: deleting one article (it
// moves into the bin) and clearing a whole workbook into the bin.
//
// One encrypted database with 100,000 articles in `datum` (as store_bench:
// plain bodies of about 2 KB, every 20th an RTF body of about 30 KB) is
// generated per benchmark into a temporary folder.
//
// Targets: deleting one article of 100,000 (the move into the bin, the
// renumbering and the reopened title list) < 10 ms; clearing the workbook
// of 100,000 articles into the bin < 5 s (also with the full-text index).

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <random>

#include "bench/support/Library.h"
#include "store/ArticleStore.h"
#include "store/Articles.h"
#include "store/FullText.h"
#include "store/Maintenance.h"
#include "store/RecycleBin.h"

namespace {

constexpr int kArticles = 100000;

// An article from the middle of the list, as the user deletes it: the move
// into the bin, the renumbering of the workbook and the reopened list.
void BM_DeleteOneIntoBin(benchmark::State& state) {
    benchlib::BenchFolder folder(kArticles);
    store::ArticleStore s;
    s.OpenDb(store::CBXAllItem(store::SortMode::Custom, QStringLiteral("datum")));
    for (auto _ : state)
        store::deleteArticle(s, store::mainArticleAt(s, s.ADOQuery1().recordCount() / 2));
    state.counters["rows"] = s.ADOQuery1().recordCount();
    state.counters["in_bin"] = store::binCount(s.connection());
}
BENCHMARK(BM_DeleteOneIntoBin)->Unit(benchmark::kMillisecond)->Iterations(50);

// "清空当前工作簿" on 100,000 articles.
void BM_ClearWorkbookIntoBin(benchmark::State& state) {
    benchlib::BenchFolder folder(kArticles);
    store::ArticleStore s;
    s.connection().open();
    for (auto _ : state) store::clearWorkbook(s, QStringLiteral("datum"));
    state.counters["in_bin"] = store::binCount(s.connection());
}
BENCHMARK(BM_ClearWorkbookIntoBin)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same with the full-text index built: every article also leaves the
// index (the index is built before the timing).
void BM_ClearWorkbookIntoBinWithIndex(benchmark::State& state) {
    benchlib::BenchFolder folder(kArticles);
    store::ArticleStore s;
    s.connection().open();
    while (!store::buildFullTextStep(s.connection(), 5000).finished) {
    }
    for (auto _ : state) store::clearWorkbook(s, QStringLiteral("datum"));
    state.counters["in_bin"] = store::binCount(s.connection());
}
BENCHMARK(BM_ClearWorkbookIntoBinWithIndex)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// "恢复" of every entry of such a bin: the whole workbook back in its order.
void BM_RestoreClearedWorkbook(benchmark::State& state) {
    benchlib::BenchFolder folder(kArticles);
    store::ArticleStore s;
    s.connection().open();
    for (auto _ : state) {
        state.PauseTiming();
        store::clearWorkbook(s, QStringLiteral("datum"));
        QList<qint64> ids;
        for (const store::BinListing& l : store::binListing(s.connection())) ids << l.id;
        state.ResumeTiming();
        store::Transaction tx(s.connection());
        store::restoreFromBin(s.connection(), ids);
        tx.commit();
    }
    state.counters["rows"] = s.countRows(QStringLiteral("datum"));
}
BENCHMARK(BM_RestoreClearedWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// "清空回收站" after such a clearing: every free page overwritten.
void BM_EmptyBinAfterClear(benchmark::State& state) {
    benchlib::BenchFolder folder(kArticles);
    store::ArticleStore s;
    s.connection().open();
    for (auto _ : state) {
        state.PauseTiming();
        store::clearWorkbook(s, QStringLiteral("datum"));
        state.ResumeTiming();
        store::emptyBin(s.connection());
    }
}
BENCHMARK(BM_EmptyBinAfterClear)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
