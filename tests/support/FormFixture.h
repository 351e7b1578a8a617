#pragma once

#include "app/MainForm.h"
#include "app/MessageBoxes.h"
#include "tests/support/RecordingSpeech.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// A main window started in a directory of its own, with a given list, the voice
// off, boxes collected instead of shown and speech recorded instead of heard.
// A test may change the directory before the window starts.
class FormFixture {
public:
    explicit FormFixture(const QByteArray& list = "A\n", const std::function<void(const QDir&)>& prepare = {})
    {
        using namespace Qt::StringLiterals;
        QDir::setCurrent(dir.path());
        writeFile(dir.filePath(u"名单.txt"_s), list);
        writeFile(dir.filePath(u"Config.ini"_s), "[Convention]\nSpeak=0\n");
        if (prepare)
            prepare(QDir(dir.path()));
        MessageBoxes::interceptForTests([this](const MessageBoxes::Shown& box) { boxes << box; });
        form = std::make_unique<TForm1>(std::make_unique<RecordingSpeech>(spoken), dir.path() + u'/');
    }
    ~FormFixture()
    {
        form.reset();
        MessageBoxes::interceptForTests({});
    }

    template <typename Widget = QWidget>
    Widget* child(const QString& name) const
    {
        return form->findChild<Widget*>(name);
    }

    QTemporaryDir dir;
    QList<MessageBoxes::Shown> boxes;
    QStringList spoken;
    std::unique_ptr<TForm1> form;
};
