// SPDX-License-Identifier: Apache-2.0
// A CSV plan read in memory, as plan write and plan import read it.
//
// Input: the CSV file's bytes.
//
// Beyond "no crash": a refusal is a bad CSV with at least one reason; a
// plan taken holds frequencies only, and goes out through the export, with
// each separator, and back in as the same INI text and the same plan.

#include "core/plan/plan_file.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace radioset;

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "plan CSV invariant broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray csv(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString name = QStringLiteral("p.csv");
    try {
        const PlanFile file = ParseCsvPlan(name, csv);
        for (int channel = 1; channel <= PlanChannelCount; ++channel) {
            for (const bool transmit : {true, false}) {
                const bool absent = !file.absent.text(transmit, channel).isEmpty();
                if (absent && file.plan.text(transmit, channel) != MissingPlanFrequency)
                    Fail("a text named missing is there");
                if (!absent && !FrequencyTextProblem(file.plan.text(transmit, channel)).isEmpty())
                    Fail("a text taken is no frequency");
            }
        }
        const QByteArray ini = file.document.Serialize();
        for (const CsvSeparator separator : {CsvSeparator::Comma, CsvSeparator::Semicolon, CsvSeparator::Tab}) {
            const PlanFile again = ParseCsvPlan(name, ExportPlanCsv(file.document, separator));
            if (again.document.Serialize() != ini)
                Fail("export and import changed the INI text");
            if (!(again.plan == file.plan))
                Fail("export and import changed the plan");
            for (int channel = 1; channel <= PlanChannelCount; ++channel)
                for (const bool transmit : {true, false})
                    if (again.absent.text(transmit, channel).isEmpty() != file.absent.text(transmit, channel).isEmpty())
                        Fail("export and import changed what is missing");
        }
    } catch (const PlanFileFailure& e) {
        if (e.kind() != PlanFileError::BadCsv || !e.message().startsWith(name + QStringLiteral(": bad CSV\n  ")) ||
            e.message().size() <= name.size() + 12)
            Fail("a refusal is not a bad CSV with its reasons");
    }
    return 0;
}
