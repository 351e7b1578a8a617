#include "speech/SpeechMessages.h"

using namespace Qt::StringLiterals;

namespace SpeechMessages {
namespace {

QString seconds(std::chrono::milliseconds bound)
{
    return QString::number(std::chrono::duration_cast<std::chrono::seconds>(bound).count());
}

const QString Server = u"语音服务 Speech Dispatcher"_s;

} // namespace

QString notSpoken(const QStringList& names, const QString& reason)
{
    // Ended as a Chinese sentence ends: the error box adds its "." only where none is.
    if (names.isEmpty())
        return reason + u'。';
    QStringList quoted;
    for (const QString& name : names)
        quoted << u'“' + name + u'”';
    // Joined, never substituted: a name may itself hold "%1".
    return quoted.join(u'、') + u"没有读出来："_s + reason + u'。';
}

QString noAnswer(std::chrono::milliseconds bound)
{
    return Server + u"没有应答（"_s + seconds(bound) + u" 秒内没有回复）"_s;
}

QString notTheProtocol()
{
    return Server + u"的回答不合它的协议：那里的程序不是语音服务"_s;
}

QString closedByServer()
{
    return Server + u"断开了连接"_s;
}

QString cannotReach(const QString& socket, const QString& why)
{
    return u"无法连接"_s + Server + u"（“"_s + socket + u"”："_s + why + u'）';
}

QString othersSocket(const QString& socket)
{
    return u"“"_s + socket + u"”上的"_s + Server + u"属于另一个用户"_s;
}

QString settingRefused(const QString& setting, const QString& serverText)
{
    return Server + u"不接受设置“"_s + setting + u"”（"_s + serverText + u'）';
}

QString refused(const QString& serverText)
{
    return Server + u"拒绝朗读（"_s + serverText + u'）';
}

QString notBegun(std::chrono::milliseconds bound, bool ownServer)
{
    const QString taken = Server + u"收下了它，但 "_s + seconds(bound) + u" 秒后还没有开始读："_s;
    return taken + (ownServer ? u"它的语音模块已停止工作"_s : u"它的语音模块已停止工作，或者别的程序的朗读排在前面"_s);
}

QString notEnded(std::chrono::milliseconds bound)
{
    return Server + u"开始读了，但 "_s + seconds(bound) +
           u" 秒后还没有读完：它没有能用的声音输出（本会话里有 PulseAudio 或 PipeWire 之类的声音服务吗？）"_s;
}

QString voiceStoppedBeforeIt()
{
    return Server + u"的语音模块在轮到它之前停止了工作"_s;
}

QString onlyRecordedMessage()
{
    return Server + u"的语音模块已停止工作，它只会播放一段录好的英文提示"_s;
}

QString wentAwayEachTime()
{
    return u"每次要读它时，"_s + Server + u"都退出了"_s;
}

QString notInstalled()
{
    return u"没有安装"_s + Server + u"（找不到程序 speech-dispatcher）"_s;
}

QString didNotStart(std::chrono::milliseconds bound)
{
    return Server + u" 在 "_s + seconds(bound) + u" 秒内没有启动好"_s;
}

QString endedAsItStarted(const QString& serverOutput)
{
    return serverOutput.isEmpty() ? Server + u"一启动就结束了"_s
                                  : Server + u"启动时出错："_s + serverOutput;
}

QString cannotStart(const QString& why)
{
    return u"无法启动"_s + Server + u"："_s + why;
}

QString autoSpawnDisabled(const QString& configFile)
{
    return Server + u"没有运行，而它的设置（"_s + configFile + u" 里的 DisableAutoSpawn）不许别的程序启动它"_s;
}

QString noSoundOutput()
{
    return u"本会话没有声音输出（没有 PulseAudio 或 PipeWire 声音服务），所以姓名不会读出来"_s;
}

QString noMandarinVoice()
{
    return Server + u"没有能读汉字的普通话语音，别的语音会把中文姓名读错，所以中文姓名不读出来："_s
                    u"请安装软件包 speech-dispatcher-espeak-ng（它带来 espeak-ng 的普通话语音）"_s;
}

QString ownServerRestarted()
{
    return u"；语音服务正在重新启动"_s;
}

QString ownServerLeftAsItIs()
{
    return u"；语音服务刚重新启动过，还没读出一个姓名，所以 rollcall 不再重新启动它"_s;
}

QString othersServerLeftRunning()
{
    return u"；这个语音服务不是 rollcall 启动的，rollcall 不会停止它"_s;
}

QString othersServerGivenUp()
{
    return u"；这个语音服务不是 rollcall 启动的，rollcall 接下来改用自己启动的语音服务"_s;
}

} // namespace SpeechMessages
