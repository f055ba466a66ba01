// Copies of the library in the real main window: the commands that cannot be
// undone write a copy of the state before them first, the day's copy, and
// the restore dialog of the menu "数据(&D)".

#include "store/Backup.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "dialogs/LoginUnit.h"
#include "mainwindow/BackupUnit.h"
#include "mainwindow/CompUnit.h"
#include "store/Keys.h"
#include "store/Maintenance.h"
#include "tests/mainwindow/MainFixture.h"

using namespace mwtest;
using platform::Answer;
using platform::Icon;

namespace {

// Tests that maintenance-dialog commands which cannot be undone first write a copy of the library,
// that the day's copy is written once and pruned to the configured count, and that the restore
// dialog lists copies and restores them, all on the real main window. BackupUnitTest seeds a small
// library, opens TCompForm on the window's maintenance host, and reads each copy in data/backup
// back as a fingerprint. The scripted prompt hands out the queued answers in order and records
// every message shown, so answers are queued before the click that asks. DamagedLibraryTest keeps
// a checked copy named for an earlier day, then damages a page of the library.
const QString kPassword = QString::fromLatin1(store::kDatabasePassword);

class BackupUnitTest : public EmptyDbTest {
  protected:
    // The tables datum1 to datum3 are created here. Three rows go into datum under two groups,
    // with 读书 first, and one row goes into datum1; the rename helpers rely on 读书 being the first
    // group.
    void SetUp() override {
        for (const char* t : {"datum1", "datum2", "datum3"})
            db.conn().createArticleTable(QString::fromLatin1(t));
        db.addArticle("datum", "读书", "甲", 1, true, "{\\rtf1\\ansi \\'c4\\'e3\\par}");
        db.addArticle("datum", "随笔", "乙", 2);
        db.addArticle("datum", "读书", "丙", 3);
        db.addArticle("datum1", "旧", "丁", 1);
    }
    // The dialog is created with the window as its Qt parent, so it is destroyed here, before the
    // base destructor resets w; otherwise the window would delete it and the unique_ptr would
    // delete it again.
    void TearDown() override { dlg.reset(); }

    QString folder() const { return db.dir() + QStringLiteral("/data/backup"); }
    QStringList copies() const {
        // The "*.mdb" filter also matches "*.damaged.mdb" files. Tests that index copies() rely on
        // name order: the copy of the replaced library is expected to sort after the earlier one.
        return QDir(folder()).entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name);
    }
    QStringList fingerprintOf(const QString& path) {
        // The copy is opened on its own connection with the fixed database password, apart from
        // the window's session.
        store::Connection c;
        c.setConnectionString(store::makeConnectionString(path, kPassword));
        c.open();
        return testsupport::libraryFingerprint(c);
    }
    QStringList library() { return testsupport::libraryFingerprint(db.conn()); }

    TCompForm& openDialog() {
        // The window is opened only if the test has not opened it already, so a test can write
        // settings first.
        if (!w) open();
        dlg = std::make_unique<TCompForm>(w->maintenanceHost(), w.get());
        dlg->show();
        QApplication::processEvents();
        return *dlg;
    }

    std::unique_ptr<TCompForm> dlg;
};

// One parameter per dialog command; writesCopy states whether exactly one copy or none must exist
// afterwards.
struct Command {
    const char* name;
    bool writesCopy;
    void (*run)(TCompForm& d);
};

void clearWorkbook(TCompForm& d) {
    d.Button2->click();
}
void transferMode(TCompForm& d, int mode) {
    // The target combo is set to entry 1. In the instantiation below, modes 2 and 3 delete what
    // they transfer and mode 0 does not.
    d.cbxTarget->setCurrentIndex(1);
    d.cbxMode->setCurrentIndex(mode);
    d.Button3->click();
}
void rename(TCompForm& d, const char* to) {
    d.ComboBox1->setCurrentIndex(0);
    d.ComboBox2->setCurrentIndex(0);  // 读书
    // Renaming into an existing group name merges the two groups and must leave a copy; a new name
    // only renames and must not.
    d.ComboBox3->setCurrentText(QString::fromUtf8(to));
    d.btn1->click();
}

class DestructiveCommandTest : public BackupUnitTest,
                               public ::testing::WithParamInterface<Command> {};

TEST_P(DestructiveCommandTest, LeavesACopyOfTheStateBeforeIt) {
    TCompForm& d = openDialog();
    const QStringList before = library();
    GetParam().run(d);
    // This guards against a command that changed nothing passing only because no copy was
    // expected.
    ASSERT_NE(library(), before) << "the command did nothing";
    // On the success path no message may mention backup.
    for (const auto& m : prompt.messages)
        EXPECT_FALSE(m.text.contains("备份")) << m.text.toStdString();
    if (!GetParam().writesCopy) {
        EXPECT_TRUE(copies().isEmpty());
        return;
    }
    ASSERT_EQ(copies().size(), 1);
    // The copy must hold exactly the library as it was before the command.
    EXPECT_EQ(fingerprintOf(folder() + u'/' + copies()[0]), before);
}

// The name generator turns each Command's name into a readable test name.
INSTANTIATE_TEST_SUITE_P(
    Commands, DestructiveCommandTest,
    ::testing::Values(Command{"clear", true, clearWorkbook},
                      Command{"transferAllDelete", true, [](TCompForm& d) { transferMode(d, 2); }},
                      Command{"transferNoDuplicatesDelete", true,
                              [](TCompForm& d) { transferMode(d, 3); }},
                      Command{"merge", true, [](TCompForm& d) { rename(d, "随笔"); }},
                      Command{"transferAll", false, [](TCompForm& d) { transferMode(d, 0); }},
                      Command{"renameToNewName", false, [](TCompForm& d) { rename(d, "新"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether a rename merges is read from the library, not from the page's list,
// which a rename before it in the same visit has made stale.
TEST_F(BackupUnitTest, AMergeAfterARenameInTheSameVisitLeavesACopy) {
    TCompForm& d = openDialog();
    ASSERT_EQ(d.ComboBox2->itemText(0), "读书");
    // O'Brien is a new name, so no copy is written; the apostrophe also exercises quoting in the
    // SQL.
    rename(d, "O'Brien");
    EXPECT_TRUE(copies().isEmpty());
    const QStringList before = library();

    // After the first rename the list still holds the old names, so entry 1 is 随笔. The target
    // o'brien differs only in letter case, which must still count as a merge.
    d.ComboBox2->setCurrentIndex(1);  // 随笔, into the new name in other letter case
    d.ComboBox3->setCurrentText(QStringLiteral("o'brien"));
    d.btn1->click();
    // The count is 3 because the two renamed 读书 rows and the single 随笔 row all end up under
    // O'Brien; the doubled quote escapes the apostrophe in the SQL literal.
    EXPECT_EQ(db.scalar("select count(*) from datum where [group]='O''Brien'").toInt(), 3);
    ASSERT_EQ(copies().size(), 1);
    EXPECT_EQ(fingerprintOf(folder() + u'/' + copies()[0]), before);
}

TEST_F(BackupUnitTest, AFailedCopyAsksBeforeTheCommandRuns) {
    // A file where the folder should be: no copy can be written.
    QFile blocker(folder());
    // A plain file takes the backup folder's path, so writing a copy fails.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TCompForm& d = openDialog();
    const QStringList before = library();

    // The two answers are used in order: confirm the clear, then refuse to go on without a copy.
    // The library must stay unchanged.
    prompt.answers << Answer::Ok << Answer::Cancel;  // clear: yes; without a copy: no
    d.Button2->click();
    EXPECT_EQ(library(), before);
    ASSERT_EQ(prompt.messages.size(), 2);
    EXPECT_EQ(prompt.messages[1].text, "无法写入数据库备份，该操作完成后将不能恢复！仍然继续？");
    EXPECT_EQ(prompt.messages[1].icon, Icon::Warning);

    prompt.clear();
    // With both answers Ok, the clear runs even without a copy, and datum ends up empty.
    prompt.answers << Answer::Ok << Answer::Ok;
    d.Button2->click();
    EXPECT_EQ(db.scalar("select count(*) from datum").toInt(), 0);
}

TEST_F(BackupUnitTest, DailyCopyOncePerDayKeepingTheSetNumber) {
    setIni("Backup", "KeepCopies", QStringLiteral("2"));
    open();
    backupui::dailyBackup(w->backupHost(), w.get());
    // A second daily run on the same day adds nothing.
    ASSERT_EQ(copies().size(), 1);
    backupui::dailyBackup(w->backupHost(), w.get());
    EXPECT_EQ(copies().size(), 1);

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(backupui::writeBackupWithProgress(w->backupHost(), w.get()));
    EXPECT_EQ(copies().size(), 2);
    EXPECT_EQ(backupui::retention(w->settingsPath()).maxCopies, 2);
    // Without a number there is no bound, only the ages.
    setIni("Backup", "KeepCopies", QStringLiteral("abc"));
    // A non-numeric KeepCopies gives 0, meaning no bound on the count.
    EXPECT_EQ(backupui::retention(w->settingsPath()).maxCopies, 0);
    setIni("Backup", "KeepWeeks", QStringLiteral("2"));
    const store::BackupRetention r = backupui::retention(w->settingsPath());
    // Days and months keep their values without settings, while weeks comes from KeepWeeks.
    EXPECT_EQ(r.days, 7);
    EXPECT_EQ(r.weeks, 2);
    EXPECT_EQ(r.months, 12);
}

// Overwrites one page in the middle of the library: it still opens, but a
// copy of it fails its check.
void damageLibraryPage(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The offset is half the file, rounded down to a 4096-byte boundary, plus 100. For a
    // 1,048,576-byte file that is 256 pages, giving 128 × 4096 + 100 = 524,388, where 64 bytes are
    // overwritten.
    f.seek(f.size() / 4096 / 2 * 4096 + 100);
    f.write(QByteArray(64, '\x33'));
}

class DamagedLibraryTest : public BackupUnitTest {
  protected:
    // A checked copy of an earlier day, then a page of the library damaged.
    void SetUp() override {
        BackupUnitTest::SetUp();
        // A 100,000-byte row enlarges the file, so its middle page is likely to hold data.
        db.addArticle("datum1", "长", "长文", 2, false, QByteArray(100000, 'y'));
        store::ArticleStore s;
        s.connection().setConnectionString(store::makeConnectionString(db.dbPath(), kPassword));
        const QString written = store::writeBackup(s.connection(), folder(), 1);
        s.connection().close();
        // Renaming the copy to a date-stamped name makes it a copy of an earlier day, so the day's
        // copy is still written later.
        goodCopy = folder() + QStringLiteral("/YunjanDB-20200101-000000.mdb");
        ASSERT_TRUE(QFile::rename(written, goodCopy));
        // The test's connection is closed before the file is overwritten, so no open connection
        // holds it.
        db.closeConnection();
        damageLibraryPage(db.dbPath());
        setIni("Backup", "KeepCopies", QStringLiteral("1"));
    }
    QStringList damagedCopies() const {
        return QDir(folder()).entryList({QStringLiteral("*.damaged.mdb")}, QDir::Files);
    }
    QString goodCopy;
};

TEST_F(DamagedLibraryTest, TheDaysCopyIsReportedOnceAndKeepsTheGoodOne) {
    open();
    prompt.clear();
    backupui::dailyBackup(w->backupHost(), w.get());
    // The damage must be reported exactly once, with the failed copy kept under a .damaged name
    // beside the good one.
    ASSERT_EQ(prompt.messages.size(), 1) << prompt.texts().join(u'|').toStdString();
    ASSERT_EQ(damagedCopies().size(), 1);
    EXPECT_EQ(prompt.messages[0].text,
              QStringLiteral("数据库备份未通过完整性检查，数据库文件可能已损坏！该备份已另存为“") +
                  damagedCopies()[0] + QStringLiteral("”，以前的备份都保留未动。"));
    EXPECT_EQ(prompt.messages[0].icon, Icon::Warning);
    EXPECT_TRUE(QFile::exists(goodCopy));

    // The restore list offers the checked copy only.
    TBackupForm f(w->backupHost(), w.get());
    ASSERT_EQ(f.List->rowCount(), 1);
    // The restore list shows the copy's time taken from its file name.
    EXPECT_EQ(f.List->item(0, 0)->text(), "2020-01-01 00:00:00");
}

TEST_F(DamagedLibraryTest, ACommandThatCannotBeUndoneAsksOnceWhatToDo) {
    TCompForm& d = openDialog();
    prompt.clear();
    // Clear is confirmed, then continuing without a good copy is refused, so all three datum rows
    // remain.
    prompt.answers << Answer::Ok << Answer::Cancel;  // clear: yes; without a good copy: no
    d.Button2->click();
    EXPECT_EQ(db.scalar("select count(*) from datum").toInt(), 3);
    ASSERT_EQ(prompt.messages.size(), 2) << prompt.texts().join(u'|').toStdString();
    EXPECT_TRUE(prompt.messages[1].text.startsWith("数据库备份未通过完整性检查"));
    EXPECT_TRUE(prompt.messages[1].text.endsWith("该操作完成后将不能恢复！仍然继续？"));
    EXPECT_EQ(damagedCopies().size(), 1);
    EXPECT_TRUE(QFile::exists(goodCopy));
}

TEST_F(BackupUnitTest, RestoreFromTheMenuBringsBackTheCopyAndShowsTheFirstWorkbook) {
    open();
    QAction* entry = w->action(QStringLiteral("mmRestore"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "恢复备份(&R)…");
    auto* menu = w->findChild<QMenu*>(QStringLiteral("mmData"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(entry));

    const QStringList before = library();
    ASSERT_TRUE(backupui::writeBackupWithProgress(w->backupHost(), w.get()));
    // The library is changed after the copy: datum is emptied, a row goes to datum2, and the
    // window shows tab 2, so the restore must also move the view back.
    db.exec("delete * from datum");
    db.addArticle("datum2", "新", "后来", 1);
    w->cxTabControl1->setCurrentIndex(2);
    QApplication::processEvents();
    const QStringList changed = library();

    TBackupForm f(w->backupHost(), w.get());
    ASSERT_EQ(f.List->rowCount(), 1);
    EXPECT_EQ(f.List->horizontalHeaderItem(1)->text(), "主工作簿");
    // The count columns give rows per workbook in the copy: 3 in the main one, 1 in the next, 0 in
    // the third.
    EXPECT_EQ(f.List->item(0, 1)->text(), "3");
    EXPECT_EQ(f.List->item(0, 2)->text(), "1");
    EXPECT_EQ(f.List->item(0, 3)->text(), "0");
    EXPECT_TRUE(f.List->item(0, 5)->text().endsWith("KB"));
    if (const QString dir = qEnvironmentVariable("YUNJAN_SCREENSHOT_DIR"); !dir.isEmpty()) {
        f.show();
        QApplication::processEvents();
        f.grab().save(dir + QStringLiteral("/restore_backup.png"));
    }

    prompt.answers.enqueue(Answer::Cancel);
    // Cancelling the confirmation returns false and changes nothing.
    EXPECT_FALSE(f.BtnRestoreClick());
    EXPECT_EQ(library(), changed);

    prompt.clear();
    // The test's connection is closed before the restore replaces the library file.
    db.closeConnection();
    ASSERT_TRUE(f.BtnRestoreClick());
    EXPECT_EQ(library(), before);
    ASSERT_EQ(prompt.messages.size(), 2);
    EXPECT_EQ(prompt.messages[0].caption, "确认");
    EXPECT_EQ(prompt.messages[1].kind, testsupport::RecordedMessage::Information);
    // The main window shows the first workbook of the restored library.
    EXPECT_EQ(w->selectedTab(), 0);
    EXPECT_EQ(items().size(), 3);
    EXPECT_EQ(categories(), L({"全部", "读书", "随笔"}));
    // The replaced library was kept as a copy.
    ASSERT_EQ(copies().size(), 2);
    EXPECT_EQ(fingerprintOf(folder() + u'/' + copies()[1]), changed);
}

TEST_F(BackupUnitTest, DamagedCopyIsRefusedWithAMessage) {
    open();
    ASSERT_TRUE(backupui::writeBackupWithProgress(w->backupHost(), w.get()));
    {
        QFile f(folder() + u'/' + copies()[0]);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Cutting the last 4096 bytes makes the copy fail its check when restored.
        f.resize(f.size() - 4096);
    }
    db.exec("delete * from datum1");
    const QStringList before = library();

    TBackupForm f(w->backupHost(), w.get());
    ASSERT_EQ(f.List->rowCount(), 1);
    prompt.clear();
    EXPECT_FALSE(f.BtnRestoreClick());
    ASSERT_EQ(prompt.messages.size(), 2);
    EXPECT_EQ(prompt.messages[1].text, "所选备份已损坏，无法恢复！");
    EXPECT_EQ(prompt.messages[1].caption, "提示");
    EXPECT_EQ(prompt.messages[1].icon, Icon::Error);
    // A refused restore leaves both the library and the window's list as they were.
    EXPECT_EQ(library(), before);
    EXPECT_EQ(items().size(), 3);
}

}  // namespace

namespace {

TEST_F(BackupUnitTest, CopyUnderAnotherPasswordAsksForItWhenRestored) {
    // A copy written while the library had the start-up password "一".
    db.closeConnection();
    const QString lib = db.dbPath();
    // The library is rekeyed to the password key, copied into the backup folder, then rekeyed
    // back, so only the copy needs the password.
    store::rekeyFile(lib, store::fixedKey(), store::keyForPassword(QStringLiteral("一")));
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_TRUE(QFile::copy(lib, folder() + QStringLiteral("/YunjanDB-20200101-000000.mdb")));
    store::rekeyFile(lib, store::keyForFile(lib, QStringLiteral("一")), store::fixedKey());
    // The library is emptied so that a successful restore shows in the item count.
    db.exec("delete * from datum");

    open();
    TBackupForm f(w->backupHost(), w.get());
    ASSERT_EQ(f.List->rowCount(), 1);
    EXPECT_EQ(f.List->item(0, 1)->text(), "需要密码");

    int asked = 0;
    QTimer answer;
    answer.setInterval(10);
    // The timer polls every 10 ms for the modal login dialog opened during the restore. It answers
    // a wrong password first and the right one second, so the dialog is expected twice.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* login = qobject_cast<TLoginForm*>(QApplication::activeModalWidget());
        if (!login || !login->isVisible()) return;
        login->Edtpass->setText(++asked == 1 ? QStringLiteral("二") : QStringLiteral("一"));
        login->BtnOkClick();
    });
    answer.start();
    prompt.clear();
    db.closeConnection();
    ASSERT_TRUE(f.BtnRestoreClick()) << prompt.texts().join(u'|').toStdString();
    answer.stop();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(prompt.texts().contains(QStringLiteral("密码错误，请重试！")));
    // The library is the copy, under its password, which is now the current one.
    EXPECT_EQ(items().size(), 3);
    EXPECT_EQ(w->session().currentPassword, QStringLiteral("一"));
    // After the restore the file opens only with the key for its password, which has become the
    // session's current password.
    EXPECT_EQ(store::probeLibrary(lib, store::fixedKey()), store::LibraryAccess::NeedsKey);
    EXPECT_EQ(store::probeLibrary(lib, store::keyForFile(lib, QStringLiteral("一"))),
              store::LibraryAccess::Opens);
}

}  // namespace
