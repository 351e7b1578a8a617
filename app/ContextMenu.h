#pragma once

#include "roll/ClassLists.h"

#include <QMenu>

#include <functional>
#include <vector>

// The window's one menu, opened by a right-click anywhere in it, the Menu key or
// Shift+F10. It holds every choice beyond the plain roll, so that the window
// itself looks as it always has.
class ContextMenu final : public QMenu {
    Q_OBJECT
public:
    explicit ContextMenu(QWidget* window);

    // The class lists, the one in use ticked; `enabled` is false while the roll runs.
    void showClasses(const std::vector<ClassList>& lists, const QByteArray& inUse, bool enabled,
                     const std::function<void(const ClassList&)>& chosen);

    QAction* const eachOnce;
    QAction* const newRound;
    QAction* const absentees;
    QMenu* const classes;
    QAction* const stayOnTop;
    QAction* const record;
    QAction* const openRecord;
};
