// The library controller on a large workbook: opening it (the title rows are
// read from the list), what the rows cost in memory, and the commands by id
// that keep them without reading the list again (delete) or with it (drop).
//
// One encrypted database with 100,000 articles in `datum` (as store_bench)
// is generated per benchmark into a temporary folder.
//
// Targets: the rows of 100,000 articles take a few MB; deleting one by id
// stays within a few ms as the store's delete does.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include "bench/support/Library.h"
#include "session/Library.h"

namespace {

constexpr int kArticles = 100000;

// Bytes the rows hold (titles and categories stay in the store's loaded rows).
double rowBytes(const std::vector<session::TitleRow>& rows) {
    return double(rows.capacity() * sizeof(session::TitleRow));
}

void BM_OpenWorkbook(benchmark::State& state) {
    benchlib::BenchFolder folder(kArticles);
    store::ArticleStore s;
    session::Library lib(s);
    for (auto _ : state)
        if (!lib.openWorkbook(0)) state.SkipWithError("open failed");
    state.counters["rows"] = double(lib.rows().size());
    state.counters["row_MB"] = rowBytes(lib.rows()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenWorkbook)->Unit(benchmark::kMillisecond)->Iterations(5);

// An article from the middle of the list, by id.
void BM_RemoveById(benchmark::State& state) {
    benchlib::BenchFolder folder(kArticles);
    store::ArticleStore s;
    session::Library lib(s);
    if (!lib.openWorkbook(0)) state.SkipWithError("open failed");
    for (auto _ : state) {
        const qint64 id = lib.rows()[lib.rows().size() / 2].id;
        if (!lib.remove(id)) state.SkipWithError("remove failed");
    }
    state.counters["rows"] = double(lib.rows().size());
}
BENCHMARK(BM_RemoveById)->Unit(benchmark::kMillisecond)->Iterations(50);

// The drop of the last title onto the first.
void BM_ReorderById(benchmark::State& state) {
    benchlib::BenchFolder folder(kArticles);
    store::ArticleStore s;
    session::Library lib(s);
    if (!lib.openWorkbook(0)) state.SkipWithError("open failed");
    for (auto _ : state) {
        const auto r = lib.reorder(lib.rows().back().id, lib.rows().front().id);
        if (!r || !r.value()) state.SkipWithError("drop refused");
    }
}
BENCHMARK(BM_ReorderById)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
