#pragma once
// Category lists and renaming (merging) of a category inside one workbook.

#include <QString>
#include <QStringList>

#include "store/Engine.h"

namespace store {

// "全部" heads every category list and stands for all articles; it is never
// stored: a category of that name becomes "未分类".
QString storedCategory(const QString& category);

// Gives the articles of table that carry "全部" (written by an earlier version
// or by another program) the category "未分类". Every path that brings rows
// in from elsewhere (transfer, append, conversion, opening) runs it.
void repairStoredCategories(Connection& c, const QString& table);

// The distinct categories of a table in the order its rows are stored,
// duplicates that differ only in letter case removed (the first one kept),
// null read as "". StoreError when the table does not exist.
QStringList readCategories(Connection& c, const QString& table);

// Whether renaming oldName to newName merges two categories: another
// category of the table already has the name to be stored, compared as the
// engine compares (Latin letter case ignored). Read from the table itself.
bool renameMerges(Connection& c, const QString& table, const QString& oldName,
                  const QString& newName);

// Every article of oldName gets newName (merging when newName exists); the
// empty oldName is the category of the rows whose category is empty or null.
// newName "全部" stores "未分类".
void renameCategory(Connection& c, const QString& table, const QString& oldName,
                    const QString& newName);

}  // namespace store
