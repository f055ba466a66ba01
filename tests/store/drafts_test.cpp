// The editor's draft inside the library: written, read back, replaced,
// dropped, put into the recycle bin, and the text earlier versions kept at
// the end of a session.

#include "store/Drafts.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "tests/store/QtPrinters.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDb.h"

using store::Draft;
using testsupport::TempDb;

namespace {

const QByteArray kRtf =
    "{\\rtf1\\ansi\\ansicpg936 \\'d5\\'fd\\'ce\\'c4\\par \\'b5\\'da\\'b6"
    "\\'fe\\'d0\\'d0\\par}";  // 正文 / 第二行

Draft modifyDraft() {
    Draft d;
    d.mode = Draft::Mode::Modify;
    d.table = QStringLiteral("datum2");
    d.articleId = 42;
    d.group = QStringLiteral("读书");
    d.title = QStringLiteral("改了一半");
    d.isFormat = true;
    d.body = kRtf;
    d.savedAt = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 15, 250), Qt::UTC);
    return d;
}

struct DraftsTest : ::testing::Test {
    TempDb db;
    store::Connection& c() { return db.conn(); }
    int binCount() {
        if (!c().tableExists(QStringLiteral("yunjan$bin"))) return 0;
        return db.scalar(QStringLiteral("select count(*) from \"yunjan$bin\"")).toInt();
    }
    QVariant binField(const char* field) {
        return db.scalar(QStringLiteral("select %1 from \"yunjan$bin\"").arg(QLatin1String(field)));
    }
};

TEST_F(DraftsTest, WrittenDraftReadsBackWhole) {
    EXPECT_FALSE(store::loadDraft(c()));  // a library without the table
    store::saveDraft(c(), modifyDraft());
    const auto d = store::loadDraft(c());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->mode, Draft::Mode::Modify);
    EXPECT_EQ(d->table, "datum2");
    EXPECT_EQ(d->articleId, 42);
    EXPECT_EQ(d->group, "读书");
    EXPECT_EQ(d->title, "改了一半");
    EXPECT_TRUE(d->isFormat);
    EXPECT_EQ(d->body, kRtf);
    EXPECT_EQ(d->savedAt, modifyDraft().savedAt);
    // The draft is no workbook.
    EXPECT_FALSE(c().tableNames().contains(QStringLiteral("yunjan$draft"), Qt::CaseInsensitive));
}

TEST_F(DraftsTest, ALaterDraftReplacesTheEarlierAndADropForgetsIt) {
    store::saveDraft(c(), modifyDraft());
    Draft add;
    add.table = QStringLiteral("datum");
    add.articleId = 7;  // an add-mode draft names no article
    add.title = QStringLiteral("新的");
    add.body = "{\\rtf1 x\\par}";
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    store::saveDraft(c(), add);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from \"yunjan$draft\"")).toInt(), 1);
    const auto d = store::loadDraft(c());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->mode, Draft::Mode::Add);
    EXPECT_EQ(d->articleId, 0);
    EXPECT_EQ(d->title, "新的");
    EXPECT_FALSE(d->isFormat);
    EXPECT_GE(d->savedAt, before);  // stamped when written

    store::dropDraft(c());
    EXPECT_FALSE(store::loadDraft(c()));
    store::dropDraft(c());  // nothing to drop
    EXPECT_EQ(binCount(), 0);
}

// A full disk: the earlier draft stays whole.
TEST_F(DraftsTest, ADraftThatDoesNotFitLeavesTheEarlierOne) {
    store::saveDraft(c(), modifyDraft());
    Draft big = modifyDraft();
    big.body = QByteArray(400000, 'x');
    {
        testsupport::FileSizeLimit full(QFileInfo(db.dbPath()).size() + 4096);
        EXPECT_THROW(store::saveDraft(c(), big), store::StoreError);
    }
    const auto d = store::loadDraft(c());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->body, kRtf);
}

// A draft the user does not want goes to the recycle bin in the form an
// article of its flag is stored in.
TEST_F(DraftsTest, ADraftMovedToTheBinKeepsItsText) {
    struct Case {
        const char* name;
        bool isFormat;
        QString title;
        QByteArray body;
        QString binTitle;
    } cases[] = {
        {"rich text", true, QStringLiteral("有格式"), kRtf, QStringLiteral("有格式")},
        {"plain text", false, QStringLiteral("无格式"), QByteArray("正文\r\n第二行"),
         QStringLiteral("无格式")},
        {"no title", false, QString(), QByteArray("正文\r\n第二行"), QStringLiteral("未命名草稿")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        db.exec(QStringLiteral("drop table if exists \"yunjan$bin\""));
        Draft d = modifyDraft();
        d.isFormat = k.isFormat;
        d.title = k.title;
        store::saveDraft(c(), d);
        EXPECT_TRUE(store::moveDraftToBin(c()));
        EXPECT_FALSE(store::loadDraft(c()));
        ASSERT_EQ(binCount(), 1);
        EXPECT_EQ(binField("book").toString(), "datum2");
        EXPECT_EQ(binField("grp").toString(), "读书");
        EXPECT_EQ(binField("theme").toString(), k.binTitle);
        EXPECT_EQ(binField("isformat").toInt(), k.isFormat ? 1 : 0);
        EXPECT_EQ(binField("content").toByteArray(), k.body);
    }
    EXPECT_FALSE(store::moveDraftToBin(c()));  // none left
    EXPECT_EQ(binCount(), 1);
}

// Earlier versions kept only the pane's RTF, in "yunjan$recovery".
TEST_F(DraftsTest, TheRecoveryTextOfAnEarlierVersionBecomesADraft) {
    EXPECT_FALSE(store::adoptRecoveryText(c()));
    auto keepOld = [&] {
        db.exec(
            QStringLiteral("create table \"yunjan$recovery\"(id integer primary key, "
                           "content blob not null)"));
        store::Params p{{QStringLiteral("c"), QString::fromLatin1(kRtf)}};
        db.exec(QStringLiteral("insert into \"yunjan$recovery\"(id, content) values(1, :c)"), p);
    };
    keepOld();
    EXPECT_TRUE(store::adoptRecoveryText(c()));
    EXPECT_FALSE(c().tableExists(QStringLiteral("yunjan$recovery")));
    auto d = store::loadDraft(c());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->mode, Draft::Mode::Add);
    EXPECT_TRUE(d->title.isEmpty());
    EXPECT_TRUE(d->isFormat);
    EXPECT_EQ(d->body, kRtf);

    // Beside a draft of this version it goes to the bin; the draft stays.
    store::saveDraft(c(), modifyDraft());
    keepOld();
    EXPECT_TRUE(store::adoptRecoveryText(c()));
    d = store::loadDraft(c());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title, "改了一半");
    ASSERT_EQ(binCount(), 1);
    EXPECT_EQ(binField("content").toByteArray(), kRtf);
    EXPECT_FALSE(c().tableExists(QStringLiteral("yunjan$recovery")));
}

}  // namespace
