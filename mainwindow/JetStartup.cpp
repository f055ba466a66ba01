/*
 * Converts a library file in the old Jet format before the program uses it, with the user's
 * consent. A file that is absent or not Jet passes through with true. Otherwise the user is asked;
 * refusing or a failed conversion returns false after a notice saying the program will exit.
 * During conversion a small progress window is pumped from the progress callback. Damaged content
 * interrupts it with a yes/no question on converting only what could be read.
 */
#include "mainwindow/JetStartup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/Prompt.h"
#include "platform/core/ProgramPaths.h"
#include "store/LegacyImport.h"

namespace {

// Paths are shown relative to the current directory; a library in the working folder shows as its
// bare file name.
QString shown(const QString& path) {
    return QDir::current().relativeFilePath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

bool convertJetAtStartup() {
    // Uses the program's configured library file.
    return convertJetAtStartup(platform::programPaths().libraryFile);
}

bool convertJetAtStartup(const QString& dbPath) {
    // true means there is nothing to convert and startup goes on.
    if (!QFileInfo::exists(dbPath) || !store::isJetFile(dbPath)) return true;
    using platform::Answer;
    using platform::Buttons;
    using platform::Icon;
    const QString kept = store::keptOriginalPath(dbPath);
    const QString question =
        QStringLiteral(
            "数据库文件 %1 是 Access（Jet）格式的旧版数据库，本程序需要先把它转换为"
            "自己的格式才能使用。\n\n转换不会改动原文件，原文件将改名保留为 %2。\n\n"
            "现在转换吗？")
            .arg(shown(dbPath), shown(kept));
    if (platform::prompt().messageBox(nullptr, question, QStringLiteral("确认"), Buttons::YesNo,
                                      Icon::Question) != Answer::Yes) {
        platform::prompt().messageBox(
            nullptr,
            QStringLiteral(
                "数据库没有转换，原文件保持不变。本程序不能直接使用 Access 格式的数据库，"
                "程序将退出。"),
            QStringLiteral("提示"), Buttons::Ok, Icon::Information);
        return false;
    }

    // A stack widget: the progress window exists only for this call and goes away when the
    // function returns.
    QWidget box;
    box.setWindowTitle(QStringLiteral("转换数据库"));
    box.setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(&box);
    auto* label = new QLabel(QStringLiteral("正在转换数据库，请稍候……"), &box);
    auto* bar = new QProgressBar(&box);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setMinimumWidth(320);
    layout->addWidget(label);
    layout->addWidget(bar);
    box.setObjectName(QStringLiteral("JetConvertProgress"));
    box.show();
    // Lets the window paint before the conversion takes over the thread.
    QApplication::processEvents();
    // A damaged file: the user sees what could not be read and decides.
    auto acceptLosses = [&](const QString& what) {
        box.hide();
        const QString q = QStringLiteral(
                              "数据库文件 %1 已损坏，以下内容无法读取：\n\n%2\n\n"
                              "要只转换能读取的内容继续吗？原文件不会改动，将改名保留为 %3。")
                              .arg(shown(dbPath), what, shown(kept));
        return platform::prompt().messageBox(nullptr, q, QStringLiteral("确认"), Buttons::YesNo,
                                             Icon::Warning) == Answer::Yes;
    };
    const store::JetConversion r = store::convertJetDatabase(
        dbPath, 0,
        [bar](qint64 done, qint64 total) {
            // Percent of total; a total of 0 shows 100. User input is left out of this event
            // pumping, so clicks do not act while converting.
            bar->setValue(total > 0 ? int(done * 100 / total) : 100);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        acceptLosses);
    box.hide();
    if (!r.ok) {
        platform::prompt().messageBox(
            nullptr,
            QStringLiteral("数据库转换失败：%1\n\n原数据库文件没有改动。程序将退出。")
                .arg(r.message),
            QStringLiteral("提示"), Buttons::Ok, Icon::Error);
        return false;
    }
    return true;
}
