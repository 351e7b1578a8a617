/*
 * Builds the window's menu once, in the order its constructor adds the entries; afterwards only
 * the class submenu is refilled, by showClasses. On/off entries come from the settings table and
 * report through one signal that carries their row, while a class entry calls the callback given
 * with the list. The remaining actions are only created here, with nothing connected to them.
 */
#include "app/ContextMenu.h"

#include <QKeySequence>
#include <QProxyStyle>
#include <QShortcut>

using namespace Qt::StringLiterals;

namespace {

// A menu taller than the screen scrolls instead of adding columns, which for a
// school's worth of classes end up wider than the screen.
class ScrollingMenuStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QAction* named(QAction* action, const QString& objectName, bool checkable = false)
{
    action->setObjectName(objectName);
    action->setCheckable(checkable);
    return action;
}

} // namespace

ContextMenu::ContextMenu(QWidget* window) : QMenu(window)
{
    setObjectName(u"ContextMenu"_s);
    setAccessibleName(u"点名选项"_s);
    addChoices(Setting::MenuPart::Round);
    newRound = named(addAction(u"重新开始一轮"_s), u"NewRoundAction"_s);
    absentees = named(addAction(u"今天缺席…"_s), u"AbsenteesAction"_s);
    addSeparator();
    classes = addMenu(u"班级"_s);
    classes->setObjectName(u"ClassMenu"_s);
    auto* scrolling = new ScrollingMenuStyle;
    // setStyle does not take ownership, so the submenu is made the style's parent and deletes it.
    scrolling->setParent(classes);
    classes->setStyle(scrolling);
    addSeparator();
    addChoices(Setting::MenuPart::Window);
    addSeparator();
    addChoices(Setting::MenuPart::Record);
    openRecord = named(addAction(u"打开点名记录"_s), u"OpenRecordAction"_s);
    // Until 每人一次 is on there is no round to begin.
    newRound->setEnabled(false);

    // The keys every desktop opens a context menu with.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* keyboard = new QShortcut(key, window);
        connect(keyboard, &QShortcut::activated, this,
                [this, window] { popup(window->mapToGlobal(window->rect().center())); });
    }
}

void ContextMenu::addChoices(Setting::MenuPart part)
{
    for (const Setting* row : Settings::table()) {
        if (row->menuPart != part)
            continue;
        QAction* action = named(addAction(row->menuText), row->key + u"Action"_s, true);
        // Keyed by the row's address: choice() finds the action only for the table's own Setting,
        // and at() throws for a copy.
        choices[row] = action;
        // triggered, unlike toggled, stays silent on setChecked, so ticking an entry from code
        // does not emit chosen.
        connect(action, &QAction::triggered, this, [this, row](bool on) { emit chosen(*row, on); });
    }
}

void ContextMenu::showClasses(const std::vector<ClassList>& lists, const ClassList& inUse, bool enabled,
                              const std::function<void(const ClassList&)>& chosen)
{
    classes->clear();
    for (const ClassList& list : lists) {
        QAction* action = classes->addAction(list.name);
        action->setCheckable(true);
        // Both must match: of two sheets in one file, only the sheet in use is ticked.
        action->setChecked(list.fileName == inUse.fileName && list.sheet == inUse.sheet);
        action->setEnabled(enabled);
        // The list is captured by value, so the entry still works after the caller's vector is
        // gone.
        connect(action, &QAction::triggered, this, [list, chosen] { chosen(list); });
    }
}
