// register_port: makes serial ports of the Ports setup class appear in (or
// vanish from) the current Wine prefix, so that Peilwerk's port list shows a
// simulated sensor.
//   register_port add <PortName> [<friendly name>]
//   register_port remove <PortName>
//   register_port clear
//   register_port list
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "tools/register_port/port_registry.h"

namespace {

int usage() {
    std::fwprintf(stderr,
                  L"usage: register_port add <PortName> [<friendly name>]\n"
                  L"       register_port remove <PortName>\n"
                  L"       register_port clear\n"
                  L"       register_port list\n");
    return 2;
}

int list() {
    std::vector<portregistry::RegisteredPort> ports;
    if (!portregistry::listPorts(ports)) {
        std::fwprintf(stderr, L"register_port: cannot read the Ports devices (error %lu)\n",
                      GetLastError());
        return 1;
    }
    for (const portregistry::RegisteredPort& port : ports) {
        std::wprintf(L"%ls\t%ls\t%ls\n", port.portName.c_str(), port.friendlyName.c_str(),
                     port.instanceId.c_str());
    }
    return 0;
}

int removed(int count, const wchar_t* what) {
    if (count < 0) {
        std::fwprintf(stderr, L"register_port: cannot read the Ports devices (error %lu)\n",
                      GetLastError());
        return 1;
    }
    std::wprintf(L"removed %d device(s)%ls\n", count, what);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return usage();
    std::wstring command = argv[1];
    if (command == L"add" && (argc == 3 || argc == 4)) {
        if (!portregistry::addPort(argv[2], argc == 4 ? argv[3] : L"")) {
            std::fwprintf(stderr, L"register_port: cannot register %ls (error %lu)\n", argv[2],
                          GetLastError());
            return 1;
        }
        return 0;
    }
    if (command == L"remove" && argc == 3)
        return removed(portregistry::removePort(argv[2]), L"");
    if (command == L"clear" && argc == 2)
        return removed(portregistry::clearPorts(), L"");
    if (command == L"list" && argc == 2)
        return list();
    return usage();
}
