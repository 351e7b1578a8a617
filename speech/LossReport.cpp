/*
 * Builds one message from the names lost and sends it from the event loop, with a latch for each
 * lasting fault.
 */
#include "speech/LossReport.h"

#include "speech/SpeechMessages.h"

#include <QStringList>

#include <optional>

void LossReport::tell(const QList<SpokenName>& names, const QString& reason)
{
    QStringList shown;
    std::optional<quint64> last;
    for (const SpokenName& name : names) {
        // Compares with the previous name only: stops 1, 1, 2 give two entries.
        if (name.stop != last)
            shown << name.shown;
        last = name.stop;
    }
    const QString message = SpeechMessages::notSpoken(shown, reason);
    QMetaObject::invokeMethod(this, [this, message] { emit told(message); }, Qt::QueuedConnection);
}

void LossReport::tellFirst(Lasting fault, const QList<SpokenName>& names, const QString& reason)
{
    if (latch(fault).tell())
        tell(names, reason);
}
