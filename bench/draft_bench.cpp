// The editor's draft write (offscreen): the pane saved as RTF and written
// into the library in one transaction, on the window's thread between two
// key presses. Measured for a small article (about 2 KB of text) and a large
// one (about 1 MB of UTF-8 text, some 350,000 Chinese characters), each with
// the RTF serialisation alone beside it.
//
// Target: the write of a small article stays well under a frame (16 ms); the
// large one is reported (it runs only after 30 s without typing).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <random>

#include "bench/support/Library.h"
#include "editor/Addunit.h"
#include "mainwindow/MainUnit.h"
#include "richtext/RichEditCtrl.h"
#include "store/Drafts.h"
#include "store/Engine.h"
#include "store/Keys.h"

namespace {

// A program folder with a library of 2,000 articles; the working directory.
class Folder {
  public:
    static Folder& get() {
        static Folder f;
        return f;
    }

  private:
    Folder() {
        QDir::setCurrent(dir_.path());
        benchlib::createLibrary(2000, 20260301, 20,
                                {QStringLiteral("datum"), QStringLiteral("datum1"),
                                 QStringLiteral("datum2"), QStringLiteral("datum3")});
    }
    QTemporaryDir dir_;
};

struct Windows {
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TAddForm> editor;
    explicit Windows(int textBytes) {
        Folder::get();
        main = std::make_unique<TMainForm>();
        main->settingsFile = QDir::current().filePath(QStringLiteral("draft_bench.ini"));
        main->show();
        editor = std::make_unique<TAddForm>(main->session(), main->library(), main->editorHost());
        main->AddForm = editor.get();
        main->session().editorMode = session::EditorMode::Add;
        editor->show();
        std::mt19937 rng(7);
        editor->Editor->insertPlainText(benchlib::plainBody(rng, textBytes));
        QApplication::processEvents();
    }
    ~Windows() {
        editor->Editor->setModified(false);
        editor->hide();
        store::dropDraft(main->db().connection());
        main->AddForm = nullptr;
    }
};

void BM_DraftWrite(benchmark::State& state) {
    Windows w(static_cast<int>(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        w.editor->Editor->setModified(true);
        if (!w.editor->writeDraft()) state.SkipWithError("the draft was not written");
    }
    if (auto d = store::loadDraft(w.main->db().connection())) bytes = d->body.size();
    state.counters["rtf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DraftWrite)->Arg(2000)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_DraftRtfOnly(benchmark::State& state) {
    Windows w(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(w.editor->Editor->saveToBytes(false));
}
BENCHMARK(BM_DraftRtfOnly)->Arg(2000)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
