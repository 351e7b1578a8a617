#pragma once

#include "platform/FirstFailure.h"
#include "speech/NameQueue.h"

#include <QObject>

#include <map>

// What the voice tells of names it could not say: one message for each loss, naming
// each stop once. A lasting state of the session (no sound, no starting allowed, a
// setting the server refuses) is told with the first names it costs, and the names
// are let go without a word after that, until it is cleared.
class LossReport final : public QObject {
    Q_OBJECT
public:
    enum class Lasting { NoSound, AutoSpawnDisabled, NoMandarinVoice, Refusal };

    using QObject::QObject;

    void tell(const QList<SpokenName>& names, const QString& reason);
    void tellFirst(Lasting fault, const QList<SpokenName>& names, const QString& reason);
    void clear(Lasting fault) { latch(fault).clear(); }

signals:
    // Sent once the socket or timer handler that found the loss has returned: a
    // listener may open a box, whose event loop must not run under that handler.
    void told(const QString& message);

private:
    FirstFailure& latch(Lasting fault) { return lasting[fault]; }

    std::map<Lasting, FirstFailure> lasting;
};
