// Starting on a damaged library: the message, the offer of the newest good
// copy, the restore and the main window on the restored articles; ending
// leaves every file as it was; a wrong password is no damage.

#include <QCryptographicHash>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "dialogs/LoginUnit.h"
#include "mainwindow/DamagedStartup.h"
#include "store/Backup.h"
#include "store/Keys.h"
#include "store/Maintenance.h"
#include "tests/mainwindow/MainFixture.h"

using namespace mwtest;

namespace {

// Tests that damage the library file after a backup copy was written, then start the main window
// on it. They check the messages, the offer and choice of a copy, the restore, and the files left
// behind. SetUp creates the extra workbook tables, writes three old articles and one other, backs
// up, adds 新文 so a restore loses it, records the root page of datum, and closes its connection.
// Each test corrupts bytes with overwrite. Modal dialogs the prompt does not record are answered
// by AnswerDialog, which polls for them.
const char* const kConnectFailed = "数据库连接失败，请重新下载安装该软件！";
// Page size used to turn page numbers into byte offsets: page n starts at (n - 1) * kPage, so root
// page 5 starts at byte 16384.
constexpr qint64 kPage = 4096;

// Returns an empty array when the file cannot be opened.
QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
}

// Opening ReadWrite creates a missing file, which is how a file holding only text is made below. A
// failed ASSERT returns only from this helper.
void overwrite(const QString& path, qint64 at, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    f.write(bytes);
}

// Answers the next modal dialog of type D with act, as soon as it is up.
template <class D>
class AnswerDialog {
  public:
    // The timer checks every 10 ms and calls act each time a D is the active modal widget. act
    // must therefore close or change that dialog, or it is called again. seen counts the calls,
    // and the timer stops when this object is destroyed.
    explicit AnswerDialog(std::function<void(D*)> act) : act_(std::move(act)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget());
            if (!dlg) return;
            ++seen;
            act_(dlg);
        });
        timer_.start();
    }
    int seen = 0;

  private:
    std::function<void(D*)> act_;
    QTimer timer_;
};

class DamagedStartupTest : public EmptyDbTest {
  protected:
    void SetUp() override {
        for (const char* t : {"datum1", "datum2", "datum3"})
            db.conn().createArticleTable(QString::fromLatin1(t));
        db.addArticles("datum", "读书", "旧文", 3);
        db.addArticle("datum1", "杂", "另一篇", 1);
        backup();
        // Written after the copy: what the damage costs.
        db.addArticle("datum", "读书", "新文", 4);
        // The root page of the titles table, which the titlePageZeroed case wipes.
        titlesRoot =
            db.scalar("select rootpage from sqlite_master where name='datum'").toLongLong();
        db.closeConnection();
    }

    QString backupFolder() const { return QDir(db.dir()).filePath("data/backup"); }
    // Returns the path of the copy written, which later tests damage or compare.
    QString backup(const QString& key = QString::fromLatin1(store::kDatabasePassword)) {
        store::Connection c;
        c.setConnectionString(store::makeConnectionString("data/YunjanDB.mdb", key));
        return store::writeBackup(c, backupFolder(), store::BackupRetention{});
    }
    QStringList files(const QString& dir) const {
        return QDir(dir).entryList(QDir::Files, QDir::Name);
    }
    // Files that a restore has set aside beside the library.
    QStringList damagedBeside() const {
        return QDir(db.dir() + "/data").entryList({"*.damaged.mdb"}, QDir::Files);
    }

    qint64 titlesRoot = 0;
};

// Where the damage is: one the first look at the file finds, one only the
// first reads of the titles meet.
struct Damage {
    const char* name;
    void (*apply)(const QString& path, qint64 titlesRoot);
};

class DamageAtStart : public DamagedStartupTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamageAtStart, OffersTheNewestGoodCopyAndStartsOnIt) {
    // The copy predates 新文, so its counts are 3, 1, 0 and 0, and only the three old titles return.
    GetParam().apply(db.dbPath(), titlesRoot);
    const QByteArray damaged = digest(db.dbPath());

    open();  // every box answered Ok / Yes
    ASSERT_EQ(prompt.messages.size(), 3) << prompt.texts().join("|").toStdString();
    EXPECT_EQ(prompt.messages[0].text, kConnectFailed);
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Error);
    const QString offer = prompt.messages[1].text;
    EXPECT_EQ(prompt.messages[1].buttons, platform::Buttons::YesNo);
    EXPECT_TRUE(offer.contains(QDate::currentDate().toString("yyyy-MM-dd"))) << offer.toStdString();
    EXPECT_TRUE(offer.contains("主工作簿：3 条，工作簿1：1 条，工作簿2：0 条，工作簿3：0 条"))
        << offer.toStdString();
    EXPECT_EQ(prompt.messages[2].kind, testsupport::RecordedMessage::Information);

    EXPECT_FALSE(w->quitRequested);
    EXPECT_EQ(items(), L({"旧文1", "旧文2", "旧文3"}));
    EXPECT_EQ(panel(4), "3 条记录");
    // The damaged file stays beside the library as it was found.
    ASSERT_EQ(damagedBeside().size(), 1);
    // The set-aside file has the digest of the damaged library before the restore.
    EXPECT_EQ(digest(db.dir() + "/data/" + damagedBeside()[0]), damaged);
    EXPECT_TRUE(prompt.messages[2].text.contains(damagedBeside()[0]));
}

INSTANTIATE_TEST_SUITE_P(Damages, DamageAtStart,
                         ::testing::Values(Damage{"headerBytesFlipped",
                                                  [](const QString& p, qint64) {
                                                      // Overwrites four bytes at byte 40 of the first
                                                      // page.
                                                      overwrite(p, 40, QByteArray(4, '\x5a'));
                                                  }},
                                           Damage{"titlePageZeroed",
                                                  [](const QString& p, qint64 root) {
                                                      // Zeroes the whole page where datum's root lies.
                                                      overwrite(p, (root - 1) * kPage,
                                                                QByteArray(kPage, '\0'));
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DamagedStartupTest, NoEndsTheProgramAndTouchesNoFile) {
    overwrite(db.dbPath(), 0, QByteArray(kPage, '\0'));
    const QByteArray damaged = digest(db.dbPath());
    const QStringList copies = files(backupFolder());
    // Ok to the failure message, No to the offer of a copy.
    prompt.answers << platform::Answer::Ok << platform::Answer::No;

    create();
    EXPECT_TRUE(w->quitRequested);
    EXPECT_EQ(prompt.messages.size(), 2) << prompt.texts().join("|").toStdString();
    EXPECT_TRUE(prompt.messages[1].text.contains("选“否”将退出程序"));
    EXPECT_EQ(w->ListBox1->count(), 0);
    w.reset();
    EXPECT_EQ(digest(db.dbPath()), damaged);
    // Ending the program sets nothing aside and leaves the backups as they were.
    EXPECT_TRUE(damagedBeside().isEmpty());
    EXPECT_EQ(files(backupFolder()), copies);
}

TEST_F(DamagedStartupTest, WithoutACopyTheUserIsToldAndTheProgramEnds) {
    // With no backup folder and a file holding only text, there is nothing to offer.
    QDir(backupFolder()).removeRecursively();
    QFile::remove(db.dbPath());
    overwrite(db.dbPath(), 0, QByteArray("not a library at all"));
    const QByteArray damaged = digest(db.dbPath());

    create();
    EXPECT_TRUE(w->quitRequested);
    ASSERT_EQ(prompt.messages.size(), 2) << prompt.texts().join("|").toStdString();
    EXPECT_EQ(prompt.messages[0].text, kConnectFailed);
    EXPECT_TRUE(prompt.messages[1].text.contains("没有可以用来恢复的备份"));
    w.reset();
    EXPECT_EQ(digest(db.dbPath()), damaged);
    EXPECT_TRUE(damagedBeside().isEmpty());
}

TEST_F(DamagedStartupTest, ACopyThatFailsItsCheckIsRefusedAndTheListOfferedAgain) {
    // The newest copy opens and counts its articles, but a page of a long
    // body (written last, at the end of the file) is damaged.
    db.addArticle("datum2", "长", "长文", 1, false, QByteArray(100000, 'y'));
    db.closeConnection();
    const QString bad = backup();
    // Zeroes the second-to-last page of the newest copy. For a 40-page copy, that is byte 38 *
    // 4096, inside the long body written last.
    overwrite(bad, (QFileInfo(bad).size() / kPage - 2) * kPage, QByteArray(kPage, '\0'));
    overwrite(db.dbPath(), 0, QByteArray(kPage, '\0'));

    QStringList listed;
    AnswerDialog<TDamagedBackupForm> pick([&](TDamagedBackupForm* dlg) {
        for (int r = 0; r < dlg->List->rowCount(); ++r) listed << dlg->List->item(r, 0)->text();
        dlg->List->selectRow(0);
        dlg->BtnRestore->click();
    });
    create();
    EXPECT_FALSE(w->quitRequested) << prompt.texts().join("|").toStdString();
    // The message, the offer (Yes), the refusal, the list, the restore.
    ASSERT_EQ(prompt.messages.size(), 4) << prompt.texts().join("|").toStdString();
    EXPECT_TRUE(prompt.messages[1].text.contains("从全部 2 个备份中另选一个"));
    EXPECT_TRUE(prompt.messages[2].text.contains("未通过完整性检查"));
    EXPECT_EQ(pick.seen, 1);
    // The list holds only the older copy, because the refused one was renamed to .damaged.mdb.
    EXPECT_EQ(listed.size(), 1);  // the refused copy is no longer offered
    EXPECT_EQ(prompt.messages[3].kind, testsupport::RecordedMessage::Information);
    EXPECT_EQ(items(), L({"旧文1", "旧文2", "旧文3"}));
    EXPECT_TRUE(QFileInfo::exists(QString(bad).replace(".mdb", ".damaged.mdb")));
}

TEST_F(DamagedStartupTest, TheUserMayChooseAnOlderCopyFromTheList) {
    {
        store::Connection c;
        // A fresh connection empties 工作簿1, so the newest copy counts 0 there and the older one
        // counts 1.
        c.execute("delete * from datum1");
    }
    backup();  // newest: no article in 工作簿1
    overwrite(db.dbPath(), 40, QByteArray(4, '\x5a'));

    QStringList counts;
    AnswerDialog<TDamagedBackupForm> pick([&](TDamagedBackupForm* dlg) {
        for (int r = 0; r < dlg->List->rowCount(); ++r) counts << dlg->List->item(r, 2)->text();
        dlg->List->selectRow(1);
        dlg->BtnRestore->click();
    });
    // No declines the newest copy, so the list is shown, and row 1 picks the older copy.
    prompt.answers << platform::Answer::Ok << platform::Answer::No;
    open();
    EXPECT_EQ(counts, L({"0", "1"}));  // newest first, articles of 工作簿1
    EXPECT_FALSE(w->quitRequested);
    w->cxTabControl1->setCurrentIndex(1);
    EXPECT_EQ(items(), L({"另一篇"}));
}

TEST_F(DamagedStartupTest, AWrongPasswordIsNoDamage) {
    const QString key = store::keyForPassword("青山");
    {
        store::ArticleStore s;
        s.connection().open();
        store::rekeyDatabase(s, "data/YunjanDB.mdb", key);
    }
    const QByteArray before = digest(db.dbPath());

    int tries = 0;
    // The first try gives a wrong password. Later tries cancel, so the login is seen at least
    // twice and the program ends.
    AnswerDialog<TLoginForm> login([&](TLoginForm* dlg) {
        if (++tries == 1) {
            dlg->Edtpass->setText("绿水");
            dlg->BtnOkClick();  // refused: the dialog stays
        } else {
            dlg->BtnCancelClick();
        }
    });
    create();
    EXPECT_GE(tries, 2);
    EXPECT_TRUE(w->quitRequested);
    // Only the login's own answer to the wrong password.
    EXPECT_EQ(prompt.texts(), L({"密码错误，请重试！"}));
    w.reset();
    // A refused login leaves the file untouched and sets nothing aside.
    EXPECT_EQ(digest(db.dbPath()), before);
    EXPECT_TRUE(damagedBeside().isEmpty());
}

TEST_F(DamagedStartupTest, AGuardedLibraryWithADamagedFirstPageOffersItsCopyAfterTheLogin) {
    const QString key = store::keyForPassword("青山");
    {
        store::ArticleStore s;
        s.connection().open();
        store::rekeyDatabase(s, "data/YunjanDB.mdb", key);
    }
    // The copy is written with the new key after 新文 was added, so restoring it brings back all
    // four titles.
    backup(key);
    overwrite(db.dbPath(), 40, QByteArray(4, '\x5a'));

    AnswerDialog<TLoginForm> login([](TLoginForm* dlg) {
        dlg->Edtpass->setText("青山");
        dlg->BtnOkClick();
    });
    open();
    EXPECT_EQ(login.seen, 1);
    EXPECT_FALSE(w->quitRequested) << prompt.texts().join("|").toStdString();
    ASSERT_EQ(prompt.messages.size(), 3) << prompt.texts().join("|").toStdString();
    EXPECT_EQ(prompt.messages[0].text, kConnectFailed);
    // The newest copy (with the article written after the first copy).
    EXPECT_EQ(items(), L({"旧文1", "旧文2", "旧文3", "新文"}));
    EXPECT_EQ(w->session().currentPassword, "青山");
    // The restored library still opens with the key of the password typed at login.
    EXPECT_EQ(store::probeLibrary(db.dbPath(), key), store::LibraryAccess::Opens);
}

}  // namespace
