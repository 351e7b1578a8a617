#include "app/FailureReporting.h"

#include "app/MessageBoxes.h"
#include "roll/Failure.h"

QString errorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void reportFailures(QWidget* owner, const std::function<void()>& step)
{
    try {
        step();
    } catch (const Failure& failure) {
        MessageBoxes::ShowError(owner, errorBoxText(failure.message()));
    } catch (const std::exception& error) {
        MessageBoxes::ShowError(owner, errorBoxText(QString::fromLocal8Bit(error.what())));
    }
}
