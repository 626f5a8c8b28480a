// SPDX-License-Identifier: Apache-2.0
#include "cli/tls.h"

#include "cli/commands/failure.h"
#include "core/base/exceptions.h"
#include "core/rfc2217/rfc2217_transport.h"
#include "core/stream/tls_options.h"

#include <QFileInfo>

#include <algorithm>

namespace radioset::cli {

void ApplyTlsOptions(const CommandLine& line, const std::vector<PortTarget>& ports, PortEnvironment& environment)
{
    // A file named on the command line is where the user stood; the
    // transport may read it again later, from wherever.
    const auto file = [&line](QLatin1String name) {
        const QString value = line.value(name);
        return value.isEmpty() ? QString() : QFileInfo(value).absoluteFilePath();
    };
    TlsOptions options;
    options.caFile = file(opt::tlsCa);
    options.pin = line.value(opt::tlsPin);
    options.certFile = file(opt::tlsCert);
    options.keyFile = file(opt::tlsKey);
    for (const QLatin1String name : {opt::tlsCa, opt::tlsPin, opt::tlsCert, opt::tlsKey})
        if (line.isSet(name) && line.value(name).isEmpty())
            Usage(QStringLiteral("--%1 needs a value").arg(name));
    if (!options.given())
        return;
    // A COM number may be a port file holding a TLS address; an address
    // given outright shows whether it is one.
    const bool any = std::any_of(ports.begin(), ports.end(), [](const PortTarget& p) {
        return p.address.isEmpty() || p.address.startsWith(Rfc2217Transport::TlsScheme, Qt::CaseInsensitive);
    });
    if (!any)
        Usage(QStringLiteral("the --tls-* options are for rfc2217+tls://host:port ports"));
    try {
        LoadTlsCredentials(options);
    } catch (const Exception& e) {
        Usage(QStringLiteral("--") + e.message());
    }
    environment.transports.add(TransportRegistry::Rfc2217TlsScheme(options));
}

} // namespace radioset::cli
