// The rich-text control: character and paragraph attributes.

#include <QFontInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QTextTable>

#include "richtext/RichEditCtrl.h"
#include "richtext/RichEditCtrlImpl.h"
#include "richtext/RtfFormat.h"

namespace richtext {

// --- character attributes -------------------------------------------------------

CharAttributes attributesOf(const QTextCharFormat& f, const QFont& defaultFont) {
    // Each attribute comes from the format where it is set and otherwise from the document's
    // default font; a face name is cut to at most 31 characters.
    CharAttributes a;
    const QStringList fam = f.fontFamilies().toStringList();
    a.face = (fam.isEmpty() ? defaultFont.family() : fam.first()).left(31);
    double pt = f.fontPointSize();
    if (pt <= 0) pt = defaultFont.pointSizeF();
    // A font given only in pixels is converted at 96 pixels per inch: 12 px gives 12 * 72 / 96 = 9
    // points. With no size anywhere the size is 9.
    if (pt <= 0 && defaultFont.pixelSize() > 0) pt = defaultFont.pixelSize() * 72.0 / 96.0;
    a.size = pt > 0 ? qRound(pt) : 9;
    a.color = trueTextColor(f);
    // A background whose brush is NoBrush counts as none and leaves a.background at its default.
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        a.background = f.background().color();
    // An explicit weight of DemiBold or more counts as bold, and with no weight set the default
    // font decides; italic follows the same rule, while underline and strike-out come only from
    // the format.
    const bool bold = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() >= QFont::DemiBold
                                                             : defaultFont.bold();
    if (bold) a.style |= StyleBold;
    if (f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : defaultFont.italic())
        a.style |= StyleItalic;
    if (f.fontUnderline()) a.style |= StyleUnderline;
    if (f.fontStrikeOut()) a.style |= StyleStrikeOut;
    // Only the sub- and superscript alignments set a script; any other vertical alignment leaves
    // the default.
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) a.script = Script::Subscript;
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) a.script = Script::Superscript;
    a.isProtected = f.boolProperty(PropProtected);
    a.hidden = f.boolProperty(PropHidden);
    a.disabled = f.boolProperty(PropDisabled);
    // A format without the charset property reports 134.
    a.charset = f.hasProperty(PropCharset) ? f.intProperty(PropCharset) : 134;
    a.pitch = f.intProperty(PropPitch);
    return a;
}

// Writes only the attributes whose bits are set in mask; every other property of f, such as a
// link, stays as it was.
void applyAttributes(QTextCharFormat& f, const CharAttributes& a, int mask) {
    using M = RichEditCtrl::AttrMask;
    // An empty face, or a size of zero or less, leaves the face or size untouched even when
    // masked; sizes above 1638 are capped at 1638.
    if ((mask & M::MaskFace) && !a.face.isEmpty()) f.setFontFamilies(QStringList{a.face.left(31)});
    if ((mask & M::MaskSize) && a.size > 0) f.setFontPointSize(qMin(a.size, 1638));
    if (mask & M::MaskColor) setTrueTextColor(f, a.color);
    if (mask & M::MaskBackground) {
        // An invalid background colour removes the background instead of setting one.
        if (a.background.isValid())
            f.setBackground(a.background);
        else
            f.clearBackground();
    }
    if (mask & M::MaskBold) f.setFontWeight((a.style & StyleBold) ? QFont::Bold : QFont::Normal);
    if (mask & M::MaskItalic) f.setFontItalic(a.style & StyleItalic);
    if (mask & M::MaskUnderline) f.setFontUnderline(a.style & StyleUnderline);
    if (mask & M::MaskStrike) f.setFontStrikeOut(a.style & StyleStrikeOut);
    if (mask & M::MaskScript) {
        f.setVerticalAlignment(a.script == Script::Subscript     ? QTextCharFormat::AlignSubScript
                               : a.script == Script::Superscript ? QTextCharFormat::AlignSuperScript
                                                                 : QTextCharFormat::AlignNormal);
    }
    // Protection is cleared rather than set to false, so an unprotected result compares equal to a
    // format that never had the property, which lets the equality checks in applyToRanges skip
    // such runs.
    if (mask & M::MaskProtected) {
        if (a.isProtected)
            f.setProperty(PropProtected, true);
        else
            f.clearProperty(PropProtected);
    }
    if (mask & M::MaskHidden) setDisplayFlag(f, PropHidden, a.hidden);
    if (mask & M::MaskDisabled) setDisplayFlag(f, PropDisabled, a.disabled);
    if (mask & M::MaskCharset) f.setProperty(PropCharset, a.charset);
    if (mask & M::MaskPitch) f.setProperty(PropPitch, a.pitch);
}

// The runs of one format in [start, end), table cells included; paragraph
// marks and the bounds of tables are not runs.
std::vector<FormatPiece> formatPieces(const QTextDocument* doc, int start, int end) {
    std::vector<FormatPiece> pieces;
    // Starts at the block holding start and stops at the first block that begins at or after end;
    // each fragment is clipped to the range, so a fragment over 5..12 with range 8..20 gives the
    // piece 8..12, and a fragment wholly outside gives none.
    for (QTextBlock b = doc->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const int s = qMax(frag.position(), start);
            const int e = qMin(frag.position() + frag.length(), end);
            if (s < e) pieces.push_back({s, e, frag.charFormat()});
        }
    }
    return pieces;
}

// True as soon as one run in the range carries the protection property; an empty range has no runs
// and gives false.
bool rangeHasProtected(const QTextDocument* doc, int start, int end) {
    for (const FormatPiece& p : formatPieces(doc, start, end))
        if (p.format.boolProperty(PropProtected)) return true;
    return false;
}

namespace {

struct Range {
    int start, end;
};

// The ranges a selection covers: one, or one per cell when it is a block of
// table cells.
std::vector<Range> selectionRanges(const QTextCursor& c) {
    // Only a selection of table cells is complex; any other selection, even an empty one, becomes
    // the single range from its start to its end.
    if (c.hasComplexSelection()) {
        if (QTextTable* table = c.currentTable()) {
            int row0 = 0, rows = 0, col0 = 0, cols = 0;
            // rows and cols count the selected cells from row0 and col0.
            c.selectedTableCells(&row0, &rows, &col0, &cols);
            std::vector<Range> cells;
            for (int r = row0; r < row0 + rows; ++r)
                for (int k = col0; k < col0 + cols; ++k) {
                    const QTextTableCell cell = table->cellAt(r, k);
                    // A merged cell is met once, at its own first row and column.
                    if (!cell.isValid() || cell.row() != r || cell.column() != k) continue;
                    cells.push_back({cell.firstPosition(), cell.lastPosition()});
                }
            return cells;
        }
    }
    return {{c.selectionStart(), c.selectionEnd()}};
}

// Applies the masked attributes to each run of the ranges separately, so that
// what a run has besides them (its other attributes, a picture, a link) stays
// its own; all of it is one undo step. Paragraphs that begin inside a range
// take the attributes for their paragraph mark too, so an empty line follows
// the text around it. Protected text is changed only when allowed.
void applyToRanges(RichEditCtrl* ctrl, const std::vector<Range>& ranges, const CharAttributes& a,
                   int mask, bool allowProtected) {
    QTextDocument* doc = ctrl->document();
    // Asks at most once: the first range holding protected text emits protectedChange, whose
    // handler may set allowed, and that answer covers every range. No signal is sent when nothing
    // is protected.
    bool allowed = allowProtected;
    if (!allowed) {
        for (const Range& r : ranges) {
            if (!rangeHasProtected(doc, r.start, r.end)) continue;
            emit ctrl->protectedChange(r.start, r.end, &allowed);
            break;
        }
    }
    // One edit block around all the changes makes them a single undo step.
    QTextCursor edit(doc);
    edit.beginEditBlock();
    for (const Range& r : ranges) {
        for (const FormatPiece& p : formatPieces(doc, r.start, r.end)) {
            if (p.format.boolProperty(PropProtected) && !allowed) continue;
            QTextCharFormat nf = p.format;
            applyAttributes(nf, a, mask);
            // Runs that the attributes would leave unchanged are not rewritten.
            if (nf == p.format) continue;
            edit.setPosition(p.start);
            edit.setPosition(p.end, QTextCursor::KeepAnchor);
            edit.setCharFormat(nf);
        }
        // Using <= also takes a block that starts exactly at the range's end.
        for (QTextBlock b = doc->findBlock(r.start); b.isValid() && b.position() <= r.end;
             b = b.next()) {
            // Only empty paragraphs starting inside the range are changed: a length of 1 is just
            // the paragraph mark. Paragraphs with text got their runs changed above.
            if (b.position() < r.start || b.length() > 1) continue;
            QTextCharFormat bf = b.charFormat();
            if (bf.boolProperty(PropProtected) && !allowed) continue;
            const QTextCharFormat old = bf;
            applyAttributes(bf, a, mask);
            if (bf == old) continue;
            QTextCursor bc(b);
            bc.setBlockCharFormat(bf);
        }
    }
    edit.endEditBlock();
}

void applyToRange(RichEditCtrl* ctrl, int start, int end, const CharAttributes& a, int mask,
                  bool allowProtected) {
    applyToRanges(ctrl, {{start, end}}, a, mask, allowProtected);
}

}  // namespace

CharAttributes RichEditCtrl::selAttributes() const {
    const QTextCursor c = textCursor();
    // Without a selection these are the attributes newly typed text would get at the caret.
    if (!c.hasSelection()) return attributesOf(currentCharFormat(), document()->defaultFont());
    QTextCursor k(document());
    // A cursor's format is that of the character before it, so selectionStart + 1 reads the first
    // selected character; the result describes that character only.
    k.setPosition(c.selectionStart() + 1);
    return attributesOf(k.charFormat(), document()->defaultFont());
}

void RichEditCtrl::setSelAttributes(const CharAttributes& a, int mask) {
    const QTextCursor c = textCursor();
    if (c.hasSelection()) {
        // The selection's own runs change; the caret's insertion format is
        // taken from the text again, so nothing is applied over the whole
        // selection in one format.
        applyToRanges(this, selectionRanges(c), a, mask, d->allowProtected);
        return;
    }
    // With no selection only the caret's insertion format changes; if it is protected,
    // protectedChange is asked with an empty range at the caret, and a refusal leaves the format
    // as it is.
    QTextCharFormat f = currentCharFormat();
    if (f.boolProperty(PropProtected) && !d->allowProtected) {
        bool allow = false;
        emit protectedChange(c.position(), c.position(), &allow);
        if (!allow) return;
    }
    applyAttributes(f, a, mask);
    setCurrentCharFormat(f);
}

// Selects the word under the caret on a copy, so the caret and its selection do not move.
static QTextCursor wordAt(const QTextCursor& caret) {
    QTextCursor w = caret;
    w.clearSelection();
    w.select(QTextCursor::WordUnderCursor);
    return w;
}

CharAttributes RichEditCtrl::wordAttributes() const {
    const QTextCursor w = wordAt(textCursor());
    // With no word at the caret, for example between two spaces, this falls back to the
    // selection's or the caret's attributes.
    if (!w.hasSelection()) return selAttributes();
    QTextCursor k(document());
    k.setPosition(w.selectionStart() + 1);
    return attributesOf(k.charFormat(), document()->defaultFont());
}

void RichEditCtrl::setWordAttributes(const CharAttributes& a, int mask) {
    const QTextCursor w = wordAt(textCursor());
    // The word's runs change, with the same protection check as a selection, and the caret's
    // insertion format takes the attributes too, so typing continues in them.
    if (w.hasSelection())
        applyToRange(this, w.selectionStart(), w.selectionEnd(), a, mask, d->allowProtected);
    QTextCharFormat f = currentCharFormat();
    applyAttributes(f, a, mask);
    setCurrentCharFormat(f);
}

CharAttributes RichEditCtrl::defaultAttributes() const {
    // Until default attributes have been set, the widget's font gives them.
    if (d->haveDefault) return attributesOf(d->defaultFmt, font());
    return attributesFromFont(font());
}

void RichEditCtrl::setDefaultAttributes(const CharAttributes& a, int mask) {
    // The first call seeds the stored format from the widget's font with every attribute, so those
    // that mask leaves out keep the font's values.
    if (!d->haveDefault) {
        applyAttributes(d->defaultFmt, attributesFromFont(font()), MaskAll);
        d->haveDefault = true;
    }
    applyAttributes(d->defaultFmt, a, mask);
    // Existing text keeps its formats; only the caret of an empty document takes the new default.
    if (document()->isEmpty()) setCurrentCharFormat(d->defaultFmt);
}

CharAttributes RichEditCtrl::attributesFromFont(const QFont& f) {
    CharAttributes a;
    a.face = f.family().left(31);
    // A font with neither a point nor a pixel size leaves size at the CharAttributes default;
    // pixel sizes are converted at 96 per inch.
    if (f.pointSizeF() > 0)
        a.size = qRound(f.pointSizeF());
    else if (f.pixelSize() > 0)
        a.size = qRound(f.pixelSize() * 72.0 / 96.0);
    if (f.bold()) a.style |= StyleBold;
    if (f.italic()) a.style |= StyleItalic;
    if (f.underline()) a.style |= StyleUnderline;
    if (f.strikeOut()) a.style |= StyleStrikeOut;
    // pitch is 1 for a fixed-pitch font, otherwise 0.
    a.pitch = f.fixedPitch() ? 1 : 0;
    return a;
}

// --- paragraph attributes ---------------------------------------------------------

ParaAttributes RichEditCtrl::paraAttributes() const {
    // Reads only the paragraph holding the selection start, or the caret when nothing is selected.
    QTextCursor c(document());
    c.setPosition(textCursor().selectionStart());
    const QTextBlock b = c.block();
    const QTextBlockFormat f = b.blockFormat();
    ParaAttributes p;
    const Qt::Alignment al = f.alignment() & Qt::AlignHorizontal_Mask;
    // Maps the alignment to 0 left, 1 right, 2 centre and 3 justify, the order in which
    // setParaAttributes indexes kAlign.
    p.alignment = (al & Qt::AlignJustify)   ? 3
                  : (al & Qt::AlignHCenter) ? 2
                  : (al & Qt::AlignRight)   ? 1
                                            : 0;
    // Indents are in twips, and dividing by 20 gives points. startIndent is where the first line
    // begins (li + fi), and offset is how far the other lines lie beyond it: li 720 and fi -360
    // give startIndent 18 and offset 18.
    const ParaTwips t = paraIndents(f);
    p.startIndent = qRound((t.li + t.fi) / 20.0);
    p.offset = qRound(-t.fi / 20.0);
    p.rightIndent = qRound(t.ri / 20.0);
    p.spaceBefore = qRound(pxToTwips(f.topMargin()) / 20.0);
    p.spaceAfter = qRound(pxToTwips(f.bottomMargin()) / 20.0);
    // Single spacing and every other height type leave lineSpacingRule and lineSpacing at their
    // defaults.
    switch (f.lineHeightType()) {
        case QTextBlockFormat::MinimumHeight:
            p.lineSpacingRule = 3;
            p.lineSpacing = qRound(pxToTwips(f.lineHeight()) / 20.0);
            break;
        case QTextBlockFormat::FixedHeight:
            p.lineSpacingRule = 4;  // exactly
            p.lineSpacing = qRound(pxToTwips(f.lineHeight()) / 20.0);
            break;
        case QTextBlockFormat::ProportionalHeight:
            p.lineSpacingRule = 5;  // multiple: percent of single spacing
            // A proportional height is already a percentage, so it needs no unit conversion.
            p.lineSpacing = qRound(f.lineHeight());
            break;
        default:
            break;
    }
    // A paragraph counts as bulleted if it belongs to a list or carries the bullet property.
    p.bullets = b.textList() != nullptr || f.boolProperty(PropBullet);
    return p;
}

void RichEditCtrl::setParaAttributes(const ParaAttributes& p, int mask) {
    const QTextCursor sel = textCursor();
    QTextCursor c(document());
    c.setPosition(sel.selectionStart());
    // The last paragraph is fixed by number before any change, so the loop stops at the paragraph
    // holding the selection end.
    const int lastBlock = document()->findBlock(sel.selectionEnd()).blockNumber();
    c.beginEditBlock();
    QTextList* list = nullptr;
    // Each paragraph keeps whatever mask leaves out. Its indents are split into start and offset,
    // changed, and put back as li = start + offset and fi = -offset: startIndent 18 and offset 18
    // give 360 twips each, so li is 720 and fi is -360.
    for (QTextBlock b = c.block(); b.isValid() && b.blockNumber() <= lastBlock; b = b.next()) {
        QTextCursor bc(b);
        QTextBlockFormat f = b.blockFormat();
        ParaTwips t = paraIndents(f);
        int start = t.li + t.fi, offset = -t.fi;
        if (mask & PMaskAlignment) {
            static const Qt::Alignment kAlign[4] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter,
                                                    Qt::AlignJustify};
            // Out-of-range alignments are clamped, so -1 gives left and 7 gives justify.
            f.setAlignment(kAlign[qBound(0, p.alignment, 3)]);
        }
        if (mask & PMaskStartIndent) start = p.startIndent * 20;
        if (mask & PMaskOffset) offset = p.offset * 20;
        bool bullet = b.textList() != nullptr || f.boolProperty(PropBullet);
        if (mask & PMaskBullets) {
            // Turning bullets on widens a hanging offset below 200 twips to 200; turning them off
            // sets the offset to 0, so the first line starts with the rest.
            if (p.bullets && offset < 200) offset = 200;  // the bullet needs 10 points
            if (!p.bullets) offset = 0;
            bullet = p.bullets;
        }
        if (mask & PMaskRightIndent) t.ri = p.rightIndent * 20;
        t.li = start + offset;
        t.fi = -offset;
        setParaIndents(f, t, bullet);
        if (mask & PMaskSpaceBefore) f.setTopMargin(twipsToPx(p.spaceBefore * 20));
        if (mask & PMaskSpaceAfter) f.setBottomMargin(twipsToPx(p.spaceAfter * 20));
        if (mask & PMaskLineSpacing) {
            const double px = twipsToPx(p.lineSpacing * 20);
            // Rules 3 and 4 take the value in points, converted to pixels; rule 5 passes it on as
            // a percentage; any other rule resets the paragraph to single spacing.
            switch (p.lineSpacingRule) {
                case 3:
                    f.setLineHeight(px, QTextBlockFormat::MinimumHeight);
                    break;
                case 4:
                    f.setLineHeight(px, QTextBlockFormat::FixedHeight);
                    break;
                case 5:
                    f.setLineHeight(p.lineSpacing, QTextBlockFormat::ProportionalHeight);
                    break;
                default:
                    f.setLineHeight(0, QTextBlockFormat::SingleHeight);
                    break;
            }
        }
        // Removing a bullet takes the paragraph out of its list and clears the list reference in
        // its format before that format is written.
        if ((mask & PMaskBullets) && !bullet) {
            if (b.textList()) b.textList()->remove(b);
            f.setObjectIndex(-1);
        }
        bc.setBlockFormat(f);
        // A newly bulleted paragraph joins the list carried on from earlier paragraphs in this
        // loop, or else the list of the paragraph before the first. A new disc list is made only
        // when neither exists, and later paragraphs join it. A paragraph already in a list passes
        // that list on.
        if (bullet && !b.textList()) {
            if (!list) {
                const QTextBlock prev = b.previous();
                list = prev.isValid() ? prev.textList() : nullptr;
            }
            if (list) {
                list->add(b);
            } else {
                QTextListFormat lf;
                lf.setStyle(QTextListFormat::ListDisc);
                lf.setIndent(0);
                list = bc.createList(lf);
            }
        } else if (bullet) {
            list = b.textList();
        }
    }
    c.endEditBlock();
}

}  // namespace richtext
