#pragma once

#include "roll/ClassLists.h"
#include "roll/Settings.h"

#include <QMenu>

#include <functional>
#include <map>
#include <vector>

// The window's one menu, opened by a right-click anywhere in it, the Menu key or
// Shift+F10. It holds every choice beyond the plain roll, so that the window
// itself looks as it always has. Its on/off choices are the settings table's menu
// rows, each first in its part of the menu.
class ContextMenu final : public QMenu {
    Q_OBJECT
public:
    explicit ContextMenu(QWidget* window);

    // The class lists, the one in use ticked; `enabled` is false while the roll runs.
    void showClasses(const std::vector<ClassList>& lists, const ClassList& inUse, bool enabled,
                     const std::function<void(const ClassList&)>& chosen);
    // The action of one of the table's menu rows.
    QAction* choice(const Setting& row) const { return choices.at(&row); }

    QAction* newRound = nullptr;
    QAction* absentees = nullptr;
    QMenu* classes = nullptr;
    QAction* openRecord = nullptr;

signals:
    // The teacher turned a choice on or off.
    void chosen(const Setting& row, bool on);

private:
    void addChoices(Setting::MenuPart part);

    std::map<const Setting*, QAction*> choices;
};
