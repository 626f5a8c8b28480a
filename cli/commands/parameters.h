// SPDX-License-Identifier: Apache-2.0
#pragma once

// Values as the command line writes them: line settings, numbers, and the
// module's parameters that get reads and set sends. Each value syntax of the
// module's command table has one parser and one reader here, so a settable
// parameter is one row of that table and nothing in the command line.

#include "core/protocol/commands.h"
#include "core/protocol/line_table.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace radioset::cli {

// "none", "odd", "even".
QString ParityName(int index);
// Every rate and every parity as the command line writes them.
QStringList RateWords();
QStringList ParityWords();
// "9600 none".
QString LineText(const LineChoice& line);

// Each throws a usage failure naming --option and what it expects.
int RateIndex(const QString& option, const QString& text);
int ParityIndex(const QString& option, const QString& text);
int BoundedInt(const QString& option, const QString& text, int min, int max);

// An option of set, for the option table.
struct ParameterOption {
    QString name;      // without the dashes
    QString valueName; // "RATE"
    QString help;
    QStringList words; // what completion offers; empty when anything goes
};

// Every option of set, in the order set sends its requests.
std::vector<ParameterOption> ParameterOptions();

struct SetRequest {
    QString what; // "set channel 12", as progress and errors name it
    Request request;
    // A resent request would go out at a line the module may have left.
    bool changesLine = false;
    // Its row in the module's table, and the value it carries.
    const CommandDef* command = nullptr;
    std::uint8_t value = 0;
};

// The value of an option of set, when given.
using OptionValue = std::function<std::optional<QString>(const QString& name)>;

// The requests for the options given, in the order of the module's table;
// every value is judged before any is sent. `line` is the line the
// command opens, which a serial-line change starts from.
std::vector<SetRequest> SetRequests(const OptionValue& value, const LineChoice& line);

// What get reads, in order: every command of the table that reads a value.
std::vector<const CommandDef*> ReadCommands();

// One value get read, as its text line and JSON fields name it.
struct Reading {
    QString text;       // "air-rate 9600"
    QString value;      // "9600", as set and a configuration write it
    QJsonObject fields; // {"air_rate": 9600, "air_rate_code": 150}
};
Reading Read(const CommandDef& command, std::uint8_t value);

} // namespace radioset::cli
