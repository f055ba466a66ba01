// The font dialog gives back what the user changed in it, and what it could
// not show of the font it opened with as it was.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QTimer>

#include "platform/Prompt.h"

namespace {

// Builds a test font from a family, a point size and flags, with strike-out off unless a case asks
// for it.
QFont font(const char* family, int size, bool bold, bool italic, bool strike = false) {
    QFont f{QString::fromLatin1(family)};
    f.setPointSize(size);
    f.setBold(bold);
    f.setItalic(italic);
    f.setStrikeOut(strike);
    return f;
}

// Puts every attribute the tests compare into one string, so a failed EXPECT_EQ prints both fonts
// in full.
std::string describe(const QFont& f) {
    return QStringLiteral("%1 %2pt bold=%3 italic=%4 underline=%5 strike=%6")
        .arg(f.family())
        .arg(f.pointSize())
        .arg(f.bold())
        .arg(f.italic())
        .arg(f.underline())
        .arg(f.strikeOut())
        .toStdString();
}

TEST(FontDialogAnswer, KeepsWhatTheDialogCouldNotShowAndTheUserLeftAlone) {
    // A face with regular and bold only shows bold italic as regular.
    const QFont initial = font("Noto Serif CJK SC", 11, true, true);
    // The same face without bold and italic is what the dialog displays for initial; each case's
    // picked font is compared with it to tell what the user changed, while whatever initial has
    // beyond it is kept.
    const QFont shown = font("Noto Serif CJK SC", 11, false, false);
    struct Case {
        const char* what;
        QFont picked;
        QFont expected;
    } cases[] = {
        {"OK at once", shown, initial},
        {"strike ticked", font("Noto Serif CJK SC", 11, false, false, true),
         font("Noto Serif CJK SC", 11, true, true, true)},
        {"size changed", font("Noto Serif CJK SC", 20, false, false),
         font("Noto Serif CJK SC", 20, true, true)},
        {"bold chosen", font("Noto Serif CJK SC", 11, true, false),
         font("Noto Serif CJK SC", 11, true, true)},
        {"another face", font("DejaVu Sans", 11, false, false),
         font("DejaVu Sans", 11, true, true)},
        {"everything changed", font("DejaVu Sans", 14, true, true, true),
         font("DejaVu Sans", 14, true, true, true)},
    };
    // Each case passes the same initial and shown fonts, so only the picked font differs;
    // SCOPED_TRACE names the case that fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(platform::fontDialogAnswer(initial, shown, c.picked)),
                  describe(c.expected));
    }
    // What the dialog showed as it was and the user changed back counts.
    const QFont plain = font("DejaVu Sans", 11, true, false);
    // Here initial and shown are the same font, so nothing was lost in showing it, and the user's
    // turning off bold must come through.
    EXPECT_EQ(
        describe(platform::fontDialogAnswer(plain, plain, font("DejaVu Sans", 11, false, false))),
        describe(font("DejaVu Sans", 11, false, false)));
}

TEST(FontDialogAnswer, TheRealDialogTickingStrikeOutKeepsBoldItalicOfAFaceWithoutThem) {
    const QFont initial = font("Noto Serif CJK SC", 11, true, true);
    bool seen = false;
    // chooseFont blocks in the dialog's modal loop; this timer fires inside that loop every 10 ms
    // until the dialog is the active modal widget.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        // Stopping first makes the handler drive the dialog only once.
        poll.stop();
        seen = true;
        // The strike-out box is matched by its label, with '&' mnemonic markers removed and case
        // ignored.
        for (QCheckBox* box : dlg->findChildren<QCheckBox*>())
            if (box->text()
                    .remove(QLatin1Char('&'))
                    .contains(QLatin1String("Strikeout"), Qt::CaseInsensitive))
                box->click();
        // Accepting closes the dialog as OK, which lets chooseFont return.
        dlg->accept();
    });
    poll.start();
    QFont chosen;
    ASSERT_TRUE(platform::prompt().chooseFont(nullptr, initial, &chosen));
    // Proves the dialog was actually found and driven before chooseFont returned.
    ASSERT_TRUE(seen);
    EXPECT_EQ(describe(chosen), describe(font("Noto Serif CJK SC", 11, true, true, true)));
}

}  // namespace
