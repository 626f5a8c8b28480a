// SPDX-License-Identifier: Apache-2.0
#include "cli/commands/parameters.h"

#include "cli/commands/exit_codes.h"
#include "cli/commands/failure.h"
#include "core/base/conversions.h"
#include "core/base/exceptions.h"
#include "core/protocol/codes.h"

#include <QJsonValue>

#include <algorithm>
#include <iterator>

namespace radioset::cli {

QString ParityName(int index)
{
    // The index must be one of 0 to kLineParityCount-1. Names are given in lower case, which the
    // parsers below compare against.
    return QLatin1String(kParityLabels[static_cast<std::size_t>(index)]).toString().toLower();
}

QString LineText(const LineChoice& line)
{
    return QStringLiteral("%1 %2").arg(line.baud()).arg(ParityName(line.parityIndex));
}

QString OptionLabel(const QString& name)
{
    return QStringLiteral("--") + name;
}

int RateIndex(const QString& option, const QString& text)
{
    // Case and spaces are ignored and a trailing "bps" is dropped, so " 9600BPS " is read as 9600.
    // Only a rate listed in kLineRates gives an index.
    QString t = text.trimmed().toLower();
    if (t.endsWith(QLatin1String("bps")))
        t.chop(3);
    bool ok = false;
    const int rate = t.toInt(&ok);
    if (const std::optional<int> index = RateIndexOf(rate); ok && index)
        return *index;
    QStringList rates = RateWords();
    const QString last = rates.takeLast();
    // The message lists every rate, with "or" before the last. Usage throws, so nothing is
    // returned on this path.
    Usage(QStringLiteral("%1 '%2': expected %3 or %4").arg(option, text, rates.join(QStringLiteral(", ")), last));
}

int ParityIndex(const QString& option, const QString& text)
{
    const QString t = text.trimmed().toLower();
    for (int i = 0; i < kLineParityCount; ++i)
        if (t == ParityName(i) || t == ParityName(i).left(1))
            return i;
    Usage(QStringLiteral("%1 '%2': expected none, odd or even").arg(option, text));
}

int BoundedInt(const QString& option, const QString& text, int min, int max)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // Both bounds are inclusive. Text that is not a whole number fails the same way as a number
    // out of range.
    if (!ok || n < min || n > max)
        Usage(QStringLiteral("%1 '%2': expected a whole number from %3 to %4").arg(option, text).arg(min).arg(max));
    return n;
}

QStringList RateWords()
{
    QStringList words;
    for (const int rate : kLineRates)
        words << QString::number(rate);
    return words;
}

QStringList ParityWords()
{
    QStringList words;
    for (int i = 0; i < kLineParityCount; ++i)
        words << ParityName(i);
    return words;
}

namespace {

// --- the words of each syntax -----------------------------------------------

// "15DB" is written "15" as well.
QStringList PowerWords()
{
    QStringList words;
    // Each power name ends in "DB", and chopped(2) drops it. That gives the bare words shown in
    // help and accepted by ParsePower.
    for (const char* name : kPowerNames)
        words << QLatin1String(name).chopped(2).toString();
    return words;
}

QString Hex(std::uint8_t value)
{
    // The value is always two upper-case digits, so 0x0A gives "0A".
    return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

QString UnknownCode(std::uint8_t value)
{
    // Unlike Hex, this gives lower-case digits after "0x", for example "unknown (code 0x7e)".
    return QStringLiteral("unknown (code 0x%1)").arg(value, 2, 16, QLatin1Char('0'));
}

constexpr int kChannelMin = 1;
constexpr int kChannelMax = 255;

// --- the syntaxes -------------------------------------------------------------

// A value parsed for its command: the byte to send, and the text that
// names it in "set channel 12".
struct SetValue {
    std::uint8_t byte = 0;
    QString text;
    // Set only for the serial line's own byte. SendSet passes it on to the session's request.
    bool changesLine = false;
};

struct Syntax {
    // A row joins a ValueSyntax to the functions that describe, parse and read back a value of
    // that syntax.
    ValueSyntax syntax;
    // The options a command of this syntax takes; `name` is its cliName.
    std::vector<ParameterOption> (*options)(const QString& name);
    // Nothing when none of them is given.
    std::optional<SetValue> (*parse)(const QString& name, const OptionSource& source, const LineChoice& line);
    // A value read back: its text and its JSON fields, named after `field`.
    void (*read)(const QString& field, std::uint8_t value, QString& text, QJsonObject& fields);
};

// Most syntaxes take one option, named as the command.
template <SetValue (*Parse)(const QString& option, const QString& text)>
std::optional<SetValue> ParseOne(const QString& name, const OptionSource& source, const LineChoice&)
{
    // The option's value is looked up by the command's own name. Error messages use the label of
    // that same option.
    const std::optional<QString> text = source.value(name);
    if (!text)
        return std::nullopt;
    return Parse(source.label(name), *text);
}

SetValue ParseAirRate(const QString& option, const QString& text)
{
    const auto i = static_cast<std::size_t>(RateIndex(option, text));
    // kAirRateCodes and kLineRates are indexed together, so the code sent for a rate sits at the
    // same index as that rate.
    return {kAirRateCodes[i], QString::number(kLineRates[i])};
}

void ReadAirRate(const QString& field, std::uint8_t code, QString& text, QJsonObject& fields)
{
    const int index = IndexOfCode(kAirRateCodes, code);
    // A code missing from kAirRateCodes gives a null rate in JSON, while the raw code is still
    // reported under "_code".
    const QJsonValue rate = index < 0 ? QJsonValue() : QJsonValue(kLineRates[static_cast<std::size_t>(index)]);
    text = index < 0 ? UnknownCode(code) : QString::number(rate.toInt());
    fields.insert(field, rate);
    fields.insert(field + QLatin1String("_code"), code);
}

// The window's number rules (StrToInt), then the range its spinner allows:
// the window would send 256 as channel 0, which nobody typing 256 means.
SetValue ParseChannel(const QString& option, const QString& text)
{
    int value = 0;
    try {
        value = StrToInt(text);
    } catch (const EConvertError& e) {
        Usage(QStringLiteral("%1: %2").arg(option, e.message()));
    }
    // The check is on the converted value, so "256" is refused here instead of being narrowed to
    // byte 0.
    if (value < kChannelMin || value > kChannelMax)
        Usage(QStringLiteral("%1 '%2': expected %3 to %4").arg(option, text).arg(kChannelMin).arg(kChannelMax));
    return {static_cast<std::uint8_t>(value), QString::number(value)};
}

void ReadNumber(const QString& field, std::uint8_t value, QString& text, QJsonObject& fields)
{
    text = QString::number(value);
    fields.insert(field, value);
}

SetValue ParsePower(const QString& option, const QString& text)
{
    QString t = text.trimmed().toUpper();
    // "15", "15db" and " 15DB " all become "15DB" before the comparison.
    if (!t.endsWith(QLatin1String("DB")))
        t += QLatin1String("DB");
    for (std::size_t i = 0; i < kPowerNames.size(); ++i)
        if (t == QLatin1String(kPowerNames[i]))
            return {static_cast<std::uint8_t>(static_cast<int>(i) + kPowerLevelMin), QLatin1String(kPowerNames[i])};
    QStringList words = PowerWords();
    const QString last = words.takeLast();
    Usage(QStringLiteral("%1 '%2': expected %3 or %4 (dB)").arg(option, text, words.join(QStringLiteral(", ")), last));
}

void ReadPower(const QString& field, std::uint8_t level, QString& text, QJsonObject& fields)
{
    const bool known = level >= kPowerLevelMin && level <= kPowerLevelMax;
    // A level outside kPowerLevelMin to kPowerLevelMax is shown as unknown, with a null JSON
    // value. The raw level is still reported under "_level".
    text = known ? QLatin1String(kPowerNames[static_cast<std::size_t>(level - kPowerLevelMin)])
                 : QStringLiteral("unknown (level %1)").arg(level);
    fields.insert(field, known ? QJsonValue(text) : QJsonValue());
    fields.insert(field + QLatin1String("_level"), level);
}

constexpr std::array<std::pair<const char*, std::uint8_t>, 2> kModes{{
    {"transparent", kTransparentMode},
    {"frame-head", kFrameHeadMode},
}};

SetValue ParseMode(const QString& option, const QString& text)
{
    const QString m = text.trimmed().toLower();
    for (const auto& [name, code] : kModes)
        if (m == QLatin1String(name))
            return {code, m};
    Usage(QStringLiteral("%1 '%2': expected %3 or %4").arg(option, text, QLatin1String(kModes[0].first),
                                                            QLatin1String(kModes[1].first)));
}

QStringList ModeWords()
{
    QStringList words;
    for (const auto& mode : kModes)
        words << QLatin1String(mode.first);
    return words;
}

void ReadMode(const QString& field, std::uint8_t code, QString& text, QJsonObject& fields)
{
    const auto* mode = std::find_if(kModes.begin(), kModes.end(), [code](const auto& m) { return m.second == code; });
    // A code not found in kModes is shown as unknown, with a null JSON value. The raw code is
    // still reported.
    text = mode == kModes.end() ? UnknownCode(code) : QLatin1String(mode->first);
    fields.insert(field, mode == kModes.end() ? QJsonValue() : QJsonValue(text));
    fields.insert(field + QLatin1String("_code"), code);
}

// The window reads "0x" + its two-character edit with StrToInt; the CLI
// keeps the edit's limit too, so "17E" is refused rather than sent as 7E.
SetValue ParseHexByte(const QString& option, const QString& text)
{
    int value = -1;
    // The length is checked before conversion. A third digit is refused even when the number would
    // fit, and -1 stands for any refusal.
    if (!text.isEmpty() && text.size() <= 2) {
        try {
            value = StrToInt(QStringLiteral("0x") + text);
        } catch (const EConvertError&) {
            value = -1;
        }
    }
    if (value < 0 || value > 0xFF)
        Usage(QStringLiteral("%1 '%2': expected one or two hexadecimal digits").arg(option, text));
    // The text is always upper case, so "7e" is sent as 0x7E and named "7E".
    return {static_cast<std::uint8_t>(value), Hex(static_cast<std::uint8_t>(value))};
}

void ReadHexByte(const QString& field, std::uint8_t value, QString& text, QJsonObject& fields)
{
    text = Hex(value);
    fields.insert(field, text);
}

// The serial line's rate and parity travel in one byte; the one not given
// stays as the command opens the line.
constexpr const char* kSerialParity = "serial-parity";

std::optional<SetValue> ParseSerialLine(const QString& name, const OptionSource& source, const LineChoice& line)
{
    const std::optional<QString> rate = source.value(name);
    const std::optional<QString> parity = source.value(QLatin1String(kSerialParity));
    if (!rate && !parity)
        return std::nullopt;
    // Whichever of rate and parity is not given is taken from the line the command opens. With a
    // 9600 none line and only --serial-parity even, the payload is for 9600 even and the text is
    // "9600 even".
    LineChoice next = line;
    if (rate)
        next.rateIndex = RateIndex(source.label(name), *rate);
    if (parity)
        next.parityIndex = ParityIndex(source.label(QLatin1String(kSerialParity)), *parity);
    // This is the only syntax that marks its request as changing the line.
    return SetValue{SerialRatePayload(next.rateIndex, next.parityIndex), LineText(next), true};
}

void ReadSerialLine(const QString& field, std::uint8_t payload, QString& text, QJsonObject& fields)
{
    // A payload that SerialRateChoice cannot decode is shown as unknown, with a null JSON value,
    // next to its raw code.
    const std::optional<LineChoice> line = SerialRateChoice(payload);
    text = line ? LineText(*line) : UnknownCode(payload);
    fields.insert(field, line ? QJsonValue(text) : QJsonValue());
    fields.insert(field + QLatin1String("_code"), payload);
}

std::vector<ParameterOption> One(const QString& name, const char* valueName, const QString& help,
                                 const QStringList& words = {})
{
    // The single option is named after the command. It carries the value name and help text shown
    // for it, and the accepted words if there is a fixed set.
    return {{name, QLatin1String(valueName), help, words}};
}

// The table is searched linearly by SyntaxOf. A command whose syntax has no row here fails with an
// internal failure when its options are listed, when it is parsed, or when it is read back.
const Syntax kSyntaxes[] = {
    {ValueSyntax::AirRate,
     [](const QString& name) { return One(name, "RATE", RateWords().join(u'|'), RateWords()); },
     ParseOne<ParseAirRate>, ReadAirRate},
    {ValueSyntax::Channel,
     [](const QString& name) { return One(name, "N", QStringLiteral("%1..%2").arg(kChannelMin).arg(kChannelMax)); },
     ParseOne<ParseChannel>, ReadNumber},
    {ValueSyntax::Power,
     [](const QString& name) {
         return One(name, "DB", PowerWords().join(u'|') + QStringLiteral(R"( (dB, "DB" suffix allowed))"), PowerWords());
     },
     ParseOne<ParsePower>, ReadPower},
    {ValueSyntax::WorkMode, [](const QString& name) { return One(name, "MODE", ModeWords().join(u'|'), ModeWords()); },
     ParseOne<ParseMode>, ReadMode},
    {ValueSyntax::HexByte,
     [](const QString& name) { return One(name, "HH", QStringLiteral("one or two hexadecimal digits")); },
     ParseOne<ParseHexByte>, ReadHexByte},
    {ValueSyntax::SerialLine,
     [](const QString& name) {
         // This is the only syntax with two options. The second, serial-parity, is named the same
         // for every command of this syntax.
         return std::vector<ParameterOption>{
             {name, QStringLiteral("RATE"),
              QStringLiteral("the module's own baud rate, sent last; the module then listens at the new "
                             "setting only (defaults to the current --baud)"),
              RateWords()},
             {QLatin1String(kSerialParity), QStringLiteral("PARITY"),
              QStringLiteral("%1: the module's own parity, sent with --%2 (defaults to the current --parity)")
                  .arg(ParityWords().join(u'|'), name),
              ParityWords()},
         };
     },
     ParseSerialLine, ReadSerialLine},
};

const Syntax& SyntaxOf(const CommandDef& command)
{
    const auto* syntax = std::find_if(std::begin(kSyntaxes), std::end(kSyntaxes),
                                      [&command](const Syntax& s) { return s.syntax == command.syntax; });
    if (syntax == std::end(kSyntaxes))
        throw Failure{FailureKind::Internal, QStringLiteral("%1: no value syntax").arg(QLatin1String(command.what))};
    return *syntax;
}

// The commands set offers: named on the command line, and not reads.
std::vector<const CommandDef*> SetCommands()
{
    // Commands are kept in Commands() order. That order decides both the order of the options and
    // the order in which requests are sent.
    std::vector<const CommandDef*> commands;
    for (const CommandDef& c : Commands())
        if (c.cliName && !c.reads)
            commands.push_back(&c);
    return commands;
}

} // namespace

std::vector<ParameterOption> ParameterOptions()
{
    std::vector<ParameterOption> options;
    for (const CommandDef* c : SetCommands()) {
        // The options of each command are appended in turn, so the serial line adds two options
        // where every other syntax adds one.
        const std::vector<ParameterOption> own = SyntaxOf(*c).options(QLatin1String(c->cliName));
        options.insert(options.end(), own.begin(), own.end());
    }
    return options;
}

std::vector<SetRequest> SetRequests(const OptionSource& source, const LineChoice& line)
{
    std::vector<SetRequest> requests;
    for (const CommandDef* c : SetCommands()) {
        // Each value is parsed in turn. A bad one throws a usage failure before any request has
        // been built, let alone sent. A command whose option was not given adds nothing.
        if (const std::optional<SetValue> v = SyntaxOf(*c).parse(QLatin1String(c->cliName), source, line))
            requests.push_back({QStringLiteral("%1 %2").arg(QLatin1String(c->what), v->text), MakeRequest(c->code, v->byte),
                                v->changesLine, c, v->byte});
    }
    return requests;
}

std::vector<const CommandDef*> ReadCommands()
{
    std::vector<const CommandDef*> commands;
    // These are the commands get reads, taken in Commands() order.
    for (const CommandDef& c : Commands())
        if (c.cliName && c.reads)
            commands.push_back(&c);
    return commands;
}

Reading Read(const CommandDef& command, std::uint8_t value)
{
    const QString name = QLatin1String(command.cliName);
    Reading reading;
    // The JSON field is named after cliName with each '-' made '_'. A name "a-b" gives the field
    // "a_b" and, for a code, "a_b_code".
    SyntaxOf(command).read(QString(name).replace(u'-', u'_'), value, reading.value, reading.fields);
    // The text gives the command's name and then the value, in the form get prints on each of its
    // lines.
    reading.text = name + QLatin1Char(' ') + reading.value;
    return reading;
}

} // namespace radioset::cli
