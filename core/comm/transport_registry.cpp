// SPDX-License-Identifier: Apache-2.0
#include "core/comm/transport_registry.h"

#include "core/local/qt_transport.h"
#include "core/rfc2217/rfc2217_transport.h"

#include <QCoreApplication>
#include <QStringView>

#include <algorithm>
#include <utility>

namespace radioset {

namespace {

// Stands for an address no registered transport reaches. It fails where any
// transport fails for what needs no peer, at the open, so the caller names
// the port's failure the same way whatever the address says.
class UnreachableTransport final : public SerialTransport {
public:
    explicit UnreachableTransport(QString cause) : cause_(std::move(cause)) {}

    // Every open fails with the stored cause wrapped as OpenFailure, so the caller sees "Cannot
    // open COM port" with that cause. isOpen stays false, which leaves the other calls meeting
    // only a closed transport: writes are dropped, reads are empty and the error count is 0.
    void open(const LineSettings&) override { throw OpenFailure(cause_); }
    void close() override {}
    bool isOpen() const override { return false; }
    void write(const QByteArray&) override {}
    QByteArray readAll() override { return {}; }
    std::uint64_t lineErrorCount() override { return 0; }

private:
    QString cause_;
};

QStringView schemeName(QStringView address)
{
    const qsizetype colon = address.indexOf(u':');
    return colon > 0 ? address.left(colon) : QStringView();
}

} // namespace

TransportRegistry TransportRegistry::Standard()
{
    TransportRegistry registry;
    registry.setDevices([](const QString& path) { return std::make_unique<QtSerialTransport>(path); });
    // Plain rfc2217 registers no makeFromFile. address(PortFile) therefore turns any setting or
    // malformed line in an rfc2217 port file into a transport whose open fails.
    registry.add({QStringLiteral("rfc2217"), QStringLiteral("rfc2217://host:port"),
                  [](const QString& address) {
                      // accepts only reports whether the address parses; the host and port it
                      // fills are thrown away.
                      QString host;
                      quint16 port = 0;
                      return Rfc2217Transport::ParseAddress(address, host, port);
                  },
                  [](const QString& address) { return std::make_unique<Rfc2217Transport>(address); }});
    // Uses the default TlsOptions, so a port file's own TLS settings are all that apply here.
    registry.add(Rfc2217TlsScheme());
    return registry;
}

TransportRegistry::Scheme TransportRegistry::Rfc2217TlsScheme(const TlsOptions& defaults)
{
    return {QStringLiteral("rfc2217+tls"), QStringLiteral("rfc2217+tls://host:port"),
            [](const QString& address) {
                QString host;
                quint16 port = 0;
                return Rfc2217Transport::ParseAddress(address, host, port, Rfc2217Transport::TlsScheme);
            },
            [defaults](const QString& address) { return std::make_unique<Rfc2217Transport>(address, defaults); },
            [defaults](const PortFile& file) -> std::unique_ptr<SerialTransport> {
                // own starts empty and takes the file's settings one by one. Every refused setting
                // and every malformed line is collected rather than stopping at the first, so a
                // single message can name them all.
                TlsOptions own;
                QStringList problems = file.malformed;
                for (const auto& [key, value] : file.settings) {
                    QString problem;
                    if (!own.set(key, value, file.folder, problem))
                        problems << problem;
                }
                // Any problem gives a transport that fails at open, with the problems joined by ";
                // ". The file is then not half applied.
                if (!problems.isEmpty())
                    return std::make_unique<UnreachableTransport>(
                        QCoreApplication::translate("NetworkPort", "the port file for %1: %2")
                            .arg(file.address, problems.join(QStringLiteral("; "))));
                // Settings the file gave come from own, and those it left out come from defaults.
                return std::make_unique<Rfc2217Transport>(file.address, own.over(defaults));
            }};
}

void TransportRegistry::add(Scheme scheme)
{
    // Names compare without regard to case, so adding "RFC2217" after "rfc2217" replaces it. The
    // replacement keeps the earlier position, so the order of forms() does not change. Because of
    // this, no two registered schemes share a name.
    const auto same = [&](const Scheme& known) { return known.name.compare(scheme.name, Qt::CaseInsensitive) == 0; };
    if (const auto it = std::find_if(schemes_.begin(), schemes_.end(), same); it != schemes_.end())
        *it = std::move(scheme);
    else
        schemes_.push_back(std::move(scheme));
}

const TransportRegistry::Scheme* TransportRegistry::schemeOf(const QString& address) const
{
    // The address is trimmed before its scheme is read, so leading blanks do not hide the scheme.
    // Since names are unique, at most one registered scheme can match.
    const QStringView name = schemeName(QStringView(address).trimmed());
    if (name.isEmpty())
        return nullptr;
    for (const Scheme& scheme : schemes_)
        if (name.compare(scheme.name, Qt::CaseInsensitive) == 0)
            return &scheme;
    return nullptr;
}

QStringList TransportRegistry::forms() const
{
    QStringList forms;
    // Schemes with an empty form are left out of messages, but they can still be reached.
    for (const Scheme& scheme : schemes_)
        if (!scheme.form.isEmpty())
            forms << scheme.form;
    return forms;
}

std::unique_ptr<SerialTransport> TransportRegistry::device(const QString& path) const
{
    // A default-constructed registry has no device maker and gives nullptr, unlike address(),
    // which always returns a transport.
    return devices_ ? devices_(path) : nullptr;
}

std::unique_ptr<SerialTransport> TransportRegistry::address(const QString& address) const
{
    if (const Scheme* scheme = schemeOf(address); scheme && scheme->make)
        return scheme->make(address);
    return std::make_unique<UnreachableTransport>(
        QCoreApplication::translate("NetworkPort", "\"%1\" is not a network port address (%2)")
            .arg(address.trimmed(), forms().join(QCoreApplication::translate("NetworkPort", " or "))));
}

std::unique_ptr<SerialTransport> TransportRegistry::address(const PortFile& file) const
{
    const Scheme* scheme = schemeOf(file.address);
    // Order matters: a scheme that reads port files gets the whole file, including its malformed
    // lines. Only a scheme without makeFromFile is checked for settings it cannot take.
    if (scheme && scheme->makeFromFile)
        return scheme->makeFromFile(file);
    if (scheme && (!file.settings.isEmpty() || !file.malformed.isEmpty())) {
        // The message lists malformed lines first, then the keys of the settings; their values are
        // left out.
        QStringList lines = file.malformed;
        for (const auto& setting : file.settings)
            lines << setting.first;
        return std::make_unique<UnreachableTransport>(
            QCoreApplication::translate("NetworkPort",
                                        "the port file for %1 has settings (%2), but %3:// ports take none")
                .arg(file.address, lines.join(QStringLiteral(", ")), scheme->name));
    }
    // This case covers a file that holds only an address, and an address with no registered
    // scheme, which address(QString) then words.
    return address(file.address);
}

} // namespace radioset
