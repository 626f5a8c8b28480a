// SPDX-License-Identifier: Apache-2.0
#include "window/form/plan_file.h"

#include "core/base/inifile.h"
#include "core/plan/plan_format.h"
#include "window/controls/dialogs.h"
#include "window/form/channel_edits.h"
#include "window/form/form1.h"

#include <QGroupBox>
#include <QLineEdit>

namespace radioset {

namespace {

QLineEdit* FrequencyEdit(TForm1& form, bool transmit, int channel)
{
    return transmit ? TxFrequencyEdit(form, channel) : RxFrequencyEdit(form, channel);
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
    const IniFile ini(*file);
    ForEachPlanEntry([&](bool transmit, int channel) {
        QLineEdit* edit = FrequencyEdit(form, transmit, channel);
        if (!edit)
            return;
        // Loaded whole: the edits limit typing only.
        edit->setText(ReadPlanEntry(ini.Document(), transmit, channel));
    });
}

} // namespace radioset
