#include "shell/settings.h"

// Placeholder until the settings store lands: defaults only.
ComSelRecord settings = {0, 0, 0, 0, 0, 2, 115200};

void loadComSel(ComSelRecord&) {}
bool saveComSel(const ComSelRecord&) { return true; }
