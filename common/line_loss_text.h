#pragma once

// The log lines of a sensor line that went away and came back, in the log's
// code page (Windows-1252, 0x85 the ellipsis). The worker logs them as it
// happens; a replay and the evaluator give the same bytes from a recording.
// Arguments: the port's name ("COM3") and, for the loss, the Windows error
// code as an unsigned int.
constexpr char kLineLostFormat[] =
    "Verbindung zu %s verloren (Fehler %u), warte auf den Sensor \x85";
constexpr char kLineBackFormat[] = "Verbindung zu %s wieder da";
