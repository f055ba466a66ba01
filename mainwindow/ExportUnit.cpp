/*
 * Runs the export of the whole library. It asks for a folder through the platform prompt and
 * confirms first when that folder already holds entries. It then hands the connection to
 * store::exportLibrary, passing the progress dialog's step callback. The result decides which
 * notice ends the run: an error, a cancellation with the count written so far, or the totals with
 * the path of index.html.
 */
#include "mainwindow/ExportUnit.h"

#include <QDir>

#include "mainwindow/TaskProgress.h"
#include "platform/Prompt.h"
#include "platform/core/TextCodec.h"
#include "store/Export.h"

namespace exportui {

void exportAllArticles(QWidget* owner, const QStringList& workbookNames, store::Connection& c) {
    platform::FileDialogRequest req;
    req.caption = QStringLiteral("选择导出全部文章的文件夹");
    req.directory = QDir::homePath();
    req.folder = true;
    const platform::FileDialogResult chosen = platform::prompt().openFile(owner, req);
    // A cancelled dialog or an empty path ends the export before anything is written.
    if (!chosen.accepted || chosen.path.isEmpty()) return;
    const QString dir = chosen.path;

    // Hidden and system entries count too, so a folder holding only such files still asks; any
    // answer but Ok stops the export here.
    if (!QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) &&
        platform::prompt().messageBox(
            owner,
            QStringLiteral("文件夹 %1 中已经有文件，同名的文件将被替换。继续导出吗？").arg(dir),
            QStringLiteral("确认"), platform::Buttons::OkCancel,
            platform::Icon::Question) != platform::Answer::Ok)
        return;

    TaskProgress progress(owner, QStringLiteral("正在导出文章……"), QStringLiteral("导出全部文章"),
                          QStringLiteral("ExportProgress"));

    store::ExportOptions options;
    options.workbookNames = workbookNames;
    options.encodeText = [](const QString& text) { return platform::encodeTextFile(text); };
    const auto result = store::exportLibrary(c, dir, options, progress.step());
    // The progress dialog closes on success, failure and cancellation alike, before any of the
    // notices below.
    progress.close();

    if (!result) {
        platform::prompt().messageBox(owner, QStringLiteral("导出没有完成：%1").arg(result.error()),
                                      QStringLiteral("提示"), platform::Buttons::Ok,
                                      platform::Icon::Warning);
        return;
    }
    const store::ExportResult& r = result.value();
    // A cancelled export still reports how many articles are already in the folder.
    if (r.cancelled) {
        platform::prompt().information(
            owner, QStringLiteral("导出已取消，已写出 %1 篇文章（没有写目录 index.html）。")
                       .arg(r.articles));
        return;
    }
    platform::prompt().information(
        owner, QStringLiteral("导出完成：%1 个工作簿，%2 个分类，%3 篇文章。\n目录：%4")
                   .arg(r.workbooks.size())
                   .arg(r.categories)
                   .arg(r.articles)
                   .arg(QDir(dir).filePath(QStringLiteral("index.html"))));
}

}  // namespace exportui
