#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class IniFile;
class QAction;
class QWidget;

// The menu's on/off choices as one table: each is an action, its key in the
// settings file and what turning it on or off does. All are read at start-up and
// saved when changed, in one loop, so a new choice is one row.
class MenuChoices {
public:
    struct Choice {
        QAction* action;
        QString key;
        std::function<void(bool on)> apply;
    };

    explicit MenuChoices(std::vector<Choice> table) : table(std::move(table)) {}

    // Each choice shown as it was left, and what it does done; off is how the window
    // starts. Throws as the settings file's reads do.
    void read(const IniFile& settings) const;
    // A change is applied and saved, through the window's failure guard.
    void connect(QWidget* window, IniFile& settings) const;

private:
    std::vector<Choice> table;
};
