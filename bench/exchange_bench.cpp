// The library out and other libraries in: exporting 100,000 articles as
// files with their index, and importing a CherryTree .ctb of 10,000 nodes.
//
// The export works on the generated library of store_bench (plain bodies of
// about 2 KB, every 20th an RTF body of about 30 KB: some 350 MB of files,
// removed afterwards). The .ctb has 100 top nodes of 99 children each, rich
// text of about 1 KB with bold and coloured runs, every 10th a code node.
//
// Targets: export of 100,000 articles < 60 s; import of 10,000 nodes < 30 s.

#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "bench/support/Library.h"
#include "platform/core/TextCodec.h"
#include "store/ArticleStore.h"
#include "store/CherryTree.h"
#include "store/Export.h"

namespace {

// The library of 100,000 articles is generated before the timing loop, so only the export is
// measured; a single iteration in real time, since the work is mostly file writing.
void BM_ExportAll(benchmark::State& state) {
    QTemporaryDir dir;
    // createLibrary takes no path, so the temporary folder is made current before it runs and the
    // store opens the library found there.
    QDir::setCurrent(dir.path());
    benchlib::createLibrary(100000, 20240601, 40);
    store::ArticleStore s;
    s.connection().open();
    store::ExportOptions options;
    // Each article's text goes through this hook, so the files are written in the platform's
    // text-file encoding.
    options.encodeText = [](const QString& t) { return platform::encodeTextFile(t); };
    int articles = 0;
    for (auto _ : state) {
        // The export goes to "out" inside the temporary folder, which QTemporaryDir removes with
        // everything in it when it goes out of scope.
        const auto r =
            store::exportLibrary(s.connection(), dir.filePath(QStringLiteral("out")), options);
        if (!r)
            state.SkipWithError(r.error().toStdString().c_str());
        else
            articles = r.value().articles;
    }
    // Stays 0 when the export failed, since the count is only taken from a successful result.
    state.counters["articles"] = articles;
}
BENCHMARK(BM_ExportAll)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Writes a .ctb with CherryTree's node and children tables and returns the path it was given. Ids
// run 1 to 10,000: top 0 takes id 1 with children 2–100, top 1 takes 101 with 102–200, and so on.
QString makeCtb(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // The trailing BEGIN opens one transaction for all 10,000 rows; the COMMIT below closes it.
    sqlite3_exec(db,
                 "CREATE TABLE node (node_id INTEGER UNIQUE, name TEXT, txt TEXT, syntax TEXT, "
                 "tags TEXT, is_ro INTEGER, is_richtxt INTEGER, has_codebox INTEGER, has_table "
                 "INTEGER, has_image INTEGER, level INTEGER, ts_creation INTEGER, ts_lastsave "
                 "INTEGER);"
                 "CREATE TABLE children (node_id INTEGER UNIQUE, father_id INTEGER, sequence "
                 "INTEGER, master_id INTEGER);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    std::mt19937 rng(7);
    sqlite3_stmt* node = nullptr;
    sqlite3_stmt* child = nullptr;
    sqlite3_prepare_v2(db, "insert into node (node_id, name, txt, syntax) values (?, ?, ?, ?)", -1,
                       &node, nullptr);
    // Columns node_id, father_id, sequence and master_id, the last always 0.
    sqlite3_prepare_v2(db, "insert into children values (?, ?, ?, 0)", -1, &child, nullptr);
    int id = 0;
    for (int top = 0; top < 100; ++top) {
        const int father = ++id;
        for (int k = 0; k < 100; ++k) {
            // k == 0 is the top node itself, reusing the father's id; the others take the next id.
            const int me = k == 0 ? father : ++id;
            // Ids 10, 20, …, 10,000 are code nodes: 1,000 of them, with a plain body and syntax
            // "python".
            const bool code = me % 10 == 0;
            QString txt;
            if (code) {
                txt = benchlib::plainBody(rng, 1000);
            } else {
                txt = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><node>");
                // Four paragraphs, each a plain run of 60 characters, a heavy one of 10 and a red
                // one of 20 ending in a newline.
                for (int p = 0; p < 4; ++p)
                    txt +=
                        QStringLiteral(
                            "<rich_text>%1</rich_text><rich_text weight=\"heavy\">%2"
                            "</rich_text><rich_text foreground=\"#c00000\">%3\n"
                            "</rich_text>")
                            .arg(benchlib::randomChinese(rng, 60), benchlib::randomChinese(rng, 10),
                                 benchlib::randomChinese(rng, 20));
                txt += QStringLiteral("</node>");
            }
            const QByteArray name = benchlib::randomChinese(rng, 8).toUtf8(), t = txt.toUtf8();
            sqlite3_bind_int(node, 1, me);
            sqlite3_bind_text(node, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(node, 3, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(node, 4, code ? "python" : "custom-colors", -1, SQLITE_STATIC);
            sqlite3_step(node);
            // Reset lets the same statement insert the next row; the next binds replace these
            // values.
            sqlite3_reset(node);
            sqlite3_bind_int(child, 1, me);
            // A top node has father 0 and its own index as sequence; a child has its top node as
            // father and k (1 to 99) as sequence.
            sqlite3_bind_int(child, 2, k == 0 ? 0 : father);
            sqlite3_bind_int(child, 3, k == 0 ? top : k);
            sqlite3_step(child);
            sqlite3_reset(child);
        }
    }
    sqlite3_finalize(node);
    sqlite3_finalize(child);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

void BM_ImportCherryTree10k(benchmark::State& state) {
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    // An empty library, so the import starts with no articles.
    benchlib::createLibrary(0, 1, 1);
    const QString ctb = makeCtb(dir.filePath(QStringLiteral("big.ctb")));
    store::ArticleStore s;
    s.connection().open();
    int imported = 0;
    for (auto _ : state) {
        // The nodes are imported into the table datum.
        const auto r = store::importCherryTree(s, ctb, QStringLiteral("datum"));
        if (!r)
            state.SkipWithError(r.error().toStdString().c_str());
        else
            imported = r.value().imported;
    }
    state.counters["nodes"] = imported;
}
BENCHMARK(BM_ImportCherryTree10k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

// No QApplication is created; export and import run without one.
BENCHMARK_MAIN();
