// Drawing metafile pictures: one small WMF and one small EMF (the samples of
// the tests, made by LibreOffice) converted by the external converters, and
// an article with the WMF loaded into a rich-text control until its drawing
// is shown. Wall-clock time: the work is done by child processes.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QThread>

#include "richtext/Metafile.h"
#include "richtext/RichEditCtrl.h"

namespace {

QByteArray sample(const char* name) {
    QFile f(QStringLiteral(YUNJAN_SOURCE_DIR "/tests/data/metafile/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void convert(benchmark::State& state, const char* file, const QString& type) {
    const QByteArray bytes = sample(file);
    for (auto _ : state) {
        const QImage img = richtext::convertMetafile(bytes, type, QSize(302, 150));
        if (img.isNull()) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(img);
    }
}

void BM_ConvertWmf(benchmark::State& state) {
    convert(state, "halves.wmf", QStringLiteral("wmf"));
}
BENCHMARK(BM_ConvertWmf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertEmf(benchmark::State& state) {
    convert(state, "halves.emf", QStringLiteral("emf"));
}
BENCHMARK(BM_ConvertEmf)->Unit(benchmark::kMillisecond)->UseRealTime();

// Load until shown; each round a slightly different metafile, so the
// session's cache never answers.
void BM_LoadArticleWithWmf(benchmark::State& state) {
    const QByteArray wmf = sample("halves.wmf");
    richtext::RichEditCtrl ctrl;
    int round = 0;
    for (auto _ : state) {
        QByteArray bytes = wmf;
        bytes.append(QByteArray::fromHex("030000000000").repeated(1 + round++));
        ctrl.loadFromBytes("{\\rtf1\\ansi {\\pict\\wmetafile8\\picwgoal2268\\pichgoal1134 " +
                           bytes.toHex() + "}\\par}");
        while (richtext::pendingMetafiles(ctrl.document()) > 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
    }
}
BENCHMARK(BM_LoadArticleWithWmf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
