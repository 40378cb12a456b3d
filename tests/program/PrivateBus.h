// Arguments of a private session bus for a test: the usual session policy but no service
// folders, so that a call to a name nobody owns never starts a program installed for the user.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace fotest {

inline QStringList privateBusArguments(const QString& folder)
{
    const QString config = folder + "/bus.conf";
    QFile file(config);
    if (file.open(QIODevice::WriteOnly))
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n"
                   "  <type>session</type>\n"
                   "  <listen>unix:path=" + (folder + "/bus").toUtf8() + "</listen>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n");
    return { "--config-file=" + config, "--nofork", "--print-address=1" };
}

} // namespace fotest
