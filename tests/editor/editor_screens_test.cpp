// Pictures of the editor for looking at by eye (kept when
// YUNJAN_SCREENSHOT_DIR names a folder).
#include <QCheckBox>
#include <QDir>
#include <QMenuBar>
#include <QPixmap>
#include <QTextCursor>

#include "EditorFixture.h"
#include "tests/support/Helpers.h"

namespace editortest {
namespace {

// Formatted RTF body for the pictures: a font table, a colour table, a centred bold coloured first
// paragraph, then an indented paragraph with italic, a second font and underline.
const char* const kFormatted =
    "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
    "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fswiss Arial;}}"
    "{\\colortbl ;\\red128\\green0\\blue0;\\red0\\green0\\blue255;}"
    "\\pard\\qc\\f0\\fs36\\b\\cf1 \\'b4\\'ba\\'cf\\'fe\\b0\\cf0\\par"
    "\\pard\\fi480\\fs24 \\'d2\\'b9\\'c0\\'b4\\'b7\\'e7\\'d3\\'ea\\'c9\\'f9\\'a3\\'ac"
    "\\i\\cf2 \\'bb\\'a8\\'c2\\'e4\\'d6\\'aa\\'b6\\'e0\\'c9\\'d9\\i0\\cf0\\'a1\\'a3"
    " \\f1 Arial text, \\ul underlined\\ulnone .\\par}";

class ScreensTest : public EditorFixture {
  protected:
    void seed() override {
        // One formatted article, shown for the modify picture.
        db.addArticle("datum", "诗词", "春晓", 1, true, QByteArray(kFormatted));
    }
    QString outDir() const { return testsupport::screenshotDir(); }
    // Resizes to a fixed 895×600 and processes events so the layout settles before the grab; a
    // file that cannot be written fails the test.
    void save(const QString& name) {
        ed->resize(895, 600);
        QCoreApplication::processEvents();
        const QPixmap shot = ed->grab();
        EXPECT_TRUE(shot.save(QDir(outDir()).filePath(name)));
    }
};

TEST_F(ScreensTest, EditorInAddAndModifyMode) {
    whileModal([&] { main->BtnAddClick(); },
               [&] {
                   ed->CBXgroup->setEditText(QStringLiteral("诗词"));
                   ed->EdtTheme->setText(QStringLiteral("新的文章"));
                   ed->ChkIsformat->setChecked(true);
                   // Loads the formatted RTF into the add editor and then types a line at its end.
                   ed->Editor->loadFromBytes(QByteArray(kFormatted));
                   ed->Editor->moveCursor(QTextCursor::End);
                   ed->Editor->insertPlainText(QStringLiteral("新添的一行"));
                   save(QStringLiteral("editor_add.png"));
               });
    // Selects the only seeded article for the modify picture.
    selectTitle(0);
    whileModal([&] { main->BtnModifyClick(); }, [&] { save(QStringLiteral("editor_modify.png")); });
}

}  // namespace
}  // namespace editortest
