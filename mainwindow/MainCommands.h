#pragma once
// Every command of the main window in one table: the menu bar (MainMenu1),
// the first tool bar (ToolBar1), the title list's popup (PopupMenu1) and the
// viewer's popup (PopupMenu2).

#include <vector>

#include "widgets/CommandTable.h"

class TMainForm;

std::vector<commands::Command> mainWindowCommands(TMainForm& w);
