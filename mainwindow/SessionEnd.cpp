#include "mainwindow/SessionEnd.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSaveFile>
#include <QSessionManager>
#include <QTabBar>
#include <QTimer>

#include "editor/Addunit.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/TitleList.h"
#include "platform/ErrorReport.h"
#include "platform/Prompt.h"
#include "platform/TerminationSignals.h"
#include "richtext/RichEditCtrl.h"
#include "store/Drafts.h"
#include "store/ErrorText.h"
#include "store/Fields.h"

namespace sessionend {

QString recoveryFilePath(TMainForm* main) {
    return QFileInfo(main->db().connection().databasePath())
        .absoluteDir()
        .filePath(QStringLiteral("recovery.rtf"));
}

bool writeRecovery(TMainForm* /*main*/, TAddForm* editor) {
    return editor && editor->writeDraft();
}

void endSession(TMainForm* main, TAddForm* editor) {
    static bool ending = false;
    if (ending) return;
    ending = true;
    const bool unsaved = editor && editor->isVisible() && editor->Editor->modified();
    if (unsaved && !writeRecovery(main, editor)) {
        // The text could not be kept: ending now would throw it away. The
        // program stays open so that the user can still save it.
        ending = false;
        platform::prompt().messageBox(
            editor,
            QStringLiteral("编辑器中有未保存的文章，但无法把它保存到文库中（磁盘可能已满），"
                           "程序没有退出。请先保存这篇文章或把它另存为文件，再退出程序。"),
            QStringLiteral("警告"), platform::Buttons::Ok, platform::Icon::Warning);
        return;
    }
    if (editor) {
        // Its text is safe in the library: it closes without asking.
        editor->Editor->setModified(false);
        editor->hide();
    }
    // As "退出(&X)": writes the settings file and ends the application.
    main->close();
    if (main->endsApplication) QCoreApplication::exit(0);  // also leaves open dialogs
    ending = false;
}

namespace {

// The tab position of a workbook table, -1 when no tab shows it.
int workbookPosition(TMainForm* main, const QString& table) {
    for (int p = 0; p < main->cxTabControl1->count(); ++p) {
        QString t;
        if (main->GetWorkbook(p, &t, nullptr) && t.compare(table, Qt::CaseInsensitive) == 0)
            return p;
    }
    return -1;
}

// Opens the workbook at position with every category; false when that failed.
bool openWorkbook(TMainForm* main, int position) {
    if (main->selectedTab() != position) {
        main->cxTabControl1->setCurrentIndex(position);  // opens it with "全部"
    } else {
        main->CBXgroup->setCurrentIndex(0);
        main->CBXgroupChange();
    }
    return main->selectedTab() == position;
}

QString draftQuestion(TMainForm* main, const store::Draft& d) {
    const QString title = d.title.trimmed().isEmpty() ? QStringLiteral("（无题目）")
                                                      : QStringLiteral("“%1”").arg(d.title);
    const QString when = d.savedAt.toLocalTime().toString(QStringLiteral("yyyy年M月d日 HH:mm:ss"));
    const int position = workbookPosition(main, d.table);
    const QString book =
        position >= 0
            ? QStringLiteral("在工作簿【%1】中").arg(main->cxTabControl1->tabText(position))
            : QString();
    const QString what = d.mode == store::Draft::Mode::Modify ? QStringLiteral("修改的文章")
                                                              : QStringLiteral("新写的文章");
    return QStringLiteral(
               "上次%1%2%3还没有保存，草稿自动保存于 %4。\n\n"
               "是否打开它继续编辑？选“否”将把草稿移到回收站。")
        .arg(book, what, title, when);
}

// An earlier version's text: a plain file beside the library, or the table
// it kept at the end of a session.
void adoptEarlierText(TMainForm* main) {
    store::Connection& conn = main->db().connection();
    const QString path = recoveryFilePath(main);
    try {
        QFile plain(path);
        if (plain.open(QIODevice::ReadOnly)) {
            const QByteArray rtf = plain.readAll();
            plain.close();
            store::adoptRecoveryText(conn, rtf);
            QFile::remove(path);
        }
    } catch (const std::exception&) {
    }
    try {
        store::adoptRecoveryText(conn);
    } catch (const std::exception&) {
    }
}

}  // namespace

bool showArticle(TMainForm* main, const QString& table, qint64 id) {
    const int position = workbookPosition(main, table);
    if (position < 0 || id <= 0 || !openWorkbook(main, position)) return false;
    store::RecordSet& rs = main->db().ADOQuery1();
    int row = -1;
    try {
        int i = 0;
        for (rs.first(); !rs.eof(); rs.next(), ++i) {
            if (rs.value(store::kFieldId).toLongLong() == id) {
                row = i;
                break;
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    if (row < 0 || row >= main->ListBox1->count()) return false;
    main->ListBox1->setCurrentRow(row);
    main->ListBox1->scrollToItem(main->ListBox1->item(row));
    main->ListBox1Click();
    return true;
}

void offerRecovery(TMainForm* main, TAddForm* editor) {
    if (!editor) return;
    store::Connection& conn = main->db().connection();
    adoptEarlierText(main);
    std::optional<store::Draft> draft;
    try {
        draft = store::loadDraft(conn);
    } catch (const std::exception&) {
        return;
    }
    if (!draft) return;
    const platform::Answer a =
        platform::prompt().messageBox(main, draftQuestion(main, *draft), QStringLiteral("确认"),
                                      platform::Buttons::YesNo, platform::Icon::Question);
    if (a != platform::Answer::Yes) {
        try {
            store::moveDraftToBin(conn);
        } catch (const std::exception& e) {
            platform::reportError(main,
                                  QStringLiteral("草稿未能移到回收站，下次启动时将再次询问。"),
                                  store::errorCause(e));
        }
        return;
    }
    session::Session& s = main->session();
    if (draft->mode == store::Draft::Mode::Modify &&
        showArticle(main, draft->table, draft->articleId)) {
        // A modify shows the editor modally, which has to wait for the event
        // loop: the program's start calls this before it runs.
        s.editorMode = session::EditorMode::Modify;
        QPointer<TAddForm> ed(editor);
        QTimer::singleShot(0, editor, [ed, d = *draft] {
            if (ed) ed->showDraft(d);
        });
        return;
    }
    // A new article, or one whose article is gone: it is added, into the
    // workbook it was written for.
    const int position = workbookPosition(main, draft->table);
    if (position >= 0) openWorkbook(main, position);
    s.editorMode = session::EditorMode::Add;
    editor->showDraft(*draft);
}

Guard::Guard(TMainForm* main, TAddForm* editor, QObject* parent)
    : QObject(parent), main_(main), editor_(editor) {
    auto* signals_ = new platform::TerminationSignals(this);
    connect(signals_, &platform::TerminationSignals::terminationRequested, this,
            [this] { endSession(main_, editor_); });
    // The program ends from its menu while the editor is open without
    // blocking (an import): nobody is asked, the draft keeps its text.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { writeRecovery(main_, editor_); });
#ifndef QT_NO_SESSIONMANAGER
    // The desktop ends the session: keep everything now, leave right after.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& m) {
        m.setRestartHint(QSessionManager::RestartNever);
        QMetaObject::invokeMethod(
            this, [this] { endSession(main_, editor_); }, Qt::QueuedConnection);
        writeRecovery(main_, editor_);
        main_->FormClose();
    });
#endif
}

}  // namespace sessionend
