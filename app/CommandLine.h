#pragma once

#include <QByteArray>

// What the program was asked for on its command line. Nothing there opens a window
// but no argument at all: a shortcut with a typo must not open a second window.
struct CommandLine {
    enum class Action { OpenWindow, Toggle, Help, Version, Wrong };

    Action action = Action::OpenWindow;
    // What to print: for Help and Version on standard output, for Wrong on standard
    // error; then the program ends with exitCode().
    QByteArray text;

    static CommandLine parse(int argc, const char* const* argv);
    int exitCode() const { return action == Action::Wrong ? 2 : 0; }
};
