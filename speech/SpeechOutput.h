#pragma once

#include <QObject>
#include <QString>

// The three things the program asks of a speech synthesiser. Calls return at once;
// a failure found later is announced through failed(), on the caller's thread.
class SpeechOutput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void SetVolume(int volume) = 0;
    virtual void SetRate(int rate) = 0;
    // Queued behind anything still being spoken; never cuts it off. The name is what
    // the window shows and what a message quotes; the reading, when not empty, is
    // what the teacher set it to be spoken as.
    virtual void Speak(const QString& name, const QString& reading) = 0;

signals:
    void failed(const QString& message);
};
