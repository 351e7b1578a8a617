#pragma once

#include "roll/Failure.h"

#include <QString>

// The message a step ends with, or "" when it succeeds.
template <typename Step>
QString messageOf(Step step)
{
    try {
        step();
        return {};
    } catch (const Failure& failure) {
        return failure.message();
    }
}
