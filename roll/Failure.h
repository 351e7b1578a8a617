#pragma once

#include <QString>
#include <stdexcept>

// The one exception type of the program: its message is what the error box shows.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromStdString(what()); }
};
