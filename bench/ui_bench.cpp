// Speed of the main window on a large library (offscreen).
//
// One encrypted database is generated once per run into a temporary program
// folder: 100,000 articles in `datum` (titles of 8 to 30 Chinese characters,
// 40 categories, plain bodies of about 2 KB, every 20th article an RTF body
// of about 30 KB) and a few articles in `datum1`.
//
// Targets: the main window created and shown < 1.5 s (with a start-up
// password: the same plus one key derivation); a switch to the large
// workbook < 400 ms; an RTF article shown < 30 ms; a plain article < 10 ms.
//
// "ui_bench --write-db=DIR" only writes DIR/data/YunjanDB.mdb (for looking at
// the program on a large library) and exits; "ui_bench --db=DIR" runs on a
// library written that way instead of generating one, so that the memory
// figures are not inflated by the generator's own allocations.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <random>

#include "bench/support/Library.h"
#include "dialogs/LoginUnit.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/TitleList.h"
#include "platform/core/MemoryTrim.h"
#include "store/ArticleStore.h"
#include "store/Keys.h"
#include "store/Maintenance.h"

namespace {

constexpr int kArticles = 100000;
constexpr int kCategories = 40;

// The generated program folder; the working directory while benchmarks run.
class BenchDb {
  public:
    static BenchDb& get() {
        static BenchDb db(existing(), !existing().isEmpty());
        return db;
    }
    // Writes the database into dir (kept) instead of a temporary folder.
    static void writeTo(const QString& dir) { BenchDb db(dir); }
    // Runs on the library already written into dir.
    static void useExisting(const QString& dir) { existing() = dir; }
    QString settingsPath() const { return path_ + QStringLiteral("/ui_bench.ini"); }

  private:
    static QString& existing() {
        static QString dir;
        return dir;
    }
    explicit BenchDb(const QString& dir, bool reuse = false)
        : path_(dir.isEmpty() ? dir_.path() : dir) {
        QDir().mkpath(path_);
        QDir::setCurrent(path_);
        if (reuse) return;
        QDir().mkpath(QStringLiteral("data"));
        store::Connection::createDatabaseFile(QStringLiteral("data/YunjanDB.mdb"),
                                              QString::fromLatin1(store::kDatabasePassword));
        store::Connection c;
        c.open();
        for (const char* t : {"datum", "datum1", "datum2", "datum3"})
            c.createArticleTable(QString::fromLatin1(t));
        std::mt19937 rng(20240601);
        const QStringList cats = benchlib::categories(rng, kCategories);
        benchlib::fillWorkbook(c, QStringLiteral("datum"), kArticles, cats, rng, 5);
        benchlib::fillWorkbook(c, QStringLiteral("datum1"), 20, cats, rng, 5);
        c.close();
    }

    QTemporaryDir dir_;
    QString path_;
};

std::unique_ptr<TMainForm> openWindow() {
    auto w = std::make_unique<TMainForm>();
    w->settingsFile = BenchDb::get().settingsPath();
    w->show();
    QApplication::processEvents();
    return w;
}

// Opens the main window on the library once per iteration: the time to the
// title list shown.
void measureStartups(benchmark::State& state) {
    for (auto _ : state) {
        auto w = openWindow();
        state.PauseTiming();
        if (w->quitRequested || w->ListBox1->count() != kArticles)
            state.SkipWithError("start-up failed");
        w.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_StartupToShown(benchmark::State& state) {
    BenchDb::get();
    measureStartups(state);
}
BENCHMARK(BM_StartupToShown)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SwitchWorkbook(benchmark::State& state) {
    BenchDb::get();
    auto w = openWindow();
    for (auto _ : state) {
        state.PauseTiming();
        w->cxTabControl1->setCurrentIndex(1);  // the small workbook
        state.ResumeTiming();
        w->cxTabControl1->setCurrentIndex(0);  // back to 100,000 articles
        QApplication::processEvents();
    }
    if (w->ListBox1->count() != kArticles) state.SkipWithError("switch failed");
}
BENCHMARK(BM_SwitchWorkbook)->Unit(benchmark::kMillisecond)->Iterations(10);

// Shows rows in turn (so the body is never the one shown just before).
void showArticles(benchmark::State& state, int first, int step) {
    BenchDb::get();
    auto w = openWindow();
    int k = 0;
    for (auto _ : state) {
        const int row = first + step * (k++ % 50);
        w->ListBox1->selectQuietly(row);
        w->ListBox1Click();
        QApplication::processEvents();
    }
    if (w->quitRequested) state.SkipWithError("show failed");
}

void BM_ShowRtfArticle(benchmark::State& state) {
    showArticles(state, 19, 20 * 99);
}
BENCHMARK(BM_ShowRtfArticle)->Unit(benchmark::kMillisecond);

void BM_ShowPlainArticle(benchmark::State& state) {
    showArticles(state, 0, 2000);
}
BENCHMARK(BM_ShowPlainArticle)->Unit(benchmark::kMillisecond);

// The first RTF article after the window is shown (fonts, shaping and the
// reader's first use), then the next one: a fresh window each iteration, the
// event loop run briefly in between as a user's first click comes later.
void BM_FirstRtfArticle(benchmark::State& state) {
    BenchDb::get();
    static double firstInProcess = -1;
    double next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = openWindow();
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 50);
        state.ResumeTiming();
        QElapsedTimer first;
        first.start();
        w->ListBox1->selectQuietly(19);
        w->ListBox1Click();
        QApplication::processEvents();
        state.PauseTiming();
        // the process's very first one (run this benchmark alone)
        if (firstInProcess < 0) firstInProcess = double(first.nsecsElapsed()) / 1e6;
        QElapsedTimer second;
        second.start();
        w->ListBox1->selectQuietly(39);
        w->ListBox1Click();
        QApplication::processEvents();
        next += double(second.nsecsElapsed()) / 1e6;
        if (w->quitRequested) state.SkipWithError("show failed");
        w.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["next_ms"] = benchmark::Counter(next, benchmark::Counter::kAvgIterations);
    state.counters["first_in_process_ms"] = firstInProcess;
}
BENCHMARK(BM_FirstRtfArticle)->Unit(benchmark::kMillisecond)->Iterations(5);

// The drop of the last title onto the first in the window (custom order):
// the store's shift, the rows and the list item. Each is undone untimed.
void BM_DropInWindow(benchmark::State& state) {
    BenchDb::get();
    auto w = openWindow();
    for (auto _ : state) {
        const int last = w->ListBox1->count() - 1;
        w->ListBox1->selectQuietly(last);
        w->ListBox1DragDrop(last, 0);
        QApplication::processEvents();
        // back, so that the other benchmarks find the same rows
        state.PauseTiming();
        w->ListBox1->selectQuietly(0);
        w->ListBox1DragDrop(0, last);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (w->ListBox1->count() != kArticles || w->quitRequested) state.SkipWithError("drop failed");
}
BENCHMARK(BM_DropInWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

// A line of /proc/self/status in KiB ("VmRSS", "RssAnon", "RssFile").
long statusKiB(const char* field = "VmRSS") {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Resident memory when the window is ready and after 1,500 articles shown one
// after another (every 20th an RTF body), as counters in MiB. Run it alone
// (--benchmark_filter=Memory) and with --db=DIR for figures of the program
// itself.
void BM_MemoryWhileReading(benchmark::State& state) {
    BenchDb::get();
    for (auto _ : state) {
        auto w = openWindow();
        const long ready = statusKiB();
        const long readyAnon = statusKiB("RssAnon");
        long after200 = 0;
        for (int row = 0; row < 1500; ++row) {
            w->ListBox1->selectQuietly(row);
            w->ListBox1Click();
            QApplication::processEvents();
            if (row == 199) after200 = statusKiB();
        }
        const long after = statusKiB();
        const long afterAnon = statusKiB("RssAnon");
        platform::trimMemory();
        const long trimmed = statusKiB();
        state.counters["ready_MiB"] = double(ready) / 1024;
        state.counters["after200_MiB"] = double(after200) / 1024;
        state.counters["after1500_MiB"] = double(after) / 1024;
        // the heap's share (the rest: program, libraries and fonts mapped)
        state.counters["ready_anon_MiB"] = double(readyAnon) / 1024;
        state.counters["after1500_anon_MiB"] = double(afterAnon) / 1024;
        state.counters["after1500_trimmed_MiB"] = double(trimmed) / 1024;
        if (w->quitRequested) state.SkipWithError("show failed");
    }
}
BENCHMARK(BM_MemoryWhileReading)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same start with a start-up password: the library encrypted under a key
// derived from it, the login dialog answered at once. The difference to
// BM_StartupToShown is the one key derivation (and the dialog).
void BM_StartupToShownWithPassword(benchmark::State& state) {
    BenchDb::get();
    const QString db = QDir::current().absoluteFilePath(QStringLiteral("data/YunjanDB.mdb"));
    const QString password = QStringLiteral("口令 bench");
    store::rekeyFile(db, store::fixedKey(), store::keyForPassword(password));
    QTimer answer;
    answer.setInterval(1);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* login = qobject_cast<TLoginForm*>(QApplication::activeModalWidget())) {
            login->Edtpass->setText(password);
            login->BtnOkClick();
        }
    });
    answer.start();
    measureStartups(state);
    answer.stop();
    store::rekeyFile(db, store::keyForFile(db, password), store::fixedKey());
}
BENCHMARK(BM_StartupToShownWithPassword)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--write-db="))) {
            BenchDb::writeTo(QDir(a.mid(11)).absolutePath());
            return 0;
        }
        if (a.startsWith(QLatin1String("--db="))) {
            BenchDb::useExisting(QDir(a.mid(5)).absolutePath());
            // not a benchmark flag: hide it from the benchmark library
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("Noto Serif CJK SC"),
                                                        QStringLiteral("Noto Sans CJK SC")});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
