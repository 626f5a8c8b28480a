// SPDX-License-Identifier: Apache-2.0
#include "window/form/plan_file.h"

#include "core/base/inifile.h"
#include "core/plan/plan_file.h"
#include "core/plan/plan_format.h"
#include "window/controls/dialogs.h"
#include "window/form/channel_edits.h"
#include "window/form/form1.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>

#include <functional>

namespace radioset {

namespace {

QLineEdit* FrequencyEdit(TForm1& form, bool transmit, int channel)
{
    return transmit ? TxFrequencyEdit(form, channel) : RxFrequencyEdit(form, channel);
}

void ShowPlan(TForm1& form, const std::function<QString(bool transmit, int channel)>& text)
{
    ForEachPlanEntry([&](bool transmit, int channel) {
        QLineEdit* edit = FrequencyEdit(form, transmit, channel);
        if (!edit)
            return;
        // Loaded whole: the edits limit typing only.
        edit->setText(text(transmit, channel));
    });
}

// A spreadsheet's table, read as radioset-cli's plan write reads it: as an
// INI file it holds no section, and every channel would show 000000. A
// table with a fault changes no edit; the box says where the fault is.
void LoadCsvPlan(TForm1& form, const QString& file)
{
    PlanFile table;
    try {
        table = ReadPlanFile(file);
    } catch (const PlanFileFailure& failure) {
        form.Prompts.ShowMessage(
            QCoreApplication::translate("PlanFile", "The plan was not read; the channels are as they were."),
            failure.message());
        return;
    }
    ShowPlan(form, [&](bool transmit, int channel) { return table.plan.text(transmit, channel); });
}

} // namespace

void SavePlan(TForm1& form)
{
    const std::optional<QString> file = form.Prompts.ExecuteFileDialog(&form, form.SaveDialog1);
    if (!file)
        return;
    IniFile ini(*file);
    WritePlanEntries(ini.Document(), [&](bool transmit, int channel) {
        const QLineEdit* edit = FrequencyEdit(form, transmit, channel);
        return edit ? edit->text() : QString();
    });
    // One save for the whole plan: the file is either the old one or the new
    // one, never half of each.
    ini.UpdateFile();
}

void LoadPlan(TForm1& form)
{
    const std::optional<QString> file = form.Prompts.ExecuteFileDialog(&form, form.OpenDialog1);
    if (!file)
        return;
    if (IsCsvFileName(*file)) {
        LoadCsvPlan(form, *file);
        return;
    }
    const IniFile ini(*file);
    ShowPlan(form, [&](bool transmit, int channel) { return ReadPlanEntry(ini.Document(), transmit, channel); });
}

} // namespace radioset
