#pragma once
// Inner workings of the RTF reader: the group state stack and the document
// builder. Only RtfReader*.cpp include this.

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QVariantList>
#include <string>
#include <vector>

#include "richtext/RtfTokenizer.h"

class QTextDocument;

namespace richtext {

enum class Kw : unsigned char;
struct KwInfo;

enum class Dest : unsigned char {
    Normal,  // document text
    Skip,    // ignored group
    FontTable,
    ColorTable,
    FieldInst,
    Pict,
    ListText,  // \pntext, \listtext: text shown only when the list is not understood
    Pn,        // {\*\pn ...}: legacy bullet definition
};

// Character classes of the associated properties: the text that follows
// \loch (ASCII), \hich (other single-byte text) or \dbch (East Asian).
enum class CharClass : signed char { None = -1, Low, High, Double };
inline constexpr int kCharClasses = 3;

// Font, size, bold and italic of one character class where the document
// gives them (\af, \afs, \ab, \ai after \dbch and the like); what it
// leaves out comes from the run's own properties.
struct AssocProps {
    static constexpr int kUnset = -2;
    int font = kUnset;                   // -1: the \deff font
    int fs = 0;                          // half points, 0 unset
    signed char bold = -1, italic = -1;  // -1 unset
    bool operator==(const AssocProps&) const = default;
};

struct CharProps {
    int font = -1;  // -1: the \deff font
    int fs = 24;    // half points
    bool bold = false, italic = false, underline = false, strike = false;
    bool hidden = false, prot = false, disabled = false;
    signed char script = 0;  // -1 sub, 1 super
    int fg = -1, bg = -1;    // colour-table indices, -1 automatic
    int field = -1;          // index of the field whose result this is
    int object = -1;         // index of the object whose result this is
    // The class the text and the associated words that follow belong to
    // (\loch \hich \dbch), and whether they are the complex-script ones
    // (\rtlch, \fcs1), which this reader does not show.
    CharClass cls = CharClass::None;
    bool complex = false;
    bool hasAssoc = false;  // some class has a property of its own
    AssocProps assoc[kCharClasses];
    bool operator==(const CharProps&) const = default;
};

struct ParaProps {
    int align = 0;  // 0 left 1 right 2 centre 3 justified
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    bool slmult = false;
    bool bullet = false;  // legacy \pn bullet
    bool numbered = false;
    int ls = 0;  // list override of later writers
    bool intbl = false;
};

// Groups read as bytes rather than shown: kept with the paragraph (or the
// document, before its text starts), kept with the document (headers and
// footers), or the text of a note, read at the end of the document.
enum class KeepKind : unsigned char { None, Group, Header, Note };

struct GroupState {
    Dest dest = Dest::Normal;
    KeepKind keep = KeepKind::None;  // set on the kept group and the groups in it
    std::size_t start = 0;           // offset of the group's opening brace
    int openObject = -1;             // the object whose group this is (\object)
    int inObject = -1;               // the object this group is part of, outside its result
    Dest uprDest = Dest::Normal;     // destination inside {\upr ...}'s \ud branch
    bool inUpr = false;
    int openField = -1;  // the field whose group this is (\field)
    CharProps c;
    ParaProps p;
    int uc = 1;
    int codePage = 1252;           // for \'hh and raw bytes: from the current font
    unsigned char symbolFont = 0;  // 1 Symbol, 2 Wingdings
};

struct FontInfo {
    QString name;
    int charset = -1;
    int pitch = 0;
    int codePage = 0;  // 0: the document's code page
};

struct FieldInfo {
    QString inst;
    QString href;
    bool parsed = false;
};

struct NoteInfo {
    int id = 0;      // PropNote
    int number = 0;  // the number its mark shows
    bool endnote = false;
    int uc = 1;  // \uc in force around the note
    std::string bytes;
};

struct ObjectInfo {
    std::size_t start = 0;  // offset of the object's opening brace
    std::size_t depth = 0;  // group depth of the object's group
    QByteArray shell;       // the object's RTF up to its \result
    int uc = 1;
    bool result = false;
    bool shown = false;  // text or pictures outside its result were shown
};

struct PictInfo {
    QString type;
    QByteArray bytes;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    int mapMode = 0;
    int nibble = -1;
};

// A cell of a row definition: its right boundary (\cellx, twips), merge
// words, background (\clcbpat) and borders (\clbrdrt ... top, left,
// bottom, right).
enum CellMerge : unsigned char { MergeAcross = 1, MergeDownFirst = 2, MergeDown = 4 };
struct CellBorder {
    signed char style = -1;  // QTextFrameFormat::BorderStyle, -1 none given
    int width = 0;           // twips
    int color = 0;           // colour-table index, 0 automatic
};
inline constexpr std::size_t kMaxRowDefCells = 64;  // more cells are not defined
struct CellDef {
    int right = 0;
    unsigned char merge = 0;
    int shade = 0;  // colour-table index, 0 none
    CellBorder border[4];
};

class RtfReaderImpl {
  public:
    RtfReaderImpl(QTextDocument* doc);
    void read(const QByteArray& rtf);
    // A reader for the text of one note of outer's document, at `at`: the
    // same fonts and colours.
    RtfReaderImpl(const RtfReaderImpl& outer, const NoteInfo& note, const QTextCursor& at);

  private:
    // token handling (RtfReader.cpp)
    void onWord(const RtfToken& t);
    void onText(std::string_view bytes);
    void onHex(unsigned char b);
    void pushGroup();
    void popGroup();
    void setFont(int id);
    void plain();
    void commitFont();
    void updateCodePage();
    int fontCodePage(int id, unsigned char* symbol) const;
    AssocProps* assocTarget();  // where \af \afs \ab \ai go, nullptr: nowhere shown
    // A run's own property (\f \fs \b \i) given after \loch, \hich or
    // \dbch is also that class's: where it goes besides, nullptr if nowhere.
    AssocProps* classProps();

    // control words by kind (RtfDispatch*.cpp)
    void onFlag(const KwInfo& k, const RtfToken& t);
    void onToggle(Kw kw, bool on);
    void onValue(const KwInfo& k, const RtfToken& t);
    void onDestination(Kw kw);
    void onSymbolWord(const KwInfo& k);
    void onSymbol(char c);  // control symbols: \~, \-, \{ ...

    // kept groups, notes and objects (RtfReaderKept.cpp)
    void startKeep(KeepKind kind);
    void endKeep(const GroupState& closing, const GroupState& parent);
    bool bodyStarted() const;
    void insertNoteMark(int id, int number);
    void onChftn();
    void startNote();
    void startObject();
    void startResult();
    void endObject(const GroupState& closing, const GroupState& parent);
    void keepInBlock(QTextBlockFormat& bf);
    void finishKept();  // the document's kept groups and its notes, at the end
    void appendNotes();

    // text (RtfReaderDoc.cpp)
    void flushBytes();
    void emitText(QStringView s);
    void emitChar(char16_t ch);
    void flushRun();
    void insertRunByClass();
    const QTextCharFormat& formatFor(const CharProps& c);
    void endParagraph(bool pageBreak = false);
    void applyBlockFormat(const ParaProps& p, bool bullet);
    bool takeListText(const ParaProps& p);  // whether the paragraph shows a bullet
    void onCell(bool nested);
    void onRow();
    // tables (RtfReaderDoc.cpp): content goes straight into its cell; rows
    // and columns are reserved in growing steps and the spare ones removed
    // at the end, so a table is built in time linear in its size
    void prepareInsert();  // before anything goes into the document
    bool openRow();        // false: the table is full, the rest stays text
    void createTable();
    void continueTable();
    void nextColumn();
    void closeTable();
    void trimTables();
    struct TableUse;
    struct Span;
    void layoutRow();  // the open row's cells from the row definition in force
    void styleCell(int column, const CellDef& def);
    // A cell of the open row that starts at `from` and reaches the next
    // column boundary, or a new one; false past the column limit.
    bool freeSpan(int from, Span& span);
    // Adds a column boundary (twips) to the table's grid, splitting the
    // column it falls in; false past the column limit.
    static bool addBoundary(TableUse& u, int x, bool fixed);
    static void mergeSpans(TableUse& u);
    static int columnAt(
        const TableUse& u,
        int leftEdge);  // the column starting there  // merged cells, once the table is read
    bool inLastTable(int position) const;
    void finishPicture(const PictInfo& pic, const CharProps& c);
    static void appendPictureHex(PictInfo& pic, std::string_view text);
    void fieldResultStarts(int field);  // \fldrslt of that field begins
    void parseField(FieldInfo& f);
    void finish();

    GroupState& st() { return stack_.back(); }
    void readTokens(std::string_view rtf);

    QTextDocument* doc_;
    QTextCursor cursor_;
    RtfTokenizer* tz_ = nullptr;
    std::vector<GroupState> stack_;
    int overflowDepth_ = 0;   // groups opened beyond the depth cap
    bool ignorable_ = false;  // the last token was \*
    // Nothing but \* since the group opened: a destination word here names
    // what the whole group is, so the group can be kept as it is.
    bool groupFresh_ = false;
    int skipUnits_ = 0;  // fallback units still to skip after \uN

    int ansiCodePage_ = 1252;
    int defaultFont_ = 0;
    QHash<int, FontInfo> fonts_;
    int fontId_ = -1;  // font being defined in the font table
    QString fontNameText_;
    std::vector<QColor> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colorSet_ = false;

    std::string bytes_;  // raw and \'hh bytes of the current run
    QString run_;        // decoded text waiting for insertion
    CharProps runProps_;
    std::vector<std::pair<CharProps, QTextCharFormat>> formatCache_;

    std::vector<FieldInfo> fields_;
    std::vector<PictInfo> picts_;  // one per open \pict group

    std::string_view src_;  // the bytes being read
    GroupState base_;       // the state outside every group
    // kept groups of the paragraph being read, and of the document
    QVariantList blockKept_, docKept_;
    qint64 keptBytes_ = 0;  // bytes kept so far, capped
    std::vector<ObjectInfo> objects_;
    std::vector<NoteInfo> notes_;
    int pendingMark_ = -1;  // a note mark (\chftn) whose note has not come yet
    // Reading the text of one note: its id and number, and whether its
    // group has begun (a note in it is only kept).
    bool inNote_ = false;
    int noteId_ = 0, noteNumber_ = 0;
    bool noteBegun_ = false;

    // paragraphs, lists and tables
    QPointer<QTextList> list_;
    int listBlock_ = -1;  // block number of the list's last item
    int listTextStart_ = -1, listTextEnd_ = -1;
    bool pageBreakNext_ = false;
    int parEnd_ = -1;  // cursor position right after the last \par
    // Paragraph properties in force when the document's group closed: the
    // last paragraph's, which the base state after it does not carry.
    ParaProps endProps_;
    bool haveEndProps_ = false;
    // A cell of a row as read: its left and right edges in twips (column
    // boundaries of the table's grid) and its merge words.
    struct Span {
        int left = 0, right = 0;
        unsigned char merge = 0;
    };
    struct TableUse {
        QPointer<QTextTable> table;
        int rows = 0;    // rows used
        int before = 0;  // rows in the earlier parts of the same table
        // The column grid: the union of the rows' cell boundaries, in
        // twips, each column's right edge, left to right; `fixed` is false
        // for a boundary made up for a cell past the row's definition. Its
        // size is the number of columns used; more are reserved.
        int left = 0;
        std::vector<int> grid;
        std::vector<char> fixed;
        std::vector<std::vector<Span>> spans;  // each used row's cells
    };
    QPointer<QTextTable> table_;    // the table being read, while rows may follow
    TableUse use_;                  // of table_
    std::vector<TableUse> tables_;  // every table read, for the final trim
    int tRow_ = 0, tCol_ = 0;       // cell of the open row: its row, its first column
    int tCell_ = 0;                 // the cell's number in its row
    bool rowOpen_ = false;          // content goes into cell (tRow_, tCol_)
    bool pendingCol_ = false;       // the row's last cell ended: another may follow
    bool tableFull_ = false;        // the table hit the size limit: the rest is text
    int cellStart_ = 0;
    int trleft_ = 0;                 // \trleft of the current row definition, twips
    std::vector<CellDef> cellDefs_;  // the cells of that definition
    CellDef cellDef_;                // the cell being defined (up to its \cellx)
    int borderSide_ = -1;            // the cell border \brdr* words go to, -1 none
};

}  // namespace richtext
