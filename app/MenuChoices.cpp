#include "app/MenuChoices.h"

#include "app/FailureReporting.h"
#include "roll/IniFile.h"
#include "roll/VoiceSetting.h"

#include <QAction>
#include <QSignalBlocker>
#include <QWidget>

void MenuChoices::read(const IniFile& settings) const
{
    for (const Choice& choice : table) {
        const bool on = settings.ReadBool(VoiceSetting::Section, choice.key, false);
        const QSignalBlocker quiet(choice.action);
        choice.action->setChecked(on);
        if (on)
            choice.apply(true);
    }
}

void MenuChoices::connect(QWidget* window, IniFile& settings) const
{
    for (const Choice& choice : table) {
        QObject::connect(choice.action, &QAction::triggered, window, [window, &settings, choice](bool on) {
            reportFailures(window, [&] {
                choice.apply(on);
                settings.WriteString(VoiceSetting::Section, choice.key, VoiceSetting::valueFor(on));
            });
        });
    }
}
