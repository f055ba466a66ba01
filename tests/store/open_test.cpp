// Opening the article database: the program's connection string, a missing
// file, a wrong password, a missing `datum`, and the installation database.

#include <gtest/gtest.h>

#include <QFileInfo>

#include "store/ArticleStore.h"
#include "store/InitDb.h"
#include "tests/store/QtPrinters.h"
#include "tests/support/TempDb.h"

using store::ArticleStore;
using store::StoreError;
using testsupport::TempDb;

TEST(ConnectionString, ParsesDataSourceAndPassword) {
    const auto info = store::ConnectionInfo::parse(QString::fromLatin1(store::kConnectionString));
    // The raw string gives the data source with a backslash, and parse returns it with a forward
    // slash.
    EXPECT_EQ(info.dataSource, QStringLiteral("data/YunjanDB.mdb"));
    EXPECT_EQ(info.password, QStringLiteral("qzmvtke"));
    // Pins the whole string, keys and separators included, so any change to the constant fails
    // here.
    EXPECT_EQ(QString::fromLatin1(store::kConnectionString),
              QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=data\\YunjanDB.mdb;"
                             "Persist Security Info=False;Jet OLEDB:Database Password=qzmvtke"));
}

TEST(OpenDatabase, InstallationDatabaseOpensWithTheProgramsConnectionString) {
    // The Installation kind sets up the installed database; the checks below require at least two
    // rows, all in one category, with at least one plain body and at least one RTF body.
    TempDb db(TempDb::Kind::Installation);
    ArticleStore s;
    s.OpenDb(store::workbookOpenSql(QStringLiteral("datum")));
    ASSERT_GE(s.ADOQuery1().recordCount(), 2);
    // Only the datum workbook table is listed, so the installed database shows no other table.
    EXPECT_EQ(s.connection().tableNames(), QStringList{QStringLiteral("datum")});
    int plain = 0, rtf = 0;
    for (s.ADOQuery1().first(); !s.ADOQuery1().eof(); s.ADOQuery1().next()) {
        EXPECT_EQ(s.ADOQuery1().asString(QStringLiteral("group")), QStringLiteral("使用说明"));
        // The isformat flag decides how content is stored: set rows hold RTF bytes read as a byte
        // array, unset rows hold text.
        if (s.ADOQuery1().asBoolean(QStringLiteral("isformat"))) {
            ++rtf;
            const QByteArray body = s.ADOQuery1().readBlob(QStringLiteral("content"));
            EXPECT_TRUE(body.startsWith("{\\rtf1\\ansi\\ansicpg936"));
            EXPECT_TRUE(body.contains("\\'"));  // code page 936 bytes as escapes
            EXPECT_EQ(s.ADOQuery1().value(QStringLiteral("content")).typeId(),
                      QMetaType::QByteArray);
        } else {
            ++plain;
            EXPECT_EQ(s.ADOQuery1().value(QStringLiteral("content")).typeId(), QMetaType::QString);
        }
    }
    EXPECT_GE(plain, 1);
    EXPECT_GE(rtf, 1);
}

TEST(OpenDatabase, InstallationToolLeavesAnExistingFileUntouched) {
    TempDb db;
    db.addArticle("datum", "读书", "mine", 1);
    db.closeConnection();
    const QByteArray before = [&] {
        QFile f(db.dbPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The tool reports success for a file that already exists, and the byte comparison below
    // requires that it wrote nothing to that file.
    EXPECT_TRUE(store::createInstallationDatabase(db.dir()));
    QFile f(db.dbPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// Each failure to open is an error, and no file appears.
TEST(OpenDatabase, FailuresAreErrorsAndCreateNothing) {
    {
        // NoFile leaves no database at the path; opening and checking must both throw rather than
        // create a new file there.
        TempDb db(TempDb::Kind::NoFile);
        ArticleStore s;
        EXPECT_THROW(s.OpenDb(store::workbookOpenSql(QStringLiteral("datum"))), StoreError);
        EXPECT_THROW(s.CheckDatabase(), StoreError);
        EXPECT_FALSE(QFileInfo::exists(db.dbPath()));
        EXPECT_FALSE(s.connection().isOpen());
    }
    {
        TempDb db;
        db.closeConnection();
        store::Connection c;
        // The path is right but the password is wrong, so open throws and the connection stays
        // closed.
        c.setConnectionString(store::makeConnectionString(QStringLiteral("data\\YunjanDB.mdb"),
                                                          QStringLiteral("wrong")));
        EXPECT_THROW(c.open(), StoreError);
        EXPECT_FALSE(c.isOpen());
    }
    {
        TempDb db;
        // With the workbook table dropped, open and check both fail, and the failing check must
        // not create UsersData along the way.
        db.exec("drop table datum");
        db.closeConnection();
        ArticleStore s;
        EXPECT_THROW(s.OpenDb(store::workbookOpenSql(QStringLiteral("datum"))), StoreError);
        EXPECT_THROW(s.CheckDatabase(), StoreError);
        EXPECT_FALSE(s.connection().tableExists(QStringLiteral("UsersData")));
    }
}
