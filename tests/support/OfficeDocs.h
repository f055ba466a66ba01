/*
 * Builds a flat OpenDocument text as bytes. It has a page header, a footnote, an endnote and one
 * bookmark. Its name is the caller's, put in at the "@" placeholder.
 */
#pragma once
// A small flat OpenDocument text with what Word documents carry beside the
// text: a header, a bookmark (named `bookmark`), a footnote and an endnote.

#include <QByteArray>
#include <QString>

namespace testsupport {

inline QByteArray notesDocument(const QString& bookmark) {
    // A raw string, so the XML's quotes and backslashes need no escaping. The non-ASCII text goes
    // into the bytes as the source file's encoding.
    QByteArray doc = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="pm1">
   <style:header><text:p>页眉文字</text:p></style:header>
  </style:master-page>
 </office:master-styles>
 <office:body><office:text>
  <text:p>正文<text:bookmark-start text:name="@"/>前面<text:bookmark-end text:name="@"/>的句子<text:note text:id="ftn1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>脚注的文字</text:p></text:note-body></text:note>结束。</text:p>
  <text:p>第二段<text:note text:id="edn1" text:note-class="endnote"><text:note-citation>i</text:note-citation><text:note-body><text:p>尾注的文字</text:p></text:note-body></text:note>。</text:p>
 </office:text></office:body></office:document>
)";
    // QByteArray::replace changes every occurrence, so both bookmark-start and bookmark-end get
    // the name. With "甲", each tag gets text:name="甲". The name goes in unescaped as UTF-8.
    return doc.replace("\"@\"", "\"" + bookmark.toUtf8() + "\"");
}

}  // namespace testsupport
