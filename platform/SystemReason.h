#pragma once

#include <QString>

#include <cstring>

// The system's description of an errno value, in its own words and language.
inline QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
