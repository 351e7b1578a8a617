/*
 * Runs a step, catches a Failure or std::exception from it in one shared function and gives the
 * text to an error box, by a different MessageBoxes call for each of the two guards.
 */
#include "app/FailureReporting.h"

#include "app/MessageBoxes.h"
#include "roll/Failure.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> failureOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const Failure& failure) {
        return errorBoxText(failure.message());
    } catch (const std::exception& error) {
        return errorBoxText(QString::fromLocal8Bit(error.what()));
    }
    return std::nullopt;
}

} // namespace

QString errorBoxText(const QString& message)
{
    // A Chinese sentence ends in its own full stop: "。." would be two.
    static const QString fullWidthEnds = u"。！？…）」』”"_s;
    // A message "Not found" gains a "."; "Done!" stays as it is because "!" sorts below ".", and
    // "找不到。" because its end is in the list.
    if (!message.isEmpty() && message.back().unicode() > u'.' && !fullWidthEnds.contains(message.back()))
        return message + u'.';
    return message;
}

void reportStartUpFailures(QWidget* owner, const std::function<void()>& step)
{
    if (const auto text = failureOf(step))
        MessageBoxes::ShowError(owner, *text);
}

void reportFailures(QWidget* owner, const std::function<void()>& step)
{
    if (const auto text = failureOf(step))
        MessageBoxes::postError(owner, *text);
}
