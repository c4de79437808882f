#include "measurement/log_routing.h"

#include <windows.h>

#include "common/killable_stretch.h"
#include "common/log_line.h"
#include "measurement/dialog_wire.h"

namespace {

class DialogRoute final : public LogRoute {
  public:
    void put(const wchar_t* line) override {
        if (!mainDialog)
            return;
        // May be killed while it waits: the line is on this thread's stack
        // and nothing is locked.
        sendFromWorker(mainDialog, kLogLineMessage, 0, reinterpret_cast<LPARAM>(line));
    }
};

DialogRoute dialogRoute;

}  // namespace

void routeLogToDialog() {
    setLogRoute(&dialogRoute);
}
