#pragma once
// The RTF writer's working state, shared by its files: the document's text,
// paragraphs and pictures (RtfWriter.cpp), tables (RtfWriterTables.cpp), and
// notes, objects and the groups kept as read (RtfWriterNotes.cpp).

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPixmap>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <atomic>
#include <charconv>
#include <climits>
#include <utility>
#include <vector>

#include "platform/core/TextCodec.h"
#include "richtext/Rtf.h"
#include "richtext/RtfFormat.h"

namespace richtext::writer_detail {

class Writer {
  public:
    explicit Writer(const QTextDocument* doc) : doc_(doc) {}
    QByteArray run();

  private:
    void collect();
    int fontIndex(const QTextCharFormat& f) const;
    int colorIndex(const QColor& c) const;
    void addColor(const QColor& c);
    QByteArray charFormat(const QTextCharFormat& f) const;
    void writeFrame(QTextFrame* frame, bool intbl);
    void writeTable(QTextTable* table, bool goesOn);
    void cellFormat(const QTextTableCellFormat& f);
    void collectCellColors(QTextFrame* frame);
    void writeBlock(const QTextBlock& block, bool intbl);
    void writeParaFormat(const QTextBlock& block, bool intbl);
    void writeText(const QString& text);
    void writeImage(const QTextImageFormat& f);
    // groups kept as read, notes and objects
    void writeKept(const QVariantList& item, int bytesAt);
    void writeKeptUpTo(const QVariantList& kept, qsizetype* next, int offset);
    void writeNoteMark(const QTextCharFormat& f, const QString& text);
    void writeNote(int id);
    void switchObject(const QTextCharFormat& f);
    void closeObject();
    bool skippedInText(const QTextBlock& block) const;
    void setUc(int n);
    void openGroup();
    void closeGroup();
    void num(const char* word, qint64 v) {
        out_ += word;
        char digits[24];  // written in place: this runs for every character outside GBK
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        out_.append(digits, qsizetype(end - digits));
    }

    const QTextDocument* doc_;
    QByteArray out_;
    QStringList fonts_;
    QHash<QString, int> fontIdx_;
    int symbolFont_ = -1;
    QList<QColor> colors_;
    QHash<QRgb, int> colorIdx_;
    int uc_ = 1;
    std::vector<int> groups_;  // the \uc value outside each open group
    QString field_;            // instruction of the field being written
    bool firstBlock_ = true;
    // Notes: the paragraphs of each, in the order of the document; which
    // were written at their mark; whether a note's text is being written.
    QHash<int, std::vector<QTextBlock>> notes_;
    std::vector<int> noteOrder_;
    QSet<int> notesWritten_;
    enum class Mode { Text, Note, Loose } mode_ = Mode::Text;
    // Kept groups and objects are written once, however many paragraphs
    // carry them (a split paragraph carries its groups twice).
    QSet<const char*> keptWritten_;
    QByteArray object_;        // the shell of the object whose result is being written
    bool objectOpen_ = false;  // and whether it was written around it
};

}  // namespace richtext::writer_detail
