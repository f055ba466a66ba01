#pragma once
// Each article's history inside the library.
//
// Identity: an article is its id (rowid) within its workbook table. The table
// "yunjan$stamps" keeps, per (table, id), when the article was created and
// when it was last changed; triggers on the workbook tables write it, so every
// path that adds or changes articles (editor, import, transfer, append) keeps
// it without knowing about it. Articles that were there before the triggers
// have no row until their first change, and then no creation time: it is not
// known and is not made up.
//
// Versions: every Modify keeps the text it replaces in "yunjan$versions"
// (bodies compressed). An article's versions are thinned on each write: every
// version of the last 7 days, the newest of each day for the 30 days before
// that, the newest of each month before that. Versions and stamps stay when
// the article is deleted (a recycle bin can give them back); they follow it
// when it moves to another workbook.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "store/ArticleStore.h"

namespace store {

// When an article was created and last changed (invalid: not known).
struct ArticleStamp {
    QDateTime created;
    QDateTime modified;
};

// The stored fields of one state of an article.
struct VersionText {
    QString group;  // category as stored
    QString title;
    bool isFormat = false;
    QByteArray body;  // RTF bytes when isFormat, else UTF-8 text
};

// One kept version, without its body.
struct VersionInfo {
    qint64 id = 0;
    QDateTime replaced;  // when a save replaced it (UTC)
    QDateTime saved;     // when it had been written (invalid: not known)
    QString group;
    QString title;
    bool isFormat = false;
    qint64 size = 0;  // body bytes before compression
};

// Puts the stamp triggers on the workbook tables that lack them (and creates
// the tables of this module). Cheap when everything is in place. Throws
// StoreError.
void installArticleHistory(Connection& c);

// The stamp of an article, none when nothing is known about it.
std::optional<ArticleStamp> articleStamp(Connection& c, const QString& table, qint64 id);

// An article got a new identity (moved to another workbook): its stamp and
// versions go with it. Without a stamp of its own the new row keeps none
// either (its creation stays unknown). Runs inside the caller's transaction.
void carryArticleHistory(Connection& c, const QString& fromTable, qint64 fromId,
                         const QString& toTable, qint64 toId);
// The same for articles moved together: pairs (id in fromTable, id in toTable).
void carryArticlesHistory(Connection& c, const QString& fromTable, const QString& toTable,
                          const QList<QPair<qint64, qint64>>& moved);
// Forgets stamp and versions of an article that is gone for good.
void forgetArticleHistory(Connection& c, const QString& table, qint64 id);

// Carries and forgets the history of many articles with statements prepared
// once (the recycle bin restores and deletes whole workbooks). Does nothing
// while the library keeps no history. Runs inside the caller's transaction.
//
// `versionsBefore`, when valid, says that another article holds the old
// identity now: only the versions replaced before that time are the
// article's own, and the stamp under that identity belongs to the other one.
class ArticleHistory {
  public:
    explicit ArticleHistory(Connection& c);
    ~ArticleHistory();
    ArticleHistory(const ArticleHistory&) = delete;
    ArticleHistory& operator=(const ArticleHistory&) = delete;

    // Whether the library keeps any history to carry or forget.
    bool active() const { return st_ != nullptr; }
    std::optional<ArticleStamp> stamp(const QString& table, qint64 id);
    // Sets the stamp (none: removes it).
    void setStamp(const QString& table, qint64 id, const std::optional<ArticleStamp>& stamp);
    void carry(const QString& fromTable, qint64 fromId, const QString& toTable, qint64 toId,
               const QDateTime& versionsBefore = {});
    void forget(const QString& table, qint64 id, const QDateTime& versionsBefore = {});

  private:
    struct Statements;
    std::unique_ptr<Statements> st_;  // none without history tables
};

// Keeps `old` as a version of the article replaced at `now`, then thins the
// article's versions. Runs inside the caller's transaction.
void keepVersion(Connection& c, const QString& table, qint64 id, const VersionText& old,
                 const QDateTime& now);
// q (a query of one workbook table) is positioned on an article that is
// about to be written with `next`: its current fields are kept as a version
// of that article unless they equal `next`.
void keepReplacedVersion(Connection& c, const RecordSet& q, const VersionText& next,
                         const QDateTime& now);

// The article's versions, newest first.
QList<VersionInfo> articleVersions(Connection& c, const QString& table, qint64 id);
// The fields of one version (StoreError when it does not exist).
VersionText versionText(Connection& c, qint64 versionId);

// Writes the version back into the article, as a Modify does: the text it
// replaces becomes a version itself. Then reopens the main record set
// (ListReopenError when only that fails). Throws StoreError.
void restoreVersion(ArticleStore& s, const QString& table, qint64 id, qint64 versionId);

// The thinning rule on the times of one article's versions (any order):
// whether each is kept at `now` (local calendar days and months).
QList<bool> versionsToKeep(const QList<QDateTime>& times, const QDateTime& now);

}  // namespace store
