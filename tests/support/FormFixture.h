#pragma once

#include "app/MainForm.h"
#include "app/MessageBoxes.h"
#include "tests/support/Prepare.h"
#include "tests/support/RecordingSpeech.h"
#include "tests/support/TestFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// A main window started in a directory of its own, with the voice off, boxes
// collected instead of shown and speech recorded instead of heard.
class FormFixture {
public:
    // For a file that is not there at all.
    static constexpr std::nullopt_t NoFile = std::nullopt;

    // What the directory holds when the window starts, named at the call:
    // FormFixture fixture({.list = "A\nB\n", .settings = "[Convention]\nSpeak=1\n"});
    struct Start {
        std::optional<QByteArray> list = "A\n";
        std::optional<QByteArray> settings = "[Convention]\nSpeak=0\n";
        QString settingsDirectory = {}; // below the directory, ending in '/'; empty: the directory itself
        Prepare prepare = {};           // runs last, and may change the current directory
    };

    FormFixture() : FormFixture(Start()) {}
    explicit FormFixture(const Start& start) : settingsDirectory(dir.path() + u'/' + start.settingsDirectory)
    {
        prepareDirectory(start); // a failure here is reported; the window starts all the same
        MessageBoxes::interceptForTests([this](const MessageBoxes::Shown& box) { shown << box; });
        form = std::make_unique<TForm1>(std::make_unique<RecordingSpeech>(spoken), settingsDirectory);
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
    QPushButton* startButton() const { return child<QPushButton>(QStringLiteral("sButton1")); }
    QCheckBox* voiceBox() const { return child<QCheckBox>(QStringLiteral("sCheckBox1")); }
    QLabel* nameDisplay() const { return child<QLabel>(QStringLiteral("Label1")); }

    void click(const QString& name) const
    {
        auto* target = child<QAbstractButton>(name);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton);
    }

    QString listPath() const { return dir.filePath(QStringLiteral("名单.txt")); }
    QString configPath() const { return settingsDirectory + QStringLiteral("Config.ini"); }
    // The settings file as it is now, "<none>" when there is none.
    QByteArray configText() const { return readFile(configPath()).value_or("<none>"); }

    // The boxes shown so far, those that wait for their handler to return included.
    QList<MessageBoxes::Shown>& boxes()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        return shown;
    }

    QTemporaryDir dir;
    QStringList spoken;
    std::unique_ptr<TForm1> form;

private:
    void prepareDirectory(const Start& start) const
    {
        QVERIFY(dir.isValid());
        QVERIFY(QDir::setCurrent(dir.path()));
        if (start.list)
            QVERIFY(writeFile(listPath(), *start.list));
        if (start.settings) {
            QVERIFY(QDir().mkpath(settingsDirectory));
            QVERIFY(writeFile(configPath(), *start.settings));
        }
        if (start.prepare)
            start.prepare(QDir(dir.path()));
    }

    QString settingsDirectory;
    QList<MessageBoxes::Shown> shown;
};
