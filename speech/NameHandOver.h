#pragma once

#include "speech/NameQueue.h"

#include <QObject>
#include <QTimer>

#include <chrono>

class VoiceSession;

// This client's names on the connection of the moment: handed over, held to their
// bounds to begin and to end, and what was said checked against the dummy module
// once nothing more is being said. It finds what is late; what that costs the
// server is for the server link to decide.
class NameHandOver final : public QObject {
    Q_OBJECT
public:
    NameHandOver(std::chrono::milliseconds beginBound, std::chrono::milliseconds endBound, QObject* parent = nullptr);

    // The connection the names go to from now on, and the bound for its next name to begin in.
    void attach(VoiceSession* session, std::chrono::milliseconds beginBound);
    void setBeginBound(std::chrono::milliseconds bound) { names.setBeginBound(bound); }
    // Nothing is said or checked until the next connection.
    void detach();

    bool canSay(const SpokenName& name) const;
    void hand(SpokenName name);
    // An event of the connection's; once its last name has ended and nothing more is
    // to be said, the voice is checked.
    void take(int code, quint64 message, bool moreToSay);
    void voiceWorks();
    // Said since the voice last worked, by the dummy module's recorded sentence instead.
    QList<SpokenName> voiceIsDummy();

    // Everything not yet done with, in the order it was handed over.
    QList<SpokenName> takeAll();
    bool empty() const { return names.empty(); }

signals:
    void lost(const QList<SpokenName>& names, const QString& reason);
    // A name of this client's began: a voice module is loaded.
    void begun();
    // A name did not begin, or did not end, within its bound.
    void overdue(NameQueue::Overdue which, std::chrono::milliseconds bound);

private:
    void checkDeadlines();

    VoiceSession* session = nullptr;
    NameQueue names;
    // Said since the voice module was last seen working; a module that died says
    // its recorded sentence for them.
    QList<SpokenName> saidSinceVoiceCheck;
    bool checkingOverdueVoice = false;
    QTimer deadlineTimer;
};
