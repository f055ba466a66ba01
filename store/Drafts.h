#pragma once
// The editor's unsaved work, kept inside the library (encrypted like it) in
// the table "yunjan$draft" while the editor has changes: written after a
// pause in typing and when the desktop session ends, offered at the next
// start, dropped once the article is saved or the user throws the changes
// away. There is one draft at a time.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include "store/Engine.h"

namespace store {

struct Draft {
    enum class Mode { Add, Modify };
    Mode mode = Mode::Add;
    QString table;         // the workbook table ("datum".."datum3"); empty when unknown
    qint64 articleId = 0;  // modify: the article's id in table; 0 in add mode
    QString group;         // category text
    QString title;
    bool isFormat = false;  // the editor's "是否保存文章格式"
    QByteArray body;        // the editor's pane as RTF (whatever the flag says)
    QDateTime savedAt;      // UTC; set when written
};

// Replaces the draft by d (one transaction; savedAt := now when d has none).
// Throws StoreError; the earlier draft then stays as it was.
void saveDraft(Connection& c, const Draft& d);
// The draft, if any.
std::optional<Draft> loadDraft(Connection& c);
// Forgets the draft (nothing when there is none).
void dropDraft(Connection& c);

// Moves the draft into the recycle bin and drops it, in one transaction;
// returns whether there was one. Its body goes in as the editor would have
// saved it (RTF with the format flag, otherwise the plain text).
bool moveDraftToBin(Connection& c);

// Text an earlier version kept at the end of a session (RTF of the editor's
// pane, in "yunjan$recovery"): becomes an add-mode draft without a title, or
// goes to the recycle bin when a draft is already there. The old table is
// dropped. Returns whether there was such a text.
bool adoptRecoveryText(Connection& c);
// The same for an RTF text an even earlier version left in a plain file.
void adoptRecoveryText(Connection& c, const QByteArray& rtf);

}  // namespace store
